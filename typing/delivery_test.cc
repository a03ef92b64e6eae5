#include "typing/delivery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "typing/fake_platform.h"

// Counts allocations on the counting thread, to show that delivery allocates
// nothing per byte.
namespace {
thread_local bool t_counting = false;
thread_local std::size_t t_allocations = 0;
}  // namespace

// Out of line, so that the compiler does not pair a free() it can see with
// a new it cannot.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (t_counting) ++t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vokra::typing {
namespace {

using Op = FakePlatform::Op;
using Post = FakePlatform::Post;

constexpr WindowHandle kEditor = 0x100;  // at (0,0) 100x100, child kField at (10,10) 20x20
constexpr WindowHandle kField = 0x101;
constexpr WindowHandle kTerminal = 0x200;  // at (200,0) 100x100
constexpr ScreenPoint kOverEditor{50, 50};
constexpr ScreenPoint kOverField{15, 15};
constexpr ScreenPoint kOverTerminal{250, 50};
constexpr ScreenPoint kNowhere{500, 500};

void AddScreen(FakePlatform& platform) {
  platform.AddWindow(kEditor, {0, 0, 100, 100}, {{kField, {10, 10, 20, 20}}});
  platform.AddWindow(kTerminal, {200, 0, 100, 100});
}

// Both reads of every byte at the same place.
std::vector<ScreenPoint> Resting(std::vector<ScreenPoint> per_byte) {
  std::vector<ScreenPoint> path;
  for (ScreenPoint p : per_byte) {
    path.push_back(p);
    path.push_back(p);
  }
  return path;
}

TEST(DeliveryTest, EachByteMakesTheCallsInOrderThenOneEnter) {
  FakePlatform platform;
  AddScreen(platform);
  platform.SetCursorPath(Resting({kOverField}));

  PostTextToWindowUnderCursor(platform, "ab");

  const std::vector<Op> per_byte = {Op::kCursorPos,       Op::kCursorPos,
                                    Op::kWindowFromPoint, Op::kSetActiveWindow,
                                    Op::kScreenToClient,  Op::kChildWindowFromPoint,
                                    Op::kPostChar};
  std::vector<Op> expected = {Op::kBeginText};
  for (int i = 0; i < 2; ++i) expected.insert(expected.end(), per_byte.begin(), per_byte.end());
  expected.push_back(Op::kPostChar);
  expected.push_back(Op::kEndText);
  EXPECT_EQ(platform.Ops(), expected);
  EXPECT_EQ(platform.Posts(), (std::vector<Post>{{kField, 'a'}, {kField, 'b'}, {kField, 13}}));
  for (const auto& call : platform.Calls()) {
    if (call.op == Op::kPostChar) {
      EXPECT_EQ(call.param, 0);
    }
  }
}

TEST(DeliveryTest, LooksUpWithTheSecondReadAndConvertsTheFirst) {
  FakePlatform platform;
  AddScreen(platform);
  // The mouse moves between the two reads of the byte: from the field to
  // elsewhere in the editor.
  platform.SetCursorPath({kOverField, kOverEditor});

  PostTextToWindowUnderCursor(platform, "x");

  const auto calls = platform.Calls();
  ASSERT_GE(calls.size(), 7u);
  EXPECT_EQ(calls[3].op, Op::kWindowFromPoint);
  EXPECT_EQ(calls[3].point.x, kOverEditor.x);
  EXPECT_EQ(calls[4].window, kEditor);  // activated
  EXPECT_EQ(calls[5].op, Op::kScreenToClient);
  EXPECT_EQ(calls[5].window, kEditor);
  EXPECT_EQ(calls[5].point.x, kOverField.x);  // the first read, converted in place
  EXPECT_EQ(calls[6].point.x, kOverField.x);  // and that is where the child is found
  EXPECT_EQ(platform.Posts(), (std::vector<Post>{{kField, 'x'}, {kField, 13}}));
}

struct PostCase {
  const char* name;
  std::string text;
  std::vector<ScreenPoint> path;  // cursor reads in order
  std::vector<Post> expected;
};

class DeliveryPostsTest : public testing::TestWithParam<PostCase> {};

TEST_P(DeliveryPostsTest, PostsTheExpectedCharacters) {
  const PostCase& c = GetParam();
  FakePlatform platform;
  AddScreen(platform);
  platform.SetCursorPath(c.path);
  PostTextToWindowUnderCursor(platform, c.text);
  EXPECT_EQ(platform.Posts(), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeliveryPostsTest,
    testing::Values(PostCase{"OneByteThenEnterToTheSameTarget",
                             "q",
                             Resting({kOverTerminal}),
                             {{kTerminal, 'q'}, {kTerminal, 13}}},
                    PostCase{"ControlBytesUnchanged",
                             std::string("a\r\n\0\tb", 6),
                             Resting({kOverEditor}),
                             {{kEditor, 'a'},
                              {kEditor, 13},
                              {kEditor, 10},
                              {kEditor, 0},
                              {kEditor, 9},
                              {kEditor, 'b'},
                              {kEditor, 13}}},
                    PostCase{"HighBytesAsUnsignedValues",
                             "\xE9\x80\xFF",
                             Resting({kOverEditor}),
                             {{kEditor, 233}, {kEditor, 128}, {kEditor, 255}, {kEditor, 13}}},
                    PostCase{"FollowsTheMouseAndEnterGoesToTheLastTarget",
                             "abc",
                             Resting({kOverEditor, kOverField, kOverTerminal}),
                             {{kEditor, 'a'}, {kField, 'b'}, {kTerminal, 'c'}, {kTerminal, 13}}},
                    PostCase{"NoWindowLosesTheByteAndDeliveryResumes",
                             "abc",
                             Resting({kOverEditor, kNowhere, kOverTerminal}),
                             {{kEditor, 'a'}, {0, 'b'}, {kTerminal, 'c'}, {kTerminal, 13}}},
                    PostCase{"LastByteWithNoWindowSendsEnterNowhere",
                             "ab",
                             Resting({kOverEditor, kNowhere}),
                             {{kEditor, 'a'}, {0, 'b'}, {0, 13}}},
                    // The mouse entered the window between the two reads: the first read
                    // lies outside it, so the child look-up finds nothing.
                    PostCase{"FirstReadOutsideTheWindowFoundLosesTheByte",
                             "ab",
                             {kNowhere, kOverTerminal, kOverTerminal, kOverTerminal},
                             {{0, 'a'}, {kTerminal, 'b'}, {kTerminal, 13}}}),
    [](const testing::TestParamInfo<PostCase>& info) { return info.param.name; });

TEST(DeliveryTest, EmptyTextTypesNothing) {
  FakePlatform platform;
  AddScreen(platform);
  PostTextToWindowUnderCursor(platform, "");
  EXPECT_TRUE(platform.Calls().empty());
}

TEST(DeliveryTest, FailedCursorReadStopsAtThatByteWithoutEnter) {
  const std::string text = "hello";
  for (std::size_t k = 0; k < text.size(); ++k) {
    for (std::size_t which = 0; which < 2; ++which) {  // first or second read of byte k
      SCOPED_TRACE("byte " + std::to_string(k) + " read " + std::to_string(which));
      FakePlatform platform;
      AddScreen(platform);
      platform.SetCursorPath(Resting({kOverEditor}));
      platform.FailCursorReadAt(2 * k + which, 5);

      std::optional<EOSError> error;
      try {
        PostTextToWindowUnderCursor(platform, text);
      } catch (const EOSError& e) {
        error = e;
      }
      ASSERT_TRUE(error);
      EXPECT_STREQ(error->ClassName(), "EOSError");
      EXPECT_EQ(error->ErrorCode(), 5);
      EXPECT_EQ(error->Message().rfind("Erreur syst\xE8me.  Code : 5.\r\n", 0), 0u)
          << error->Message();

      std::vector<Post> expected;
      for (std::size_t i = 0; i < k; ++i) expected.push_back({kEditor, std::uint32_t(text[i])});
      EXPECT_EQ(platform.Posts(), expected);
      EXPECT_EQ(platform.Ops().back(), Op::kEndText);  // the platform's text is ended anyway
    }
  }
}

TEST(DeliveryTest, FailedCursorReadWithoutCodeGivesTheGenericMessage) {
  FakePlatform platform;
  AddScreen(platform);
  platform.FailCursorReadAt(0, 0);
  try {
    PostTextToWindowUnderCursor(platform, "a");
    FAIL() << "no EOSError";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.Message(),
              "Un appel \xE0 une fonction du syst\xE8me d'exploitation a \xE9"
              "chou\xE9");
  }
  EXPECT_TRUE(platform.Posts().empty());
}

TEST(DeliveryTest, OverlappingTextsAreTypedOneAfterTheOther) {
  FakePlatform platform;
  AddScreen(platform);
  platform.SetCursorPath(Resting({kOverEditor}));
  const std::string first(200, 'a');
  const std::string second(200, 'b');

  // The second delivery starts while the first is typing its first byte.
  std::thread other;
  std::atomic<bool> started{false};
  platform.OnCall([&](const FakePlatform::Call& call) {
    if (call.op == Op::kPostChar && !started.exchange(true)) {
      other = std::thread([&] { PostTextToWindowUnderCursor(platform, second); });
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // give it a chance to cut in
    }
  });
  PostTextToWindowUnderCursor(platform, first);
  other.join();

  std::string typed;
  for (const Post& post : platform.Posts()) typed += post.code == 13 ? '|' : char(post.code);
  EXPECT_EQ(typed, first + "|" + second + "|");
  // Each text is bracketed by its own Begin/End.
  std::vector<Op> brackets;
  for (Op op : platform.Ops()) {
    if (op == Op::kBeginText || op == Op::kEndText) brackets.push_back(op);
  }
  EXPECT_EQ(brackets,
            (std::vector<Op>{Op::kBeginText, Op::kEndText, Op::kBeginText, Op::kEndText}));
}

// A platform that does nothing, so that only delivery's own allocations count.
class SilentPlatform final : public TypingPlatform {
 public:
  ScreenPoint CursorPos() override { return {1, 1}; }
  WindowHandle WindowFromPoint(ScreenPoint) override { return 7; }
  void SetActiveWindow(WindowHandle) override {}
  void ScreenToClient(WindowHandle, ScreenPoint&) override {}
  WindowHandle ChildWindowFromPoint(WindowHandle w, ScreenPoint) override { return w; }
  void PostChar(WindowHandle, std::uint32_t, std::intptr_t) override { ++posts; }
  std::size_t posts = 0;
};

TEST(DeliveryTest, AllocatesNothingPerByte) {
  auto allocations_for = [](std::size_t length) {
    SilentPlatform platform;
    const std::string text(length, 'x');
    t_allocations = 0;
    t_counting = true;
    PostTextToWindowUnderCursor(platform, text);
    t_counting = false;
    EXPECT_EQ(platform.posts, length + 1);
    return t_allocations;
  };
  EXPECT_EQ(allocations_for(10'000), allocations_for(1));
}

}  // namespace
}  // namespace vokra::typing
