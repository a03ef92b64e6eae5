// End to end with a real browser: a headless Chromium opens the input page
// served by our listener, types into its text area and presses the button;
// the X window under the pointer (the test's own) receives the characters,
// the browser shows a fresh page, and the event log holds the typed line.
// Needs an X display and Chromium; skips without them unless
// VOKRA_REQUIRE_X=1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/event_log.h"
#include "http/dispatcher.h"
#include "http/listener.h"
#include "tests/e2e/headless_browser.h"
#include "typing/x11_platform.h"
#include "typing/x11_test_support.h"

namespace vokra::e2e {
namespace {

using typing::testing::RecordingWindow;
using typing::testing::Windows1252ToUtf8;
using typing::testing::XControl;

// What the phone's user dictates, as a JSON string: ASCII, Latin-1 and
// Windows-1252 letters, a line break, the six E letters outside ISO-8859-1
// and a Greek letter.
const std::string kDictatedJson =
    R"("Hello, World! caf\u00e9 Stra\u00dfe \u00fcber 10\u20ac \u0153uvre (x=1; y=\"2\")\n)"
    R"(\u0118 \u0116 \u0112 \u0119 \u0117 \u0113 \u03b1")";

// What the browser posts for it (ISO-8859-1 page, so Windows-1252 bytes,
// CR LF, and references for the rest), as the intake logs it.
const std::string kReceived =
    "Hello, World! caf\xE9 Stra\xDF"
    "e \xFC"
    "ber 10\x80 \x9Cuvre (x=1; y=\"2\")\r\n"
    "&#280; &#278; &#274; &#281; &#279; &#275; &#945;";

// What is typed: the six E letters folded, the Greek letter as its reference.
const std::string kTyped =
    "Hello, World! caf\xE9 Stra\xDF"
    "e \xFC"
    "ber 10\x80 \x9Cuvre (x=1; y=\"2\")\r\n"
    "E E E e e e &#945;";

TEST(BrowserEndToEndTest, TextFromThePageIsTypedIntoTheWindowUnderThePointer) {
  VOKRA_REQUIRE_DISPLAY(display);
  const auto chromium = FindChromium();
  if (!chromium) {
    if (typing::testing::XRequired()) FAIL() << "Chromium is not installed";
    GTEST_SKIP() << "Chromium is not installed";
  }

  XControl control(display);
  RecordingWindow window(display, 600, 40, 300, 200);
  control.MovePointer(window.CenterX(), window.CenterY());

  EventLog log;
  typing::X11TypingPlatform typer(typing::X11PlatformOptions{.display_name = display});
  http::DispatchContext context;
  context.log = &log;
  context.typer = &typer;
  context.program_folder = std::filesystem::temp_directory_path().string() + "/";
  http::HttpListener listener(
      [&context](http::HttpRequest& request, http::HttpResponse& response) {
        http::IdHTTPServer1CommandGet(context, request, response);
      },
      log);
  context.keep_alive = &listener.KeepAlive();
  listener.SetDefaultPort(0);
  listener.SetActive(true);
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.BoundPort()) + "/";

  HeadlessBrowser browser(*chromium);
  browser.Navigate(url);
  ASSERT_TRUE(
      browser.WaitFor("document.readyState == 'complete' && document.querySelector('textarea')"));
  ASSERT_EQ(browser.Evaluate("document.title"), "VOKRA - Version Nov. 2012");

  browser.Evaluate("document.querySelector('textarea').focus(), ''");
  browser.InsertText(kDictatedJson);
  const std::string button = browser.Evaluate(
      "(() => { const r = document.querySelector('input[type=submit]').getBoundingClientRect();"
      " return (r.left + r.width / 2) + ',' + (r.top + r.height / 2); })()");
  const std::size_t comma = button.find(',');
  ASSERT_NE(comma, std::string::npos) << button;
  browser.Click(std::stod(button.substr(0, comma)), std::stod(button.substr(comma + 1)));

  // The window under the pointer gets the text, then Enter.
  const std::string expected = Windows1252ToUtf8(kTyped + "\r");
  EXPECT_EQ(window.WaitFor(expected), expected);

  // The phone is answered with a fresh page at "/type", its text area empty.
  EXPECT_TRUE(
      browser.WaitFor("location.pathname == '/type' && document.readyState == 'complete' &&"
                      " document.title == 'VOKRA - Version Nov. 2012' &&"
                      " document.querySelector('textarea').value === ''"));

  listener.SetActive(false);
  bool found = false;
  for (const std::string& line : log.Drain()) {
    if (line.rfind("- Typed text: **", 0) == 0) {
      EXPECT_EQ(line, "- Typed text: **" + kReceived + "**");
      found = true;
    }
    EXPECT_EQ(line.find("rror : "), std::string::npos) << line;  // no failure of any kind
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace vokra::e2e
