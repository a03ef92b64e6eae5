/*
 * Parses the port field's text in one left-to-right scan: blanks, sign, an optional hexadecimal
 * prefix, then digits. The digits build a 64-bit value that is range-checked after each one.
 * StrToInt wraps TryStrToInt and throws EConvertError, with the text from NotAnIntegerMessage,
 * when the text is refused.
 */
#include "core/str_to_int.h"

#include "core/errors.h"

namespace vokra {
namespace {

// Returns -1 for any non-hexadecimal character, which the caller treats as a refusal.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  // "$", "x" and "X" are one-character prefixes; "0x" needs a second character, so a lone "0"
  // stays decimal.
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;  // no digit at all

  std::uint64_t value = 0;
  if (hex) {
    for (; i < text.size(); ++i) {
      int digit = HexDigitValue(text[i]);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      // Checked after every digit, so the value never goes above 2^36 and cannot overflow 64 bits.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    // The 32 bits as they are, negated modulo 2^32 after a "-".
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    // Example: " -$10" reads 16, and 0 - 16 wraps to 0xFFFFFFF0, which is -16 as a signed value.
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }

  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // 2147483648 passes this check only so that "-2147483648" can be read; a positive value that
    // large is refused below.
    if (value > 2147483648u) return std::nullopt;  // beyond even the negative limit
  }
  // The negation is done in 64 bits, where 2147483648 fits, before narrowing to 32 bits.
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
  if (value > 2147483647u) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string NotAnIntegerMessage(std::string_view text) {
  std::string message = "'";
  message += text;
  message += "' n'est pas une valeur enti\xE8re correcte";
  return message;
}

std::int32_t StrToInt(std::string_view text) {
  if (auto value = TryStrToInt(text)) return *value;
  throw EConvertError(NotAnIntegerMessage(text));
}

}  // namespace vokra
