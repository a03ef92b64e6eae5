#include "typing/delivery.h"

#include <mutex>

namespace vokra::typing {

namespace {

// One text at a time for the whole process. The X11 layer also relies on it:
// its single display connection is only touched by the delivery holding this.
std::mutex& DeliveryMutex() {
  static std::mutex mutex;
  return mutex;
}

// Ends the platform's text on every way out of the loop, the failed cursor
// read included, so that a keyboard map changed for the text is put back.
class TextScope {
 public:
  TextScope(TypingPlatform& platform, std::string_view text) : platform_(platform) {
    platform_.BeginText(text);
  }
  ~TextScope() { platform_.EndText(); }
  TextScope(const TextScope&) = delete;
  TextScope& operator=(const TextScope&) = delete;

 private:
  TypingPlatform& platform_;
};

constexpr std::uint32_t kEnter = 13;

}  // namespace

void PostTextToWindowUnderCursor(TypingPlatform& platform, std::string_view text) {
  const std::size_t n = text.size();  // taken once
  if (n == 0) return;

  std::lock_guard<std::mutex> lock(DeliveryMutex());
  TextScope scope(platform, text);

  WindowHandle target = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Two reads one after the other: the first becomes the client point, the
    // second is where the window is looked up. They differ only when the
    // mouse moved in between.
    ScreenPoint client_point = platform.CursorPos();
    const ScreenPoint lookup_point = platform.CursorPos();
    const WindowHandle window = platform.WindowFromPoint(lookup_point);
    platform.SetActiveWindow(window);
    platform.ScreenToClient(window, client_point);
    target = platform.ChildWindowFromPoint(window, client_point);
    // The byte's unsigned value: 0xE9 is 233, never negative.
    platform.PostChar(target, static_cast<unsigned char>(text[i]), 0);
  }
  platform.PostChar(target, kEnter, 0);
}

}  // namespace vokra::typing
