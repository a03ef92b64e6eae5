// Typing into real windows on an X server: the test's own recording window
// and an xterm. Needs a display (./test.sh starts Xvfb); skips without one
// unless VOKRA_REQUIRE_X=1.
#include "typing/x11_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/errors.h"
#include "typing/delivery.h"
#include "typing/x11_test_support.h"

namespace vokra::typing {
namespace {

using testing::ActingPlatform;
using testing::RecordingWindow;
using testing::RecordingXterm;
using testing::Windows1252ToUtf8;
using testing::XControl;

// ASCII with capitals and punctuation, Latin-1 letters, Windows-1252 extras,
// a CR LF pair and a Tab.
// The keycodes whose keysyms differ between two keyboard maps.
std::string MapDifferences(const std::vector<std::vector<unsigned long>>& a,
                           const std::vector<std::vector<unsigned long>>& b) {
  std::string out;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) out += " " + std::to_string(i + 8);
  }
  return out;
}

const std::string kMixedText =
    "Hello, World! (A-Z) [x=1; y=\"q\"] ~`^_|{}\\ "
    "\xE9\xFC\xDF\xC9\xE0"
    " \x80\x9C\x8C"
    "\r\n\tend.";

// Where the windows stand: the xterm at the top left, ours beside it, and a
// place where no window is.
constexpr int kWindowX = 600, kWindowY = 40;
constexpr int kEmptyX = 1000, kEmptyY = 700;

class X11PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VOKRA_REQUIRE_DISPLAY(display);
    display_ = display;
    control_ = std::make_unique<XControl>(display_);
    control_->SetCapsLock(false);
    window_ = std::make_unique<RecordingWindow>(display_, kWindowX, kWindowY, 300, 200);
  }

  X11TypingPlatform& Platform() {
    if (!platform_) {
      platform_ = std::make_unique<X11TypingPlatform>(X11PlatformOptions{
          .display_name = display_, .restore_delay = std::chrono::milliseconds(200)});
    }
    return *platform_;
  }

  std::string display_;
  std::unique_ptr<XControl> control_;
  std::unique_ptr<RecordingWindow> window_;
  std::unique_ptr<X11TypingPlatform> platform_;
};

TEST_F(X11PlatformTest, OwnWindowReceivesEveryKindOfCharacterThenEnter) {
  control_->MovePointer(window_->CenterX(), window_->CenterY());
  PostTextToWindowUnderCursor(Platform(), kMixedText);
  const std::string expected = Windows1252ToUtf8(kMixedText + "\r");
  EXPECT_EQ(window_->WaitFor(expected), expected);
}

TEST_F(X11PlatformTest, XtermReceivesEveryKindOfCharacterThenEnter) {
  RecordingXterm xterm(display_, 0, 0);
  ASSERT_TRUE(xterm.Ready()) << "xterm did not start";
  control_->MovePointer(xterm.CenterX(), xterm.CenterY());
  PostTextToWindowUnderCursor(Platform(), kMixedText);
  // xterm sends Linefeed as 10 and Return as 13; cat writes them unchanged.
  const std::string expected = Windows1252ToUtf8(kMixedText + "\r");
  EXPECT_EQ(xterm.WaitFor(expected), expected);
}

TEST_F(X11PlatformTest, MovingThePointerHalfWaySendsTheRestToTheOtherWindow) {
  RecordingXterm xterm(display_, 0, 0);
  ASSERT_TRUE(xterm.Ready()) << "xterm did not start";
  control_->MovePointer(xterm.CenterX(), xterm.CenterY());
  const std::size_t half = kMixedText.size() / 2;
  ActingPlatform acting(Platform(), half,
                        [&] { control_->MovePointer(window_->CenterX(), window_->CenterY()); });
  PostTextToWindowUnderCursor(acting, kMixedText);

  const std::string first = Windows1252ToUtf8(kMixedText.substr(0, half));
  const std::string rest = Windows1252ToUtf8(kMixedText.substr(half) + "\r");
  EXPECT_EQ(xterm.WaitFor(first), first);
  EXPECT_EQ(window_->WaitFor(rest), rest);
}

TEST_F(X11PlatformTest, BytesWhereNoWindowIsAreLostAndTypingResumes) {
  control_->MovePointer(window_->CenterX(), window_->CenterY());
  PostTextToWindowUnderCursor(Platform(), "a");  // our window now has the focus
  ASSERT_EQ(control_->TopLevelAt(kEmptyX, kEmptyY), 0u);
  control_->MovePointer(kEmptyX, kEmptyY);
  PostTextToWindowUnderCursor(Platform(), "lost");
  control_->MovePointer(window_->CenterX(), window_->CenterY());
  PostTextToWindowUnderCursor(Platform(), "b");
  EXPECT_EQ(window_->WaitFor("a\rb\r"), "a\rb\r");
}

// Under a reparenting window manager the pointer is over the manager's frame;
// the window to activate is the client inside it, the one with WM_STATE.
TEST_F(X11PlatformTest, ActivatesTheClientWindowInsideAFrame) {
  constexpr int kFrameX = 100, kFrameY = 500;
  const unsigned long frame = control_->CreateFrame(kFrameX, kFrameY, 320, 240);
  RecordingWindow client(display_, 10, 30, 300, 200, frame);
  control_->SetWmState(client.Id());
  control_->MovePointer(kFrameX + client.CenterX(), kFrameY + client.CenterY());
  ASSERT_EQ(control_->TopLevelAt(kFrameX + 5, kFrameY + 5), frame);

  PostTextToWindowUnderCursor(Platform(), "Ok");
  EXPECT_EQ(client.WaitFor("Ok\r"), "Ok\r");
  EXPECT_EQ(control_->FocusWindow(), client.Id());
}

TEST_F(X11PlatformTest, CapsLockDoesNotChangeTheCaseAndStaysOn) {
  control_->SetCapsLock(true);
  control_->MovePointer(window_->CenterX(), window_->CenterY());
  const std::string text = "aB\xE9\xC9z";
  PostTextToWindowUnderCursor(Platform(), text);
  const std::string expected = Windows1252ToUtf8(text + "\r");
  EXPECT_EQ(window_->WaitFor(expected), expected);
  EXPECT_TRUE(control_->CapsLockOn());
  control_->SetCapsLock(false);
}

TEST_F(X11PlatformTest, BindsMissingCharactersOnceAndRestoresTheMap) {
  const auto before = control_->KeyboardMap();
  control_->MovePointer(window_->CenterX(), window_->CenterY());
  PostTextToWindowUnderCursor(Platform(), "\xE9t\xE9 \x80");
  // A second text soon after with the same characters keeps the bindings.
  PostTextToWindowUnderCursor(Platform(), "\x80\xE9");
  const std::string expected = Windows1252ToUtf8("\xE9t\xE9 \x80\r\x80\xE9\r");
  EXPECT_EQ(window_->WaitFor(expected), expected);
  EXPECT_EQ(Platform().MapChanges(), 1);
  EXPECT_EQ(Platform().BoundKeycodes(), 2);

  ASSERT_TRUE(testing::WaitUntil([&] { return Platform().BoundKeycodes() == 0; }));
  EXPECT_EQ(Platform().MapChanges(), 2);
  EXPECT_EQ(MapDifferences(control_->KeyboardMap(), before), "");
}

TEST_F(X11PlatformTest, MoreMissingCharactersThanSpareKeycodesAllArrive) {
  const auto before = control_->KeyboardMap();
  std::string text;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) continue;
    text += static_cast<char>(byte);
  }
  text += text;  // and again, with the keycodes already rotated
  control_->MovePointer(window_->CenterX(), window_->CenterY());
  PostTextToWindowUnderCursor(Platform(), text);
  const std::string expected = Windows1252ToUtf8(text + "\r");
  EXPECT_EQ(window_->WaitFor(expected), expected);
  platform_.reset();  // restores what is still bound before it goes
  EXPECT_EQ(MapDifferences(control_->KeyboardMap(), before), "");
}

TEST_F(X11PlatformTest, ControlBytesWithoutKeyAreDropped) {
  control_->MovePointer(window_->CenterX(), window_->CenterY());
  PostTextToWindowUnderCursor(Platform(), std::string("a\x01\x0b\x81"
                                                      "b\x1b\x08",
                                                      7));
  // Escape and BackSpace are typed as themselves; 1, 11 and 0x81 are not.
  const std::string expected = "ab\x1b\b\r";
  EXPECT_EQ(window_->WaitFor(expected), expected);
}

// The server goes away: the next text fails with EOSError (no crash, no
// exit), and a later text finds a server again.
TEST(X11PlatformLostDisplayTest, LostServerIsAFailedCursorRead) {
  testing::PrivateXServer server;
  if (server.DisplayName().empty()) {
    if (testing::XRequired()) FAIL() << "Xvfb did not start";
    GTEST_SKIP() << "Xvfb is not available";
  }
  X11TypingPlatform platform(X11PlatformOptions{.display_name = server.DisplayName()});
  EXPECT_NO_THROW(PostTextToWindowUnderCursor(platform, "a"));  // over the bare root: lost
  server.Kill();
  try {
    PostTextToWindowUnderCursor(platform, "abc");
    FAIL() << "no EOSError";
  } catch (const EOSError& e) {
    EXPECT_STREQ(e.ClassName(), "EOSError");
    EXPECT_EQ(e.Message().rfind("Erreur syst\xE8me.  Code : ", 0), 0u) << e.Message();
  }
  // No server at that name any more: a failed cursor read again, at once.
  EXPECT_THROW(PostTextToWindowUnderCursor(platform, "abc"), EOSError);
}

TEST(X11PlatformLostDisplayTest, NoDisplayIsAFailedCursorRead) {
  X11TypingPlatform platform(X11PlatformOptions{.display_name = "unix:/nonexistent-vokra/0"});
  EXPECT_THROW(PostTextToWindowUnderCursor(platform, "abc"), EOSError);
}

}  // namespace
}  // namespace vokra::typing
