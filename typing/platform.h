// The narrow platform interface that keystroke delivery types through: the
// cursor, window look-ups and posting one character to a window.
//
// Threads: one delivery at a time calls an instance (deliveries are
// serialised by PostTextToWindowUnderCursor), from a connection thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace vokra::typing {

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// An opaque window reference; 0 is no window.
using WindowHandle = std::uintptr_t;

class TypingPlatform {
 public:
  virtual ~TypingPlatform() = default;

  // The cursor's screen position; throws EOSError when it cannot be read.
  virtual ScreenPoint CursorPos() = 0;
  virtual WindowHandle WindowFromPoint(ScreenPoint point) = 0;
  virtual void SetActiveWindow(WindowHandle window) = 0;
  // Converts `point` in place into `window`'s client coordinates.
  virtual void ScreenToClient(WindowHandle window, ScreenPoint& point) = 0;
  virtual WindowHandle ChildWindowFromPoint(WindowHandle window, ScreenPoint client_point) = 0;
  // Posts one character message (code, second parameter) to `target` and
  // returns at once; a refused post is ignored.
  virtual void PostChar(WindowHandle target, std::uint32_t code, std::intptr_t param) = 0;

  // Called around one text, before the first byte and after the last post
  // (also when delivery fails): a platform may prepare what the text needs,
  // such as keyboard-map entries for its characters, and release it after.
  virtual void BeginText(std::string_view /*text*/) {}
  virtual void EndText() {}
};

// The platform of the system the program runs on (X11 on Linux, Win32 on
// Windows).
std::unique_ptr<TypingPlatform> CreateSystemTypingPlatform();

}  // namespace vokra::typing
