/*
 * Checks every instruction line and the stop line byte for byte in both languages. AllLines builds
 * the full block, which is compared with literal expected vectors. A further test covers empty
 * address and port text.
 */
#include "core/instructions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vokra {
namespace {

// Calls InstructionLine once for each number from 1 to kInstructionLineCount, so index i of the
// result holds line i+1.
std::vector<std::string> AllLines(bool french, const std::string& address,
                                  const std::string& port) {
  std::vector<std::string> lines;
  for (int n = 1; n <= kInstructionLineCount; ++n) {
    lines.push_back(InstructionLine(n, french, address, port));
  }
  return lines;
}

TEST(InstructionsTest, FrenchLinesByteForByte) {
  const std::string host(kProductSiteHost);
  const std::vector<std::string> expected = {
      "VOKRA (" + host + ") est en cours d'activation ..",
      "VOKRA est maintenant activ\xE9.",
      "",
      "1. Tapez sur votre t\xE9l\xE9phone (connect\xE9 en Wifi), l'adresse :",
      "                http://192.168.1.20: 07777",
      "",
      "2. Sur votre PC, ouvrez votre fen\xEAtre sur laquelle vous voulez r\xE9"
      "diger du texte et CLIQUEZ sur la zone d'\xE9"
      "dition.",
      "",
      "3. Sur votre t\xE9l\xE9phone (sur la page de VOKRA http://192.168.1.20: 07777) :",
      "Parler sur Siri/Robin/ de votre t\xE9l\xE9phone; ou tapez ou copier un text; ou faite "
      "\xE9"
      "couter \xE0 votre t\xE9l\xE9phone une conversation.",
      "Tout ce qui sera \xE9"
      "cout\xE9 par le t\xE9l\xE9phone sera r\xE9"
      "dig\xE9 sur votre PC, sur la fen\xEAtre active (Word, Facebook, etc.)",
  };
  // The port text keeps its leading blank and leading zero, which shows that it is inserted
  // exactly as typed.
  EXPECT_EQ(AllLines(true, "192.168.1.20", " 07777"), expected);
  EXPECT_EQ(StopLine(true), "VOKRA arr\xEAt\xE9.");
}

TEST(InstructionsTest, EnglishLinesByteForByte) {
  const std::string host(kProductSiteHost);
  const std::vector<std::string> expected = {
      "VOKRA (" + host + ") is starting ..",
      "VOKRA is now activated.",
      "",
      "1. Type on your smart phone (WiFi connected), the address:",
      "                http://10.0.0.7:$1E61",
      "",
      "2. On your PC, open a Window on which you want to write some text and CLICK on the edition "
      "zone.",
      "",
      "3. On your smartphone (on the page of VOKRA http://10.0.0.7:$1E61) :",
      "Talk to Siri/Robin/ of your phone; or type or copy a text; or Make the phone listening to a "
      "conversation.",
      "All of that will be written on this PC, in the active Windows (Word, Facebook, etc.)",
  };
  EXPECT_EQ(AllLines(false, "10.0.0.7", "$1E61"), expected);
  EXPECT_EQ(StopLine(false), "Sever stopped.");
}

TEST(InstructionsTest, AddressLineHasTwentyThreeFixedCharactersAndEmptyPartsStayEmpty) {
  EXPECT_EQ(InstructionLine(5, true, "", ""), std::string(16, ' ') + "http://:");
  EXPECT_EQ(InstructionLine(5, true, "", "").size(), 24u);
  EXPECT_EQ(InstructionLine(9, false, "", ""),
            "3. On your smartphone (on the page of VOKRA http://:) :");
  EXPECT_EQ(kProductSiteHost.find_first_of(" /:"), std::string_view::npos);
}

}  // namespace
}  // namespace vokra
