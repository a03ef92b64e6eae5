/*
 * Parse runs ReadRequest over a StringReader that supplies the bytes in pieces of a chosen size.
 * It uses the default limits and a 5 s deadline. It records success, the status, the request and
 * whether 100 Continue was asked for.
 */
#include "http/request_reader.h"

#include <gtest/gtest.h>

namespace vokra::http {
namespace {

struct Parsed {
  bool ok = false;
  int error = 0;
  HttpRequest request;
  bool continued = false;
};

Parsed Parse(std::string bytes, std::size_t piece = 7) {
  Parsed p;
  StringReader reader(std::move(bytes), piece);
  p.ok = ReadRequest(reader, ListenerLimits{}, SteadyClock::now() + std::chrono::seconds(5),
                     p.request, p.error, [&p] { p.continued = true; });
  return p;
}

// Values are trimmed of blanks and control bytes, and continuation lines join with single blanks.
// Lookup ignores case and returns the first of repeated names. A line without a colon does not
// hide the next header, a bare LF ends a line, and a missing header gives an empty value.
TEST(RequestReaderTest, HeaderValuesFollowTheLookUpRule) {
  struct Case {
    std::string headers, name, value;
  };
  const Case cases[] = {
      {"Range:  bytes=0-1 \t\r\n", "range", "bytes=0-1"},
      {"X-Long: first\r\n  second part\r\n\tthird\r\n", "x-long", "first second part third"},
      {"Connection: Keep-alive\r\nconnection: close\r\n", "Connection", "Keep-alive"},
      {"User-Agent:\r\n Phone\r\n", "User-Agent", "Phone"},
      {"Odd line without colon\r\nA: b\r\n", "a", "b"},
      {"A: b\n", "A", "b"},
      {"A: \x01 b \x1f\r\n", "A", "b"},
      {"", "Range", ""},
  };
  for (const Case& c : cases) {
    Parsed p = Parse("GET / HTTP/1.1\r\n" + c.headers + "\r\n");
    ASSERT_TRUE(p.ok) << c.headers;
    EXPECT_EQ(p.request.Header(c.name), c.value) << c.headers;
  }
}

TEST(RequestReaderTest, ReadsTheWholeRequestWhateverThePieces) {
  const std::string request =
      "\r\nPOST /type?b=2 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 13\r\n\r\ntypedtext=a+b";
  // Piece sizes range from 1 byte, which splits every CRLF, to more than the whole request in one
  // Fill. The leading blank line is skipped. "+" decodes to a blank, and the body's fields come
  // before the query's.
  for (std::size_t piece : {1u, 3u, 64u, 100000u}) {
    Parsed p = Parse(request, piece);
    ASSERT_TRUE(p.ok) << piece;
    EXPECT_EQ(p.request.method, "POST");
    EXPECT_EQ(p.request.document, "/type");
    EXPECT_EQ(p.request.query, "b=2");
    EXPECT_EQ(p.request.body, "typedtext=a+b");
    EXPECT_EQ(p.request.form_fields, (std::vector<std::string>{"typedtext=a b", "b=2"}));
  }
}

// With neither Content-Length nor chunking the body is empty, so send_continue is not called.
TEST(RequestReaderTest, AsksForTheBodyOnlyWhenOneIsComing) {
  EXPECT_TRUE(Parse("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 1\r\n\r\nx")
                  .continued);
  EXPECT_FALSE(Parse("POST / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n").continued);
}

// Each input ends before the request is complete, or, for "GET", has no blank to split. Either way
// ReadRequest fails with status 0.
TEST(RequestReaderTest, IncompleteRequestsEndWithoutAStatus) {
  for (const char* bytes : {"GET / HTTP/1.1\r\nHost: x\r\n", "GET / HTTP/1.1",
                            "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab",
                            "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
                            "GET\r\n\r\n"}) {
    Parsed p = Parse(bytes);
    EXPECT_FALSE(p.ok) << bytes;
    EXPECT_EQ(p.error, 0) << bytes;
  }
}

}  // namespace
}  // namespace vokra::http
