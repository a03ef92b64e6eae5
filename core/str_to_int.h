// The integer conversion that the port field goes through: the platform's
// standard text-to-integer rule, so that what the operator may type is exactly
// what the window has always accepted.
//
// Accepted: optional leading blanks (code 32 only), an optional "+" or "-",
// then decimal digits, or hexadecimal digits (any letter case) after a "$",
// "x" or "0x" prefix. Nothing may follow the digits. A decimal value must fit
// a signed 32-bit integer; a hexadecimal value must fit 32 bits and is taken
// as the two's-complement bit pattern ("$FFFFFFFF" is -1), then negated when a
// "-" came first.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vokra {

// The value, or nothing when the text is refused.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// The value; throws EConvertError "'<text>' n'est pas une valeur enti\xE8re
// correcte" (single-byte text) when the text is refused.
std::int32_t StrToInt(std::string_view text);

// The message of that EConvertError, for `text`.
std::string NotAnIntegerMessage(std::string_view text);

}  // namespace vokra
