/*
 * Checks TryStrToInt against a table of accepted and refused texts. It also checks the exception
 * class and message that StrToInt gives for refused texts, including the empty text and a text
 * with a byte above 127.
 */
#include "core/str_to_int.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/errors.h"

namespace vokra {
namespace {

struct ConversionCase {
  std::string text;
  std::optional<std::int32_t> expected;  // nothing: refused
};

TEST(StrToIntTest, FollowsThePortFieldRule) {
  // Rows cover blanks, signs, every hexadecimal prefix and both 32-bit limits; "1E61" without a
  // prefix is refused because letters are read only after a prefix.
  const ConversionCase cases[] = {
      {"7777", 7777},
      {" 7777", 7777},
      {"   7777", 7777},
      {"07777", 7777},
      {"+7777", 7777},
      {"-1", -1},
      {"70000", 70000},
      {"0", 0},
      {"$1E61", 7777},
      {"$1e61", 7777},
      {"x1E61", 7777},
      {"X1E61", 7777},
      {"0x1E61", 7777},
      {"0X1e61", 7777},
      {" -$10", -16},
      {"$FFFFFFFF", -1},
      {"$80000000", -2147483647 - 1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$100000000", std::nullopt},
      {"7777 ", std::nullopt},
      {"7777a", std::nullopt},
      {"7777\t", std::nullopt},
      {"\t7777", std::nullopt},
      {"77 77", std::nullopt},
      {"- 7777", std::nullopt},
      {"--1", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"$G", std::nullopt},
      {"1E61", std::nullopt},
      {"abc", std::nullopt},
      {"7777.0", std::nullopt},
  };
  for (const ConversionCase& c : cases) {
    // The quoted text is printed with any failure, so a failing row can be found.
    EXPECT_EQ(TryStrToInt(c.text), c.expected) << "text: \"" << c.text << '"';
  }
}

TEST(StrToIntTest, RefusalRaisesConvertErrorNamingTheText) {
  struct {
    std::string text;
    std::string message;
  } const cases[] = {
      {"7777a", "'7777a' n'est pas une valeur enti\xE8re correcte"},
      {"", "'' n'est pas une valeur enti\xE8re correcte"},
      {"caf\xE9", "'caf\xE9' n'est pas une valeur enti\xE8re correcte"},
  };
  for (const auto& c : cases) {
    try {
      StrToInt(c.text);
      // Reached only when StrToInt returned instead of throwing.
      ADD_FAILURE() << "accepted \"" << c.text << '"';
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.ClassName(), "EConvertError");
      // The message quotes the text byte for byte, even when it is empty or holds a byte above
      // 127.
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // A blank before a hexadecimal prefix is accepted as well.
  EXPECT_EQ(StrToInt(" $1E61"), 7777);
}

}  // namespace
}  // namespace vokra
