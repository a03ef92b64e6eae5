#include "http/text_intake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "http/input_page.h"
#include "http/listener.h"
#include "http/test_client.h"
#include "typing/fake_platform.h"

namespace vokra::http {
namespace {

using typing::FakePlatform;

class StringSink final : public ResponseSink {
 public:
  void Write(std::string_view bytes) override { out.append(bytes); }
  std::string out;
};

// Text intake with the cursor resting over one window of a recording platform.
class TextIntakeTest : public ::testing::Test {
 protected:
  static constexpr typing::WindowHandle kTarget = 0x42;

  TextIntakeTest() {
    platform_.AddWindow(kTarget, {0, 0, 100, 100});
    platform_.SetCursorPath({{10, 10}});
    context_.log = &log_;
    context_.typer = &platform_;
  }

  // Runs the intake on a request with these form field entries.
  void Submit(std::vector<std::string> fields) {
    request_.document = "/type";
    request_.form_fields = std::move(fields);
    TypeReceivedText(context_, request_, response_);
  }

  // The characters posted, the final Enter shown as "|".
  std::string TypedCodes() const {
    std::string typed;
    const auto posts = platform_.Posts();
    for (std::size_t i = 0; i < posts.size(); ++i) {
      typed += i + 1 == posts.size() && posts[i].code == 13 ? '|' : char(posts[i].code);
    }
    return typed;
  }

  bool AnsweredWithInputPage() const {
    return sink_.out.starts_with("HTTP/1.1 200 OK\r\n") && sink_.out.ends_with(InputPageHtml);
  }

  EventLog log_;
  FakePlatform platform_;
  DispatchContext context_;
  StringSink sink_;
  HttpRequest request_;
  HttpResponse response_{sink_, false, false};
};

struct IntakeCase {
  const char* name;
  std::vector<std::string> fields;  // decoded entries
  std::string logged;               // between "- Typed text: **" and "**"
  std::string typed;                // characters posted, "|" for the final Enter
};

class TextIntakeCaseTest : public TextIntakeTest,
                           public ::testing::WithParamInterface<IntakeCase> {};

TEST_P(TextIntakeCaseTest, LogsTypesAndAnswersThePage) {
  const IntakeCase& c = GetParam();
  Submit(c.fields);
  EXPECT_EQ(log_.Drain(), std::vector<std::string>{"- Typed text: **" + c.logged + "**"});
  EXPECT_EQ(TypedCodes(), c.typed);
  EXPECT_TRUE(AnsweredWithInputPage()) << sink_.out;
}

const std::string kButton = "ACTION=>> Type this text on my PC <<";

INSTANTIATE_TEST_SUITE_P(
    Cases, TextIntakeCaseTest,
    ::testing::Values(
        IntakeCase{
            "HelloWorld", {"typedtext=Hello world!", kButton}, "Hello world!", "Hello world!|"},
        IntakeCase{"EmptyTextIsLoggedNotTyped", {"typedtext=", kButton}, "", ""},
        IntakeCase{
            "BlankTextIsLoggedNotTyped", {"typedtext= \r\n\t \x01", kButton}, " \r\n\t \x01", ""},
        IntakeCase{"BlanksAroundAWordAreTyped", {"typedtext= word ", kButton}, " word ", " word |"},
        IntakeCase{
            "LineBreakTypedAsItsTwoBytes", {"typedtext=a\r\nb", kButton}, "a\r\nb", "a\r\nb|"},
        IntakeCase{
            "HighByteTypedAsOneCharacter", {"typedtext=caf\xE9", kButton}, "caf\xE9", "caf\xE9|"},
        IntakeCase{"FoldsTheSixReferences",
                   {"typedtext=&#280;&#278;&#274;&#281;&#279;&#275;", kButton},
                   "&#280;&#278;&#274;&#281;&#279;&#275;",
                   "EEEeee|"},
        IntakeCase{"FoldsEveryOccurrence",
                   {"typedtext=&#279;t&#279; &#280;!", kButton},
                   "&#279;t&#279; &#280;!",
                   "ete E!|"},
        IntakeCase{"OtherReferencesStayAsTheirCharacters",
                   {"typedtext=&#945;&#28;", kButton},
                   "&#945;&#28;",
                   "&#945;&#28;|"},
        IntakeCase{"TheFirstFieldCountsWhateverItsName",
                   {kButton, "typedtext=abc"},
                   ">> Type this text on my PC <<",
                   ">> Type this text on my PC <<|"},
        IntakeCase{"NameComparedWithoutCase", {"TypedText=x", "typedtext=y"}, "x", "x|"},
        IntakeCase{"FirstEntryWithoutEqualsHasAnEmptyName", {"hello", "a=b"}, "", ""},
        IntakeCase{"EmptyNameTakesTheFirstEntryBeginningWithEquals",
                   {"hello", "=v=w", "=x"},
                   "v=w",
                   "v=w|"},
        IntakeCase{"ValueAfterTheFirstEqualsOnly", {"typedtext=a=b"}, "a=b", "a=b|"}),
    [](const ::testing::TestParamInfo<IntakeCase>& info) { return info.param.name; });

TEST_F(TextIntakeTest, TypingFailureIsLoggedAndThePageStillAnswered) {
  platform_.FailCursorReadAt(2, 5);  // the first read of the second byte
  Submit({"typedtext=abc"});
  const auto lines = log_.Drain();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "- Typed text: **abc**");
  EXPECT_EQ(lines[1].rfind("EOSError - Text typing error : Erreur syst\xE8me.  Code : 5.\r\n", 0),
            0u)
      << lines[1];
  EXPECT_EQ(TypedCodes(), "a");  // the byte before stays posted, no Enter
  EXPECT_TRUE(AnsweredWithInputPage());
}

TEST_F(TextIntakeTest, WithoutATyperTheTextIsLoggedAndAnswered) {
  context_.typer = nullptr;
  Submit({"typedtext=abc"});
  EXPECT_EQ(log_.Drain(), std::vector<std::string>{"- Typed text: **abc**"});
  EXPECT_TRUE(platform_.Posts().empty());
  EXPECT_TRUE(AnsweredWithInputPage());
}

TEST_F(TextIntakeTest, NoFormFieldFailsBeforeLoggingOrSending) {
  EXPECT_THROW(Submit({}), EHttpParamsError);
  EXPECT_TRUE(log_.Drain().empty());
  EXPECT_TRUE(sink_.out.empty());
  EXPECT_TRUE(platform_.Calls().empty());
}

TEST_F(TextIntakeTest, NoFormFieldThroughTheDispatcherIsAnError) {
  request_.document = "/type";
  IdHTTPServer1CommandGet(context_, request_, response_);
  const auto lines = log_.Drain();
  ASSERT_EQ(lines.size(), 2u);  // the user agent, then the failure
  EXPECT_EQ(lines[1].rfind("EHttpParamsError - Web Server Error : ", 0), 0u) << lines[1];
  EXPECT_EQ(response_.status_code, 500);
  EXPECT_TRUE(platform_.Calls().empty());
}

// The phone's submissions as they arrive on the wire, through the listener
// and the dispatcher.
TEST(TextIntakeOverLoopbackTest, SubmissionsAreDecodedTypedAndAnswered) {
  struct Case {
    std::string request;
    std::string typed;  // "|" for the final Enter
    int status;
  };
  const Case cases[] = {
      {"POST /type HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 72\r\n\r\n"
       "typedtext=Hello+world%21%0D%0A%E9%26%23280%3B&ACTION=%3E%3E+Type+this+te",
       "Hello world!\r\n\xE9"
       "E|",
       200},
      {"GET /type?typedtext=abc HTTP/1.1\r\n\r\n", "abc|", 200},
      // A charset after the form type: the body is not read, no field at all.
      {"POST /type HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8"
       "\r\nContent-Length: 11\r\n\r\ntypedtext=x",
       "", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EventLog log;
    FakePlatform platform;
    platform.AddWindow(7, {0, 0, 10, 10});
    DispatchContext context;
    context.log = &log;
    context.typer = &platform;
    HttpListener listener(
        [&](HttpRequest& request, HttpResponse& response) {
          IdHTTPServer1CommandGet(context, request, response);
        },
        log);
    context.keep_alive = &listener.KeepAlive();
    listener.SetDefaultPort(0);
    listener.SetActive(true);
    const std::string answer = Exchange(listener.BoundPort(), c.request);
    listener.SetActive(false);

    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << answer;
    if (c.status == 200) {
      EXPECT_TRUE(answer.ends_with(InputPageHtml));
    }
    std::string typed;
    const auto posts = platform.Posts();
    for (std::size_t i = 0; i < posts.size(); ++i) {
      typed += i + 1 == posts.size() && posts[i].code == 13 ? '|' : char(posts[i].code);
    }
    EXPECT_EQ(typed, c.typed);
  }
}

}  // namespace
}  // namespace vokra::http
