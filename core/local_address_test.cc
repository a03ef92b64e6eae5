/*
 * Drives LocalAddressFrom with a table of fake system answers to check the look-up order, the
 * fallbacks and the loopback replacement. It then checks the real parser on dotted and non-address
 * text. It also checks that the real answer parses back and, when an up non-loopback interface
 * exists, does not start with 127.
 */
#include "core/local_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vokra {
namespace {

// A table row: what each system call gives, and the expected address text.
struct LookupCase {
  const char* what;
  std::optional<std::string> host_name;
  std::optional<Ipv4Bytes> parsed;     // parse_address's answer for any text
  std::optional<Ipv4Bytes> resolved;   // resolve's answer for any name
  std::optional<Ipv4Bytes> interface;  // first up, non-loopback interface
  std::string expected;
};

TEST(LocalAddressTest, LookUpOrderAndLoopbackMend) {
  const Ipv4Bytes lan{192, 168, 1, 20};
  const Ipv4Bytes wifi{10, 0, 0, 5};
  const Ipv4Bytes debian_loopback{127, 0, 1, 1};
  // A row leaves empty each answer that its path should never reach; the "digit name taken as
  // written" row shows that the parsed bytes only decide loopback and the text is returned as
  // written.
  const LookupCase cases[] = {
      {"host name unreadable", std::nullopt, {}, lan, wifi, "0.0.0.0"},
      {"host name empty", "", {}, lan, wifi, "0.0.0.0"},
      {"name resolves", "studio", {}, lan, wifi, "192.168.1.20"},
      {"bytes above 127 are unsigned", "studio", {}, Ipv4Bytes{200, 129, 255, 1}, wifi,
       "200.129.255.1"},
      {"name does not resolve", "studio", {}, std::nullopt, wifi, ""},
      {"name resolves to loopback", "studio", {}, debian_loopback, wifi, "10.0.0.5"},
      {"loopback and no other interface", "studio", {}, debian_loopback, std::nullopt,
       "127.0.1.1"},
      {"digit name taken as written", "192.168.001.020", lan, {}, wifi, "192.168.001.020"},
      {"digit name refused", "1studio", std::nullopt, lan, wifi, ""},
      {"digit name on loopback", "127.0.0.1", Ipv4Bytes{127, 0, 0, 1}, {}, wifi, "10.0.0.5"},
  };
  for (const LookupCase& c : cases) {
    AddressLookups lookups;
    // The lambdas capture the row by reference and are used only within this iteration, while the
    // row is alive.
    lookups.host_name = [&] { return c.host_name; };
    lookups.parse_address = [&](const std::string&) { return c.parsed; };
    lookups.resolve = [&](const std::string& name) {
      // The resolver also checks that it receives the host name unchanged.
      EXPECT_EQ(name, *c.host_name) << c.what;
      return c.resolved;
    };
    lookups.first_interface_address = [&] { return c.interface; };
    EXPECT_EQ(LocalAddressFrom(lookups), c.expected) << c.what;
  }
}

TEST(LocalAddressTest, SystemParserTakesDottedText) {
  AddressLookups system = SystemAddressLookups();
  EXPECT_EQ(system.parse_address("192.168.1.20"), (Ipv4Bytes{192, 168, 1, 20}));
  EXPECT_EQ(system.parse_address("1studio"), std::nullopt);
}

TEST(LocalAddressTest, SystemAnswerIsAnAddressAPhoneCanOpen) {
  std::string address = GetLocalAddress();
  // Skips rather than fails where the function can only give one of its fallback texts.
  if (address.empty() || address == "0.0.0.0") GTEST_SKIP() << "no host name here";
  auto parsed = SystemAddressLookups().parse_address(address);
  ASSERT_TRUE(parsed) << address;
  // The loopback rule is asserted only when the machine really has an interface address to fall
  // back to.
  if (SystemAddressLookups().first_interface_address()) {
    EXPECT_NE((*parsed)[0], 127) << address;
  }
}

}  // namespace
}  // namespace vokra
