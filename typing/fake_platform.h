// A recording typing platform for tests: a screen of rectangular windows, a
// scripted cursor, and every call recorded in order.
//
// Failures are injected by script: the cursor read number k fails with a
// given system error code, or the cursor rests where no window is.
//
// Threads: any thread; calls are recorded under a lock, so concurrent
// deliveries show up in the order in which their calls were made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "typing/platform.h"

namespace vokra::typing {

struct FakeRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool Contains(ScreenPoint p) const {
    return p.x >= left && p.y >= top && p.x < left + width && p.y < top + height;
  }
};

class FakePlatform final : public TypingPlatform {
 public:
  enum class Op {
    kBeginText,
    kCursorPos,
    kWindowFromPoint,
    kSetActiveWindow,
    kScreenToClient,
    kChildWindowFromPoint,
    kPostChar,
    kEndText,
  };

  struct Call {
    Op op;
    WindowHandle window = 0;  // the window given, or the one returned
    ScreenPoint point{};      // the point given (ScreenToClient: after conversion)
    std::uint32_t code = 0;   // PostChar
    std::intptr_t param = 0;  // PostChar
    std::string text{};       // BeginText
  };

  struct Post {
    WindowHandle target;
    std::uint32_t code;
    friend bool operator==(const Post&, const Post&) = default;
  };

  // A top-level window at `rect` on the screen, with optional children whose
  // rectangles are in the window's client coordinates. Windows added first
  // lie on top.
  void AddWindow(WindowHandle window, FakeRect rect,
                 std::vector<std::pair<WindowHandle, FakeRect>> children = {});

  // The cursor position of each successive read; the last one stays.
  void SetCursorPath(std::vector<ScreenPoint> path);
  // Cursor read number `read_index` (counted from 0 over the platform's
  // life) fails with EOSError for `error_code`.
  void FailCursorReadAt(std::size_t read_index, int error_code);
  // Called after each recorded call, outside the lock; lets a test act in
  // the middle of a delivery.
  void OnCall(std::function<void(const Call&)> hook);

  std::vector<Call> Calls() const;
  std::vector<Op> Ops() const;
  std::vector<Post> Posts() const;

  ScreenPoint CursorPos() override;
  WindowHandle WindowFromPoint(ScreenPoint point) override;
  void SetActiveWindow(WindowHandle window) override;
  void ScreenToClient(WindowHandle window, ScreenPoint& point) override;
  WindowHandle ChildWindowFromPoint(WindowHandle window, ScreenPoint client_point) override;
  void PostChar(WindowHandle target, std::uint32_t code, std::intptr_t param) override;
  void BeginText(std::string_view text) override;
  void EndText() override;

 private:
  struct Window {
    WindowHandle handle;
    FakeRect rect;
    std::vector<std::pair<WindowHandle, FakeRect>> children;
  };
  const Window* Find(WindowHandle handle) const;  // requires mutex_
  void Record(Call call);

  mutable std::mutex mutex_;
  std::vector<Window> windows_;           // guarded by mutex_
  std::vector<ScreenPoint> path_;         // guarded by mutex_
  std::size_t reads_ = 0;                 // guarded by mutex_
  std::optional<std::size_t> fail_read_;  // guarded by mutex_
  int fail_code_ = 0;                     // guarded by mutex_
  std::vector<Call> calls_;               // guarded by mutex_
  std::function<void(const Call&)> hook_;
};

}  // namespace vokra::typing
