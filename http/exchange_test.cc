/*
 * Tests the request codec and the response writer against tables of inputs and expected outputs,
 * and checks the text of the input page. Response tests write into a StringSink, so the bytes a
 * connection would receive can be compared as one string. Each expectation also prints the input
 * that failed.
 */
#include "http/exchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/input_page.h"

namespace vokra::http {
namespace {

// Collects every byte written into out, in order. WriteHead keeps its default, which calls Write.
// The body-stream test shows that the default WriteBody also delivers here.
class StringSink final : public ResponseSink {
 public:
  void Write(std::string_view bytes) override { out.append(bytes); }
  std::string out;
};

TEST(RequestLineTest, SplitsAtLastThenFirstBlank) {
  struct Case {
    std::string line;
    bool ok;
    std::string method, target, version;
  };
  // The method ends at the first blank before the last blank. So a blank inside the target stays,
  // and a doubled blank after the method becomes the target's first character. "GET /" has only
  // one blank, so "/" is the version and the target is empty.
  const Case cases[] = {
      {"GET / HTTP/1.1", true, "GET", "/", "HTTP/1.1"},
      {"get /a b.mp4 HTTP/1.0", true, "GET", "/a b.mp4", "HTTP/1.0"},
      {"POST  /type HTTP/1.1", true, "POST", " /type", "HTTP/1.1"},
      {"GET /", true, "GET", "", "/"},
      {"GET", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Case& c : cases) {
    std::string method, target, version;
    EXPECT_EQ(SplitRequestLine(c.line, method, target, version), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(method, c.method) << c.line;
    EXPECT_EQ(target, c.target) << c.line;
    EXPECT_EQ(version, c.version) << c.line;
  }
}

TEST(DocumentPathTest, DecodesTargetsByTheRule) {
  struct Case {
    std::string target, document, query;
  };
  const Case cases[] = {
      {"/a%20b.mp4?x=1", "/a b.mp4", "x=1"},
      {"/x?y?z", "/x", "y?z"},
      {"*", "*", ""},
      {"*?q", "*", "q"},
      {"\\dir\\f.jpg", "/dir/f.jpg", ""},
      {"http://host:8080/type?typedtext=a", "/type", "typedtext=a"},
      {"http://host", "/", ""},
      {"/a://b", "/a://b", ""},
      {"/%74ype", "/type", ""},
      {"/%74%59pe", "/tYpe", ""},
      {"/a+b", "/a+b", ""},
      {"/%e9%C9", "/\xE9\xC9", ""},
      {"/%zz1", "/1", ""},
      {"/%4", std::string("/\x04", 2), ""},
      {"/%", "/", ""},
      {"/%%41", "/1", ""},
      {"/%00x", std::string("/\0x", 3), ""},
      {"/%2e%2e/secret", "/../secret", ""},
  };
  for (const Case& c : cases) {
    std::string document, query;
    DocumentPathOf(c.target, document, query);
    EXPECT_EQ(document, c.document) << c.target;
    EXPECT_EQ(query, c.query) << c.target;
  }
}

TEST(FormFieldsTest, TakesBodyAndQueryByTheContentType) {
  const std::string kForm = "application/x-www-form-urlencoded";
  struct Case {
    std::string content_type, body, query;
    std::vector<std::string> fields;
  };
  // The content type must match whole, case aside; with a charset parameter only the query counts.
  // Body entries come before query entries. One trailing "&" adds no entry, but "a&&" still yields
  // one empty entry. "+" is a blank here, unlike in a path.
  const Case cases[] = {
      {kForm, "typedtext=Hello+world%21&ACTION=%3E%3E", "",
       {"typedtext=Hello world!", "ACTION=>>"}},
      {"APPLICATION/X-WWW-FORM-URLENCODED", "a=1", "b=2", {"a=1", "b=2"}},
      {kForm, "", "b=2", {"b=2"}},
      {kForm + "; charset=ISO-8859-1", "a=1", "b=2", {"b=2"}},
      {"", "a=1", "", {}},
      {"text/plain", "a=1", "q=%E9", {"q=\xE9"}},
      {kForm, "a&&b", "", {"a", "", "b"}},
      {kForm, "a&", "", {"a"}},
      {kForm, "a&&", "", {"a", ""}},
      {kForm, "&", "", {""}},
      {kForm, "x+y=1%2B2", "", {"x y=1+2"}},
      {kForm, "hello", "", {"hello"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormFieldsOf(c.content_type, c.body, c.query), c.fields)
        << c.content_type << " | " << c.body << " | " << c.query;
  }
}

TEST(HeaderTest, FindsTheFirstHeaderWithoutRegardToCase) {
  HttpRequest request;
  // These two headers differ only in case; the first in arrival order wins.
  request.headers = {{"range", "bytes=0-1"}, {"RANGE", "bytes=5-"}, {"User-Agent", "Phone"}};
  EXPECT_EQ(request.Header("Range"), "bytes=0-1");
  EXPECT_EQ(request.UserAgent(), "Phone");
  EXPECT_EQ(request.Header("Connection"), "");
}

TEST(HttpDateTest, WritesTheFixedEnglishForm) {
  using namespace std::chrono;
  // A fixed Saturday that checks the weekday, the zero-padded day and time, and that no zone shift
  // is applied.
  Timestamp t = sys_days{year{2026} / December / 5} + hours{7} + minutes{3} + seconds{9};
  EXPECT_EQ(FormatHttpDate(t), "Sat, 05 Dec 2026 07:03:09 GMT");
}

TEST(ResponseWireTest, WritesEveryHeaderInItsOrder) {
  StringSink sink;
  HttpResponse response(sink, /*keep_open=*/true, /*head=*/false);
  using namespace std::chrono;
  Timestamp t = sys_days{year{2012} / October / 1} + hours{12};
  // SetStatus writes the standard text, so a custom text must be set after it.
  response.SetStatus(206);
  response.status_text = "Partial content";
  response.content_type = "video/mp4";
  response.content_length = 10;
  response.cache_control = "no-cache";
  response.date = t;
  response.last_modified = t;
  response.pragma = "no-cache";
  response.content_range_start = 5;
  response.content_range_end = 14;
  response.content_range_instance_length = 100;
  response.accept_ranges = "bytes";
  response.server_software = "VOKRA-by-brannoval.01";
  // The order is fixed: Connection first and Last-Modified last. "Cache-control" keeps its
  // lower-case c.
  EXPECT_EQ(response.WireHeaders(),
            "HTTP/1.1 206 Partial content\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: video/mp4\r\n"
            "Content-Length: 10\r\n"
            "Cache-control: no-cache\r\n"
            "Date: Mon, 01 Oct 2012 12:00:00 GMT\r\n"
            "Pragma: no-cache\r\n"
            "Content-Range: bytes 5-14/100\r\n"
            "Accept-Ranges: bytes\r\n"
            "Server: VOKRA-by-brannoval.01\r\n"
            "Last-Modified: Mon, 01 Oct 2012 12:00:00 GMT\r\n"
            "\r\n");
}

TEST(ResponseWireTest, ContentRangeAndLengthRules) {
  struct Case {
    int status;
    std::int64_t start, end, total;
    std::string content;
    bool body;
    bool keep_open;
    std::string expected;  // the lines between Content-Type and the end
  };
  const Case cases[] = {
      {200, 0, 0, 0, "", false, false, ""},
      {200, 0, 0, 0, "", false, true, "Content-Length: 0\r\n"},
      {200, 0, 0, 0, "abc", false, false, "Content-Length: 3\r\n"},
      {200, 0, 0, 0, "", true, false, "Content-Length: 5\r\n"},
      {206, 0, 99, 1000, "", false, false, "Content-Range: bytes 0-99/1000\r\n"},
      {206, 0, 0, 1000, "", false, false, "Content-Range: bytes 0-0/1000\r\n"},
      {206, 5, 9, 0, "", false, false, "Content-Range: bytes 5-9/*\r\n"},
      {416, 0, 0, 1000, "", false, false, "Content-Range: bytes */1000\r\n"},
      {416, 0, 0, 0, "", false, false, "Content-Range: bytes */0\r\n"},
  };
  for (const Case& c : cases) {
    StringSink sink;
    HttpResponse response(sink, c.keep_open, false);
    response.SetStatus(c.status);
    response.content_range_start = c.start;
    response.content_range_end = c.end;
    response.content_range_instance_length = c.total;
    response.content_text = c.content;
    if (c.body) response.body = std::make_unique<MemoryBody>("12345");
    std::string wire = response.WireHeaders();
    // 25 is the length of "Content-Type: text/html\r\n". The substring stops before the final
    // "\r\n", leaving only the lines in between.
    std::size_t from = wire.find("Content-Type: text/html\r\n") + 25;
    EXPECT_EQ(wire.substr(from, wire.size() - 2 - from), c.expected)
        << c.status << " " << c.start << "-" << c.end << "/" << c.total << " '" << c.content << "'";
  }
}

TEST(ResponseWireTest, NotFoundMarksTheConnectionToClose) {
  StringSink sink;
  HttpResponse response(sink, /*keep_open=*/true, false);
  // 404 closes the connection even though keep_open was true, and the Connection text follows.
  response.SetStatus(404);
  EXPECT_FALSE(response.KeepOpen());
  EXPECT_EQ(response.connection, "close");
  EXPECT_EQ(response.status_text, "Not Found");
}

TEST(ResponseWireTest, SendNowSendsOnceAndHeadGetsNoBody) {
  for (bool head : {false, true}) {
    StringSink sink;
    HttpResponse response(sink, false, head);
    response.content_text = "page";
    response.SendNow();
    // The second call writes nothing, because the headers are marked sent and the text was
    // emptied. HEAD keeps "Content-Length: 4" but sends no body bytes.
    response.SendNow();
    std::string expected = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
                           "Content-Length: 4\r\n\r\n";
    if (!head) expected += "page";
    EXPECT_EQ(sink.out, expected) << "head=" << head;
    EXPECT_TRUE(response.content_text.empty());
  }
}

TEST(ResponseWireTest, SendsABodyStreamWhenThereIsNoText) {
  StringSink sink;
  HttpResponse response(sink, false, false);
  // Content-Length comes from the stream's Size(), and out must end exactly after the stream's
  // bytes.
  response.body = std::make_unique<MemoryBody>(std::string(200000, 'x'));
  response.SendNow();
  EXPECT_EQ(sink.out.size(), sink.out.find("\r\n\r\n") + 4 + 200000);
  EXPECT_NE(sink.out.find("Content-Length: 200000\r\n"), std::string::npos);
  EXPECT_EQ(response.body, nullptr);
}

TEST(InputPageTest, IsOneFixedLineWithTheFooter) {
  const std::string_view page = InputPageHtml;
  EXPECT_TRUE(page.starts_with("<html><head><title>VOKRA - Version Nov. 2012</title>"));
  EXPECT_TRUE(page.ends_with("</table></form></body></html>"));
  EXPECT_EQ(page.find_first_of("\r\n"), std::string_view::npos);
  const std::string_view footer_start =
      "<font face=\"tahoma\" size=\"2\">VOKRA, oct. 2012";
  std::size_t footer = page.find(footer_start);
  ASSERT_NE(footer, std::string_view::npos);
  std::size_t footer_end = page.find("</font></div></td></tr></table>", footer);
  // footer_start ends with the 16-byte "VOKRA, oct. 2012". So this measures only the footer line
  // up to its closing tags, and what remains must be the 1493 fixed bytes.
  std::size_t footer_length = footer_end - (footer + footer_start.size() - 16);
  EXPECT_EQ(page.size() - footer_length, 1493u);
  EXPECT_NE(page.find("<TEXTAREA cols=30 rows=14 class=\"FORM1\" name=\"typedtext\"></TEXTAREA>"),
            std::string_view::npos);
  EXPECT_EQ(page.find("<script"), std::string_view::npos);
}

}  // namespace
}  // namespace vokra::http
