// Keystroke delivery's platform on X11 (Linux).
//
// The cursor is the pointer on the display's default screen. The window under
// the cursor is the application window that the pointer is over: the
// top-level window there, or, under a reparenting window manager, the client
// window inside its frame (the one that carries WM_STATE). Activating a
// window gives it the input focus. A character is typed with the XTest
// extension, key press then release, into the focused window, so that
// applications that ignore synthetic key events (xterm, GTK) receive it too.
//
// Characters that the keyboard map lacks (most Latin-1 letters on a US map,
// the euro sign) are bound to spare keycodes once for the text, before its
// first key; the map is put back a while after the text, on a helper thread,
// so that the receiving application has read the bound map before the keys
// it has still to handle lose their meaning. Map changes make every client
// reload its keymap, so there are as few as possible: one for a text's
// characters, one to restore, and the bindings are kept for a text that
// follows soon after.
//
// A missing or lost display makes CursorPos throw EOSError; the platform then
// tries to connect again for the next text. It never ends the process on an X
// error.
//
// Threads: one connection to the display, used by one delivery at a time
// (deliveries are serialised) and by the map-restoring helper, under an
// internal lock. Any thread may call.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "typing/platform.h"

namespace vokra::typing {

struct X11PlatformOptions {
  // The display to connect to; empty means $DISPLAY.
  std::string display_name;
  // How long after a text its bound keycodes are put back.
  std::chrono::milliseconds restore_delay{500};
  // A keycode bound for one character is not bound to another within this
  // time of its last key, so the target has read the map it was typed with.
  // Only a text with more distinct missing characters than spare keycodes
  // needs to rebind.
  std::chrono::milliseconds rebind_guard{50};
};

class X11TypingPlatform final : public TypingPlatform {
 public:
  explicit X11TypingPlatform(X11PlatformOptions options = {});
  // Puts back a keyboard map still holding bindings (after the rest of the
  // restore delay) and closes the display.
  ~X11TypingPlatform() override;
  X11TypingPlatform(const X11TypingPlatform&) = delete;
  X11TypingPlatform& operator=(const X11TypingPlatform&) = delete;

  ScreenPoint CursorPos() override;
  WindowHandle WindowFromPoint(ScreenPoint point) override;
  void SetActiveWindow(WindowHandle window) override;
  void ScreenToClient(WindowHandle window, ScreenPoint& point) override;
  WindowHandle ChildWindowFromPoint(WindowHandle window, ScreenPoint client_point) override;
  void PostChar(WindowHandle target, std::uint32_t code, std::intptr_t param) override;
  void BeginText(std::string_view text) override;
  void EndText() override;

  // How many keycodes hold a binding of ours right now, and how many map
  // changes the platform has made; for tests and the benchmark.
  int BoundKeycodes() const;
  int MapChanges() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vokra::typing
