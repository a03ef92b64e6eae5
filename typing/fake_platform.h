// A recording typing platform for tests.
#pragma once

#include "typing/platform.h"

namespace vokra::typing {

class FakePlatform final : public TypingPlatform {
 public:
  ScreenPoint CursorPos() override { return {}; }
  WindowHandle WindowFromPoint(ScreenPoint) override { return 0; }
  void SetActiveWindow(WindowHandle) override {}
  void ScreenToClient(WindowHandle, ScreenPoint&) override {}
  WindowHandle ChildWindowFromPoint(WindowHandle, ScreenPoint) override { return 0; }
  void PostChar(WindowHandle, std::uint32_t, std::intptr_t) override {}
};

}  // namespace vokra::typing
