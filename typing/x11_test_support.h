// Test helpers for typing into real X windows: the display the tests run on,
// a private X server, a window of the test's own that records the text it
// receives, and an xterm that writes what it receives to a file.
//
// Threads: each helper keeps its own display connection. A RecordingWindow
// reads its events on a thread of its own; its accessors may be called from
// any thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "typing/platform.h"

typedef struct _XDisplay Display;

namespace vokra::typing::testing {

// The display the X tests use ($DISPLAY), or nothing. When nothing is found
// the caller skips, unless VOKRA_REQUIRE_X=1, in which case it fails.
std::optional<std::string> TestDisplay(std::string* why_not);

// Use at the top of a test that needs X: skips (or fails under
// VOKRA_REQUIRE_X=1) when no display can be opened.
#define VOKRA_REQUIRE_DISPLAY(display_var)                           \
  std::string display_var;                                           \
  do {                                                               \
    std::string why_not_;                                            \
    auto found_ = ::vokra::typing::testing::TestDisplay(&why_not_);  \
    if (!found_) {                                                   \
      if (::vokra::typing::testing::XRequired()) FAIL() << why_not_; \
      GTEST_SKIP() << why_not_;                                      \
    }                                                                \
    display_var = *found_;                                           \
  } while (0)

bool XRequired();

// Windows-1252 bytes as UTF-8, through the C library's converter (a source
// independent of the typing code's own tables).
std::string Windows1252ToUtf8(const std::string& bytes);

// Waits until `done()` holds or `timeout` passes; returns done().
template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// An X server of the test's own (Xvfb on a display number that it picks
// itself), for tests that take the server away.
class PrivateXServer {
 public:
  // Starts Xvfb; Display() is empty when that failed (no Xvfb installed).
  PrivateXServer();
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& DisplayName() const { return display_; }
  void Kill();

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The test's control of the server: the pointer and the keyboard state.
class XControl {
 public:
  explicit XControl(const std::string& display);
  ~XControl();
  XControl(const XControl&) = delete;
  XControl& operator=(const XControl&) = delete;

  void MovePointer(int x, int y);
  void SetCapsLock(bool locked);
  bool CapsLockOn();
  // The core keyboard map: each keycode's keysyms, without the empty places
  // at the end of its row.
  std::vector<std::vector<unsigned long>> KeyboardMap();
  // The top-level window under a point (0 for none).
  unsigned long TopLevelAt(int x, int y);
  // What a reparenting window manager does: a mapped top-level frame, and
  // the WM_STATE property on the client window that it holds.
  unsigned long CreateFrame(int x, int y, int width, int height);
  void SetWmState(unsigned long window);
  unsigned long FocusWindow();

 private:
  Display* display_;
};

// A plain window of the test's own that records, for every key press it
// gets, the text that an application of the locale would read from it (via
// an input context, as UTF-8). It follows keyboard map changes like any
// client.
class RecordingWindow {
 public:
  // A top-level window at (x, y), or, with a `parent`, a child of it at
  // (x, y) in the parent; CenterX/CenterY are then in the parent too.
  RecordingWindow(const std::string& display, int x, int y, int width, int height,
                  unsigned long parent = 0);
  ~RecordingWindow();
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  int CenterX() const { return x_ + width_ / 2; }
  int CenterY() const { return y_ + height_ / 2; }
  unsigned long Id() const { return window_; }
  std::string Received() const;  // UTF-8
  // Waits until `utf8` has arrived in full (or the time is out); returns
  // what arrived.
  std::string WaitFor(const std::string& utf8) const;

 private:
  void Loop();

  Display* display_ = nullptr;
  unsigned long window_ = 0;
  void* im_ = nullptr;
  void* ic_ = nullptr;
  int x_, y_, width_, height_;
  mutable std::mutex mutex_;
  std::string received_;  // guarded by mutex_
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// An xterm in a UTF-8 locale whose shell writes every byte the terminal
// produces, control keys included, to a file.
class RecordingXterm {
 public:
  RecordingXterm(const std::string& display, int x, int y);
  ~RecordingXterm();
  RecordingXterm(const RecordingXterm&) = delete;
  RecordingXterm& operator=(const RecordingXterm&) = delete;

  // False when xterm did not come up.
  bool Ready() const { return ready_; }
  int CenterX() const { return x_ + 100; }
  int CenterY() const { return y_ + 60; }
  std::string Received() const;  // the bytes written, UTF-8
  std::string WaitFor(const std::string& utf8) const;

 private:
  pid_t pid_ = -1;
  int x_, y_;
  bool ready_ = false;
  std::filesystem::path dir_;
  std::filesystem::path out_;
};

// Wraps a platform and calls `action` after the given number of posts, to
// move the pointer half-way through a text, for instance.
class ActingPlatform final : public TypingPlatform {
 public:
  ActingPlatform(TypingPlatform& inner, std::size_t after_posts, std::function<void()> action)
      : inner_(inner), after_(after_posts), action_(std::move(action)) {}
  ScreenPoint CursorPos() override { return inner_.CursorPos(); }
  WindowHandle WindowFromPoint(ScreenPoint p) override { return inner_.WindowFromPoint(p); }
  void SetActiveWindow(WindowHandle w) override { inner_.SetActiveWindow(w); }
  void ScreenToClient(WindowHandle w, ScreenPoint& p) override { inner_.ScreenToClient(w, p); }
  WindowHandle ChildWindowFromPoint(WindowHandle w, ScreenPoint p) override {
    return inner_.ChildWindowFromPoint(w, p);
  }
  void PostChar(WindowHandle t, std::uint32_t c, std::intptr_t p) override {
    inner_.PostChar(t, c, p);
    if (++posts_ == after_) action_();
  }
  void BeginText(std::string_view text) override { inner_.BeginText(text); }
  void EndText() override { inner_.EndText(); }

 private:
  TypingPlatform& inner_;
  std::size_t after_;
  std::function<void()> action_;
  std::size_t posts_ = 0;
};

}  // namespace vokra::typing::testing
