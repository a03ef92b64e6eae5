#include "core/instructions.h"

namespace vokra {
namespace {

// Lines 1 to 11; lines 1, 5 and 9 get their variable parts around these.
// "\xE9" is split from a following hexadecimal letter ("\xE9" "c").
constexpr std::string_view kFrench[kInstructionLineCount] = {
    ") est en cours d'activation ..",
    "VOKRA est maintenant activ\xE9.",
    "",
    "1. Tapez sur votre t\xE9l\xE9phone (connect\xE9 en Wifi), l'adresse :",
    "                http://",
    "",
    "2. Sur votre PC, ouvrez votre fen\xEAtre sur laquelle vous voulez r\xE9"
    "diger du texte et CLIQUEZ sur la zone d'\xE9"
    "dition.",
    "",
    "3. Sur votre t\xE9l\xE9phone (sur la page de VOKRA http://",
    "Parler sur Siri/Robin/ de votre t\xE9l\xE9phone; ou tapez ou copier un text; ou faite \xE9"
    "couter \xE0 votre t\xE9l\xE9phone une conversation.",
    "Tout ce qui sera \xE9"
    "cout\xE9 par le t\xE9l\xE9phone sera r\xE9"
    "dig\xE9 sur votre PC, sur la fen\xEAtre active (Word, Facebook, etc.)",
};

// Entry n-1 holds line n; this table must stay aligned with kFrench, since both are indexed by the
// same number.
constexpr std::string_view kEnglish[kInstructionLineCount] = {
    ") is starting ..",
    "VOKRA is now activated.",
    "",
    "1. Type on your smart phone (WiFi connected), the address:",
    "                http://",
    "",
    "2. On your PC, open a Window on which you want to write some text and CLICK on the edition "
    "zone.",
    "",
    "3. On your smartphone (on the page of VOKRA http://",
    "Talk to Siri/Robin/ of your phone; or type or copy a text; or Make the phone listening to a "
    "conversation.",
    "All of that will be written on this PC, in the active Windows (Word, Facebook, etc.)",
};

}  // namespace

std::string InstructionLine(int number, bool french_mode, std::string_view address,
                            std::string_view port) {
  // Any number outside 1 to 11, including 0 and negatives, gives an empty string instead of
  // indexing past either table.
  if (number < 1 || number > kInstructionLineCount) return {};
  // The condition selects a whole array, so the subscript applies to the table of the chosen
  // language.
  std::string_view fixed = (french_mode ? kFrench : kEnglish)[number - 1];
  std::string line;
  switch (number) {
    case 1:
      line = "VOKRA (";
      line += kProductSiteHost;
      line += fixed;
      break;
    case 5:
    case 9:
      line = fixed;
      line += address;
      line += ':';
      line += port;
      if (number == 9) line += ") :";
      break;
    default:
      // Every other line, the empty ones included, is the table text unchanged.
      line = fixed;
  }
  return line;
}

std::string_view StopLine(bool french_mode) {
  return french_mode ? std::string_view("VOKRA arr\xEAt\xE9.") : std::string_view("Sever stopped.");
}

}  // namespace vokra
