#include "typing/x11_keys.h"

#include <array>

namespace vokra::typing::x11 {

namespace {

// Windows-1252 0x80-0x9F: the code point, and the older keysym of the
// character where X defines one (else the Unicode keysym is typed).
struct Extra {
  std::uint32_t code_point;
  std::uint32_t legacy_keysym;
};
constexpr std::array<Extra, 32> kExtras = {{
    {0x20AC, 0x20AC},  // 80 euro sign: EuroSign
    {0, 0},            // 81 undefined
    {0x201A, 0x0AFD},  // 82 single low-9 quotation mark
    {0x0192, 0x08F6},  // 83 f with hook: function
    {0x201E, 0x0AFE},  // 84 double low-9 quotation mark
    {0x2026, 0x0AAE},  // 85 ellipsis
    {0x2020, 0x0AF1},  // 86 dagger
    {0x2021, 0x0AF2},  // 87 double dagger
    {0x02C6, 0},       // 88 modifier letter circumflex
    {0x2030, 0x0AD5},  // 89 per mille
    {0x0160, 0x01A9},  // 8A S caron
    {0x2039, 0},       // 8B single left angle quotation mark
    {0x0152, 0x13BC},  // 8C OE
    {0, 0},            // 8D undefined
    {0x017D, 0x01AE},  // 8E Z caron
    {0, 0},            // 8F undefined
    {0, 0},            // 90 undefined
    {0x2018, 0x0AD0},  // 91 left single quotation mark
    {0x2019, 0x0AD1},  // 92 right single quotation mark
    {0x201C, 0x0AD2},  // 93 left double quotation mark
    {0x201D, 0x0AD3},  // 94 right double quotation mark
    {0x2022, 0},       // 95 bullet
    {0x2013, 0x0AAA},  // 96 en dash
    {0x2014, 0x0AA9},  // 97 em dash
    {0x02DC, 0},       // 98 small tilde
    {0x2122, 0x0AC9},  // 99 trade mark
    {0x0161, 0x01B9},  // 9A s caron
    {0x203A, 0},       // 9B single right angle quotation mark
    {0x0153, 0x13BD},  // 9C oe
    {0, 0},            // 9D undefined
    {0x017E, 0x01BE},  // 9E z caron
    {0x0178, 0x13BE},  // 9F Y diaeresis
}};

constexpr std::uint32_t kUnicodeKeysymBase = 0x01000000;

// Case pairs of the Latin-1 letters, as the core protocol pairs the one
// keysym of a row.
std::uint32_t LowerOf(std::uint32_t keysym) {
  if (keysym >= 'A' && keysym <= 'Z') return keysym + 0x20;
  if (keysym >= 0xC0 && keysym <= 0xDE && keysym != 0xD7) return keysym + 0x20;
  return keysym;
}
std::uint32_t UpperOf(std::uint32_t keysym) {
  if (keysym >= 'a' && keysym <= 'z') return keysym - 0x20;
  if (keysym >= 0xE0 && keysym <= 0xFE && keysym != 0xF7) return keysym - 0x20;
  return keysym;
}

}  // namespace

std::uint32_t KeysymForByte(unsigned char byte) {
  switch (byte) {
    case 8:
      return 0xFF08;  // BackSpace
    case 9:
      return 0xFF09;  // Tab
    case 10:
      return 0xFF0A;  // Linefeed
    case 13:
      return 0xFF0D;  // Return
    case 27:
      return 0xFF1B;  // Escape
    case 127:
      return 0xFFFF;  // Delete
    default:
      break;
  }
  if (byte < 0x20) return 0;
  if (byte < 0x80 || byte >= 0xA0) return byte;
  const Extra& extra = kExtras[byte - 0x80];
  if (extra.code_point == 0) return 0;
  return extra.legacy_keysym != 0 ? extra.legacy_keysym : kUnicodeKeysymBase + extra.code_point;
}

std::uint32_t AlternateKeysymForByte(unsigned char byte) {
  if (byte < 0x80 || byte >= 0xA0) return 0;
  const Extra& extra = kExtras[byte - 0x80];
  if (extra.code_point == 0 || extra.legacy_keysym == 0) return 0;
  return kUnicodeKeysymBase + extra.code_point;
}

std::uint32_t CodePointOfByte(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kExtras[byte - 0x80].code_point;
  return byte;
}

int KeyboardMap::MaxKeycode() const {
  if (keysyms_per_keycode <= 0) return min_keycode - 1;
  return min_keycode + static_cast<int>(keysyms.size()) / keysyms_per_keycode - 1;
}

std::uint32_t KeyboardMap::At(int keycode, int column) const {
  if (keycode < min_keycode || keycode > MaxKeycode() || column < 0 ||
      column >= keysyms_per_keycode) {
    return 0;
  }
  return keysyms[static_cast<std::size_t>((keycode - min_keycode) * keysyms_per_keycode + column)];
}

bool KeyboardMap::IsEmpty(int keycode) const {
  for (int column = 0; column < keysyms_per_keycode; ++column) {
    if (At(keycode, column) != 0) return false;
  }
  return true;
}

std::optional<KeyStroke> FindKeysym(const KeyboardMap& map, std::uint32_t keysym) {
  if (keysym == 0) return std::nullopt;
  std::optional<KeyStroke> shifted;
  for (int keycode = map.min_keycode; keycode <= map.MaxKeycode(); ++keycode) {
    std::uint32_t level1 = map.At(keycode, 0);
    std::uint32_t level2 = map.At(keycode, 1);
    if (level2 == 0) {
      level2 = UpperOf(level1);
      if (level2 != LowerOf(level1)) {
        level1 = LowerOf(level1);
      } else {
        level2 = level1;
      }
    }
    if (level1 == keysym) return KeyStroke{keycode, false};
    if (level2 == keysym && !shifted) shifted = KeyStroke{keycode, true};
  }
  return shifted;
}

}  // namespace vokra::typing::x11
