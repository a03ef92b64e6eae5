// What the X11 layer needs to know about keys, kept apart from the display so
// that it can be tested on plain data: the keysym that types each byte of a
// Windows-1252 text, and where a keysym sits on a core keyboard map.
//
// Threads: pure functions and plain values; no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vokra::typing::x11 {

// The keysym typed for a byte: the Latin-1 keysyms for 0x20-0x7E and
// 0xA0-0xFF, the keysyms of the Windows-1252 characters for 0x80-0x9F, and
// Return, Linefeed, Tab, BackSpace, Escape and Delete for 13, 10, 9, 8, 27 and
// 127. 0 for a byte that is not typed: the other control bytes and the five
// bytes that Windows-1252 leaves undefined.
std::uint32_t KeysymForByte(unsigned char byte);

// A second keysym that stands for the same character (the Unicode keysym of a
// Windows-1252 extra whose usual keysym is an older one, such as EuroSign), so
// that a keyboard map that has the character in either form is used; 0 when
// there is none.
std::uint32_t AlternateKeysymForByte(unsigned char byte);

// The Unicode code point of the character a byte stands for in Windows-1252;
// 0 for the five undefined bytes.
std::uint32_t CodePointOfByte(unsigned char byte);

// A snapshot of the core keyboard map: one row of keysyms per keycode, from
// the lowest keycode up. 0 (NoSymbol) marks an empty place.
struct KeyboardMap {
  int min_keycode = 8;
  int keysyms_per_keycode = 0;
  std::vector<std::uint32_t> keysyms;

  int MaxKeycode() const;
  std::uint32_t At(int keycode, int column) const;
  // No keysym at all: a keycode that no key uses, free to bind for a while.
  bool IsEmpty(int keycode) const;
};

// How to type a keysym: its keycode, and whether Shift must be held.
struct KeyStroke {
  int keycode = 0;
  bool shift = false;
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// Where `keysym` sits on the first group's two levels, the unshifted level
// preferred, then the lowest keycode. A row whose second place is empty holds
// the pair (lower case, upper case) of a letter, or its one keysym twice, as
// the core protocol reads it. Nothing when the keysym is not reachable with
// Shift alone.
std::optional<KeyStroke> FindKeysym(const KeyboardMap& map, std::uint32_t keysym);

}  // namespace vokra::typing::x11
