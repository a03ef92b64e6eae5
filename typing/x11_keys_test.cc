#include "typing/x11_keys.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vokra::typing::x11 {
namespace {

std::string Hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", value);
  return buffer;
}

TEST(X11KeysTest, KeysymForEveryByte) {
  struct Case {
    unsigned char byte;
    std::uint32_t keysym;
  };
  // clang-format off
  const Case cases[] = {
      {'a', 'a'},          {'Z', 'Z'},          {' ', ' '},          {'~', '~'},
      {0xA0, 0xA0},        {0xE9, 0xE9},        {0xDF, 0xDF},        {0xFF, 0xFF},
      {13, 0xFF0D},        {10, 0xFF0A},        {9, 0xFF09},         {8, 0xFF08},
      {27, 0xFF1B},        {127, 0xFFFF},       {0x80, 0x20AC},      {0x9C, 0x13BD},
      {0x8C, 0x13BC},      {0x9F, 0x13BE},      {0x8A, 0x01A9},      {0x99, 0x0AC9},
      {0x88, 0x010002C6},  {0x95, 0x01002022},  {0x9B, 0x0100203A},  {0x98, 0x010002DC},
      // Dropped: other control bytes and the five bytes without a character.
      {0, 0}, {1, 0}, {7, 0}, {11, 0}, {12, 0}, {26, 0}, {31, 0},
      {0x81, 0}, {0x8D, 0}, {0x8F, 0}, {0x90, 0}, {0x9D, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(KeysymForByte(c.byte), c.keysym) << "byte " << Hex(c.byte);
  }
  // Every byte of 0x80-0x9F that has a character has a keysym whose
  // character is that one: the old keysym or, as the alternate, Unicode's.
  for (unsigned byte = 0x80; byte < 0xA0; ++byte) {
    const std::uint32_t cp = CodePointOfByte(static_cast<unsigned char>(byte));
    const std::uint32_t keysym = KeysymForByte(static_cast<unsigned char>(byte));
    const std::uint32_t alternate = AlternateKeysymForByte(static_cast<unsigned char>(byte));
    if (cp == 0) continue;
    EXPECT_TRUE(keysym == 0x01000000 + cp || alternate == 0x01000000 + cp) << Hex(byte);
    EXPECT_GE(cp, 0x152u) << Hex(byte);
  }
}

// A map of five keycodes from 8, two keysyms each.
KeyboardMap SmallMap() {
  KeyboardMap map;
  map.min_keycode = 8;
  map.keysyms_per_keycode = 2;
  map.keysyms = {
      'a',    'A',  // 8
      '1',    '!',  // 9
      0,      0,    // 10: empty
      'E',    0,    // 11: one upper-case letter, read as (e, E)
      0xFF0D, 0,    // 12: Return alone, on both levels
  };
  return map;
}

TEST(X11KeysTest, FindsKeysymsOnTheFirstTwoLevels) {
  const KeyboardMap map = SmallMap();
  struct Case {
    std::uint32_t keysym;
    std::optional<KeyStroke> stroke;
  };
  const Case cases[] = {
      {'a', KeyStroke{8, false}},     {'A', KeyStroke{8, true}},
      {'1', KeyStroke{9, false}},     {'!', KeyStroke{9, true}},
      {'e', KeyStroke{11, false}},    {'E', KeyStroke{11, true}},
      {0xFF0D, KeyStroke{12, false}}, {'b', std::nullopt},
      {0xE9, std::nullopt},           {0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindKeysym(map, c.keysym), c.stroke) << "keysym " << Hex(c.keysym);
  }
  EXPECT_TRUE(map.IsEmpty(10));
  EXPECT_FALSE(map.IsEmpty(11));
  EXPECT_EQ(map.MaxKeycode(), 12);
}

TEST(X11KeysTest, PrefersTheUnshiftedPlace) {
  KeyboardMap map;
  map.min_keycode = 8;
  map.keysyms_per_keycode = 2;
  map.keysyms = {'x', '-', '-', '_'};  // "-" shifted on 8, plain on 9
  EXPECT_EQ(FindKeysym(map, '-'), (KeyStroke{9, false}));
}

}  // namespace
}  // namespace vokra::typing::x11
