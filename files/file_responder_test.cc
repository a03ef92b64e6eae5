/*
 * Drives the file responder end to end through a live listener from FileServiceFixture, comparing
 * answers byte for byte and the event log line by line. Cases cover content types, byte ranges and
 * their limits, offsets past 2 GiB, paths that leave the folder, the shared keep-alive switch,
 * concurrent sends, descriptor release, and files that shrink or vanish. The last test calls
 * FindServedFile and ServeFoundFile directly with a collecting sink, so the file can be deleted
 * between the check and the open.
 */
#include "files/file_responder.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/file_service_fixture.h"
#include "files/path_containment.h"
#include "http/test_client.h"

namespace vokra::files {
namespace {

namespace fs = std::filesystem;
using http::Exchange;
using http::TestClient;

const std::string kServer = "Server: VOKRA-by-brannoval.01\r\n";
// Content-Length 77 is the page text counted tag by tag. Any headers of the request leave this
// answer unchanged.
const std::string kNotFound =
    "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Type: text/html\r\n"
    "Content-Length: 77\r\n" + kServer +
    "\r\n<html><head><title>Error</title></head><body><h1>Not Found</h1></body></html>";

// Expected lines may end in "*", which matches any rest of the line.
void ExpectLines(const std::vector<std::string>& got, const std::vector<std::string>& want,
                 const std::string& label) {
  // The counts are asserted first, so lines are compared by index only when they match. The
  // failure message prints every line received.
  ASSERT_EQ(got.size(), want.size()) << label << "\n" << ::testing::PrintToString(got);
  for (std::size_t i = 0; i < want.size(); ++i) {
    // A trailing * turns the line into a prefix match: ">>> Range : \"*" accepts any logged range
    // value.
    if (want[i].ends_with("*")) {
      EXPECT_TRUE(got[i].starts_with(want[i].substr(0, want[i].size() - 1)))
          << label << ": line " << i << " is " << got[i];
    } else {
      EXPECT_EQ(got[i], want[i]) << label << ": line " << i;
    }
  }
}

std::string HeadersOf(const std::string& response) {
  // Keeps the blank line that ends the head, so a test can check ends_with on the last header plus
  // the empty line.
  return response.substr(0, response.find("\r\n\r\n") + 4);
}

std::string BodyOf(const std::string& response) {
  std::size_t end = response.find("\r\n\r\n");
  // Empty when the answer has no head separator, so a truncated answer compares unequal.
  return end == std::string::npos ? std::string() : response.substr(end + 4);
}

class FileResponderTest : public FileServiceFixture {};

TEST_F(FileResponderTest, ServesWholeFilesWithTheTypeOfTheirExtension) {
  const std::string bytes = PatternBytes(3000);
  struct Case {
    const char* name;
    const char* type;
    const char* extension;
  };
  // notes.txt and README are not in the table, so they keep the response's default text/html.
  // photo.JPG shows that the type follows the lower-cased extension.
  const Case cases[] = {
      {"photo.JPG", "image/jpeg", ".jpg"},  {"clip.mp4", "video/MP4V-ES", ".mp4"},
      {"clip.m4v", "video/mp4", ".m4v"},    {"notes.txt", "text/html", ".txt"},
      {"README", "text/html", ""},          {"live/seg1.ts", "video/MP2T", ".ts"},
  };
  for (const Case& c : cases) {
    WriteFile(c.name, bytes);
    std::string answer = Exchange(port_, "GET /" + std::string(c.name) + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: " +
                          std::string(c.type) + "\r\nContent-Length: 3000\r\n" + kServer +
                          "\r\n" + bytes)
        << c.name;
    // With no Range and no Connection header, both logged values are empty and no size or count
    // line appears.
    ExpectLines(FileLines(),
                {">>> Range : \"\" Keep Alive? : \"\"",
                 "** The File Extension is : " + std::string(c.extension),
                 "** The mime type has been set."},
                c.name);
  }
}

TEST_F(FileResponderTest, AnswersRangesAsAskedOrAsHttpAllows) {
  const std::string bytes = PatternBytes(1000);
  WriteFile("clip.mp4", bytes);
  const std::string range_line = ">>> Range : \"*";
  const std::string ext = "** The File Extension is : .mp4";
  const std::string mime = "** The mime type has been set.";
  const std::string size = ">>The file size is:1000";
  const std::string range_error = "EConvertError - Range Handling erreur : *";
  struct Case {
    std::string range;
    std::string status;         // after "HTTP/1.1 "
    std::size_t first, length;  // of the body within the file
    std::string content_range;  // empty: none
    std::vector<std::string> log;
  };
  // A granted range logs its raw START and END, the size, the extension, the type, and then the
  // byte count. For example, bytes=100- gives 999 - 100 + 1 = 900.
  auto partial = [&](std::string start, std::string end, std::int64_t count) {
    return std::vector<std::string>{range_line, "START:<" + start + ">", "END:<" + end + ">",
                                    size, ext, mime,
                                    "** rangendv-rangstartv+1 : " + std::to_string(count)};
  };
  // An unsatisfiable range logs the same lines except the count, since no body is read.
  auto unsatisfiable = [&](std::string start, std::string end) {
    return std::vector<std::string>{range_line, "START:<" + start + ">", "END:<" + end + ">",
                                    size, ext, mime};
  };
  // A range that fails to parse logs an EConvertError line and no size line, and the file is then
  // served whole with 200.
  const std::vector<std::string> whole = {range_line, range_error, ext, mime};
  // BYTES=5-9 shows the unit is matched without case. 990-5000 is clamped to 990-999, which is 10
  // bytes. 1000- starts at the size, so it gets 416. Suffix ranges, lists, other units, letters, a
  // reversed pair and a start too large for 64 bits all count as unparsable.
  const Case cases[] = {
      {"bytes=0-1", "206 Partial content", 0, 2, "bytes 0-1/1000", partial("0", "1", 2)},
      {"bytes=100-", "206 Partial content", 100, 900, "bytes 100-999/1000", partial("100", "", 900)},
      {"bytes=0-", "206 Partial content", 0, 1000, "bytes 0-999/1000", partial("0", "", 1000)},
      {"bytes=0-0", "206 Partial content", 0, 1, "bytes 0-0/1000", partial("0", "0", 1)},
      {"BYTES=5-9", "206 Partial content", 5, 5, "bytes 5-9/1000", partial("5", "9", 5)},
      {"bytes=999-999", "206 Partial content", 999, 1, "bytes 999-999/1000", partial("999", "999", 1)},
      // An end past the file is clamped; the log keeps the end as written.
      {"bytes=990-5000", "206 Partial content", 990, 10, "bytes 990-999/1000",
       partial("990", "5000", 10)},
      // A start at or past the end: 416 with the size and no byte.
      {"bytes=1000-", "416 Range Not Satisfiable", 0, 0, "bytes */1000", unsatisfiable("1000", "")},
      {"bytes=5000-6000", "416 Range Not Satisfiable", 0, 0, "bytes */1000",
       unsatisfiable("5000", "6000")},
      // What cannot be parsed is served whole.
      {"bytes=-500", "200 OK", 0, 1000, "", whole},
      {"bytes=0-10,20-30", "200 OK", 0, 1000, "", whole},
      {"items=0-5", "200 OK", 0, 1000, "", whole},
      {"bytes=abc", "200 OK", 0, 1000, "", whole},
      {"bytes=9-5", "200 OK", 0, 1000, "", whole},
      {"bytes=99999999999999999999-", "200 OK", 0, 1000, "", whole},
  };
  for (const Case& c : cases) {
    std::string answer =
        Exchange(port_, "GET /clip.mp4 HTTP/1.1\r\nRange: " + c.range + "\r\n\r\n");
    std::string want = "HTTP/1.1 " + c.status +
                       "\r\nConnection: close\r\nContent-Type: video/MP4V-ES\r\nContent-Length: " +
                       std::to_string(c.length) + "\r\n" +
                       (c.content_range.empty() ? "" : "Content-Range: " + c.content_range + "\r\n") +
                       kServer + "\r\n" + bytes.substr(c.first, c.length);
    EXPECT_EQ(answer, want) << c.range;
    ExpectLines(FileLines(), c.log, c.range);
  }
}

TEST_F(FileResponderTest, AnyRangeOfAnEmptyFileIsUnsatisfiable) {
  WriteFile("empty.mp4", "");
  for (const char* range : {"bytes=0-", "bytes=0-0", "bytes=5-9"}) {
    std::string answer = Exchange(port_, std::string("GET /empty.mp4 HTTP/1.1\r\nRange: ") +
                                             range + "\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 416 Range Not Satisfiable\r\n")) << range;
    EXPECT_NE(answer.find("\r\nContent-Length: 0\r\n"), std::string::npos) << range;
    EXPECT_NE(answer.find("\r\nContent-Range: bytes */0\r\n"), std::string::npos) << range;
    EXPECT_EQ(BodyOf(answer), "") << range;
  }
  EXPECT_EQ(Exchange(port_, "GET /empty.mp4 HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: video/MP4V-ES\r\n"
            "Content-Length: 0\r\n" + kServer + "\r\n");
}

TEST_F(FileResponderTest, SeeksPastTwoGibibytesInASparseFile) {
  // 3 << 30 is 3221225472 bytes. ftruncate makes the file sparse, so only the three written pieces
  // hold data.
  constexpr std::int64_t kSize = 3LL << 30;
  fs::path path = folder_ / "film.mov";
  {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    // 2147483644 is 2^31 - 4, so the eight bytes lie from 2^31 - 4 to 2^31 + 3, and the read
    // crosses that boundary.
    ASSERT_EQ(::pwrite(fd, "ABCDEFGH", 8, 2147483644LL), 8);  // across 2^31
    ASSERT_EQ(::pwrite(fd, "0123456789", 10, 3000000000LL), 10);
    ASSERT_EQ(::pwrite(fd, "TAIL", 4, kSize - 4), 4);
    ::close(fd);
  }
  struct Case {
    std::string method, range, head_lines, body;
  };
  // 3221225468- is kSize - 4 and yields TAIL, while 3221225472- equals the size and is refused.
  // The HEAD range 2147483648- announces 3221225472 - 2147483648 = 1073741824 bytes.
  const Case cases[] = {
      {"GET", "bytes=2147483644-2147483651",
       "206 Partial content\r\nConnection: close\r\nContent-Type: video/quicktime\r\n"
       "Content-Length: 8\r\nContent-Range: bytes 2147483644-2147483651/3221225472\r\n",
       "ABCDEFGH"},
      {"GET", "bytes=3000000000-3000000009",
       "206 Partial content\r\nConnection: close\r\nContent-Type: video/quicktime\r\n"
       "Content-Length: 10\r\nContent-Range: bytes 3000000000-3000000009/3221225472\r\n",
       "0123456789"},
      {"GET", "bytes=3221225468-",
       "206 Partial content\r\nConnection: close\r\nContent-Type: video/quicktime\r\n"
       "Content-Length: 4\r\nContent-Range: bytes 3221225468-3221225471/3221225472\r\n",
       "TAIL"},
      {"GET", "bytes=3221225472-",
       "416 Range Not Satisfiable\r\nConnection: close\r\nContent-Type: video/quicktime\r\n"
       "Content-Length: 0\r\nContent-Range: bytes */3221225472\r\n",
       ""},
      // HEAD shows what a GET would announce, without sending the gibibytes.
      {"HEAD", "bytes=2147483648-",
       "206 Partial content\r\nConnection: close\r\nContent-Type: video/quicktime\r\n"
       "Content-Length: 1073741824\r\nContent-Range: bytes 2147483648-3221225471/3221225472\r\n",
       ""},
      {"HEAD", "",
       "200 OK\r\nConnection: close\r\nContent-Type: video/quicktime\r\n"
       "Content-Length: 3221225472\r\n",
       ""},
  };
  for (const Case& c : cases) {
    std::string request = c.method + " /film.mov HTTP/1.1\r\n";
    if (!c.range.empty()) request += "Range: " + c.range + "\r\n";
    EXPECT_EQ(Exchange(port_, request + "\r\n"), "HTTP/1.1 " + c.head_lines + kServer + "\r\n" + c.body)
        << c.method << " " << c.range;
  }
  std::vector<std::string> lines = FileLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), ">>The file size is:3221225472"), lines.end());
  // This count comes only from the HEAD case, so a HEAD also passes through the range step and
  // logs it.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "** rangendv-rangstartv+1 : 1073741824"),
            lines.end());
}

TEST_F(FileResponderTest, PathsThatLeaveTheFolderAreMissingFiles) {
  WriteFile("inside.mp4", "inside");
  WriteFile("sub/deep.mp4", "deep");
  fs::path secret = WriteFile("secret.mp4", "secret", /*outside=*/true);
  WriteFile("sub2/secret.mp4", "secret", /*outside=*/true);
  // These links point out of the folder, relatively and absolutely, and one points at the folder's
  // parent. The next links resolve inside.
  fs::create_symlink("../secret.mp4", folder_ / "link_out.mp4");
  fs::create_symlink(secret, folder_ / "abs_link_out.mp4");
  fs::create_symlink(root_, folder_ / "dir_link");
  fs::create_symlink("inside.mp4", folder_ / "link_in.mp4");
  fs::create_symlink(folder_ / "sub" / "deep.mp4", folder_ / "abs_link_in.mp4");
  // The target climbs above the folder and comes back in through app, landing on inside.mp4.
  fs::create_symlink("../../app/inside.mp4", folder_ / "sub" / "round_trip.mp4");
  // A sibling whose name starts like the folder's must not count as inside.
  fs::create_directories(root_ / "app2");
  std::ofstream(root_ / "app2" / "x.mp4") << "sibling";

  const std::string secret_abs = secret.string();
  // These targets leave the folder through dots, encoded dots, slashes or backslashes, absolute
  // URLs, drive letters, an absolute path, outside links or an encoded NUL. The rest name a folder
  // or nothing. Every one must give the same 404.
  const std::string cases[] = {
      "/../secret.mp4",
      "/sub/../../secret.mp4",
      "/%2e%2e/secret.mp4",
      "/%2E%2E%2Fsecret.mp4",
      "/.%2e/secret.mp4",
      "/..\\secret.mp4",
      "\\..\\secret.mp4",
      "/..%5Csecret.mp4",
      "/..%5csub2%5csecret.mp4",
      "http://pc:7777/../secret.mp4",
      "http://pc/sub/%2e%2e/%2e%2e/secret.mp4",
      "../secret.mp4",
      "/../app2/x.mp4",
      "/C:/secret.mp4",
      "/C:%5Csecret.mp4",
      "/" + secret_abs,
      "//" + secret_abs.substr(1),
      "/link_out.mp4",
      "/abs_link_out.mp4",
      "/dir_link/secret.mp4",
      "/inside.mp4%00.txt",
      "/sub",
      "/sub/",
      "/.",
      "/nothing.mp4",
  };
  // The cases run once with the switch off and once on, showing the 404 path leaves it alone even
  // though each request asks for keep-alive.
  for (bool keep_alive : {false, true}) {
    listener_.KeepAlive() = keep_alive;
    for (const std::string& target : cases) {
      EXPECT_EQ(Exchange(port_, "GET " + target +
                                    " HTTP/1.1\r\nConnection: keep-alive\r\nRange: bytes=0-1\r\n\r\n"),
                kNotFound)
          << target;
      // Nothing is logged and the switch is left as it was.
      EXPECT_EQ(FileLines(), std::vector<std::string>{}) << target;
      EXPECT_EQ(listener_.KeepAlive().load(), keep_alive) << target;
    }
  }
  // Links that land inside are followed, however they are written.
  for (const char* inside : {"/inside.mp4", "/link_in.mp4", "/abs_link_in.mp4",
                             "/sub/round_trip.mp4", "/sub/deep.mp4", "/sub//deep.mp4",
                             "/sub/./deep.mp4"}) {
    // Links and redundant separators that resolve inside are served with 200.
    EXPECT_TRUE(Exchange(port_, std::string("GET ") + inside + " HTTP/1.1\r\n\r\n")
                    .starts_with("HTTP/1.1 200 OK\r\n"))
        << inside;
  }
}

TEST_F(FileResponderTest, TheKeepAliveSwitchFollowsTheLastFileRequest) {
  WriteFile("a.png", "png-bytes");
  const std::string keep = "GET /a.png HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";

  // Off: the answer says keep-alive and carries the cache headers, but this
  // connection still closes. The switch is now on.
  ASSERT_FALSE(listener_.KeepAlive().load());
  // The switch is off, so this exchange closes even though its answer names keep-alive. Serving it
  // turns the switch on.
  std::string first = Exchange(port_, keep);
  std::string head = HeadersOf(first);
  EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n"
                               "Content-Type: image/png\r\nContent-Length: 9\r\n"
                               "Cache-control: no-cache, no-store, must-revalidate, max-age=0, "
                               "proxy-revalidate, no-transform, private\r\nDate: "))
      << head;
  EXPECT_NE(head.find(" GMT\r\nPragma: no-cache\r\nAccept-Ranges: bytes\r\n" + kServer +
                      "Last-Modified: "),
            std::string::npos)
      << head;
  EXPECT_TRUE(head.ends_with(" GMT\r\n\r\n")) << head;
  EXPECT_EQ(BodyOf(first), "png-bytes");
  EXPECT_TRUE(listener_.KeepAlive().load());

  // On: a new connection with the same header stays open.
  TestClient one(port_);
  // With the switch on, two requests in a row are answered on one connection.
  one.Send(keep);
  EXPECT_TRUE(one.ReadResponse().ends_with("png-bytes"));
  one.Send(keep);
  EXPECT_TRUE(one.ReadResponse().ends_with("png-bytes"));

  // Another letter case turns the switch off without cache headers, and the
  // log shows the value as received. The rule that kept this connection open
  // compares without case, so it is still open.
  TestClient two(port_);
  // ServeFoundFile compares the header exactly, so "Keep-Alive" takes the off branch: no cache
  // headers are added and the switch is cleared.
  two.Send("GET /a.png HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n");
  std::string other_case = two.ReadResponse();
  EXPECT_EQ(other_case, "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: image/png\r\n"
                        "Content-Length: 9\r\n" + kServer + "\r\npng-bytes");
  EXPECT_FALSE(listener_.KeepAlive().load());
  std::vector<std::string> lines = FileLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      ">>> Range : \"\" Keep Alive? : \"Keep-Alive\""),
            lines.end());

  // Off again: the next request on the first connection closes it.
  one.Send(keep);
  EXPECT_TRUE(one.ReadResponse().ends_with("png-bytes"));
  // Connection two cleared the switch, so connection one closes after this answer. The switch is
  // read per request, not fixed per connection.
  EXPECT_TRUE(one.ClosedByServer());

  // On again from connection two; then a request without the header turns
  // it off for both connections.
  two.Send(keep);
  EXPECT_TRUE(two.ReadResponse().ends_with("png-bytes"));
  EXPECT_TRUE(listener_.KeepAlive().load());
  // A request without the header stores false, which then closes connection two as well.
  Exchange(port_, "GET /a.png HTTP/1.1\r\n\r\n");
  EXPECT_FALSE(listener_.KeepAlive().load());
  two.Send(keep);
  EXPECT_TRUE(two.ReadResponse().ends_with("png-bytes"));
  EXPECT_TRUE(two.ClosedByServer());
}

TEST_F(FileResponderTest, TwoConnectionsReadTheSameFileAtOnce) {
  // Larger than what the sockets buffer, so both sends are under way together.
  const std::string bytes = PatternBytes(48 << 20);
  // 48 << 20 is 50331648 bytes.
  WriteFile("film.mp4", bytes);
  TestClient a(port_), b(port_);
  // Connection a asks from byte 1000 and b asks for the whole file, and both requests are sent
  // before either is read.
  a.Send("GET /film.mp4 HTTP/1.1\r\nRange: bytes=1000-\r\n\r\n");
  b.Send("GET /film.mp4 HTTP/1.1\r\n\r\n");
  std::string from_a = a.ReadUntilClose(60'000);
  std::string from_b = b.ReadUntilClose(60'000);
  // Using EXPECT_TRUE on == keeps gtest from printing 48 MiB on failure, so only the head is
  // shown.
  EXPECT_TRUE(BodyOf(from_a) == bytes.substr(1000)) << HeadersOf(from_a);
  EXPECT_TRUE(BodyOf(from_b) == bytes) << HeadersOf(from_b);
}

TEST_F(FileResponderTest, NoHandleOnTheFileOutlivesItsResponse) {
  fs::path clip = WriteFile("clip.mp4", PatternBytes(5000));
  WriteFile("other.mp4", "other");
  // With the switch on, the connection stays open, so only the release of the response can free
  // the clip's descriptor.
  listener_.KeepAlive() = true;
  TestClient client(port_);
  client.Send("GET /clip.mp4 HTTP/1.1\r\nConnection: keep-alive\r\nRange: bytes=10-\r\n\r\n");
  EXPECT_TRUE(client.ReadResponse().starts_with("HTTP/1.1 206 Partial content\r\n"));
  // Once the next answer has come, the first response has been released.
  client.Send("GET /other.mp4 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_TRUE(client.ReadResponse().ends_with("other"));
  // /proc/self/fd lists this process's descriptors, the listener's included, and none may still
  // point at clip.mp4. An entry whose link cannot be read is skipped.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    fs::path target = fs::read_symlink(entry.path(), error);
    EXPECT_FALSE(!error && target == clip) << entry.path();
  }
  // The throwing overloads end the test with an exception should renaming or removing the file
  // fail.
  fs::rename(clip, folder_ / "moved.mp4");
  fs::remove(folder_ / "moved.mp4");
}

TEST_F(FileResponderTest, AFileThatShrinksWhileSentEndsItsConnection) {
  // A sparse file far larger than the sockets buffer: the send is still
  // under way when it is cut.
  fs::path path = folder_ / "big.ts";
  {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // 256LL << 20 is 268435456 bytes of holes, which read as zeros.
    ASSERT_EQ(::ftruncate(fd, 256LL << 20), 0);
    ::close(fd);
  }
  TestClient client(port_);
  client.Send("GET /big.ts HTTP/1.1\r\n\r\n");
  // Only the head is read, so the body is still being sent when the file is cut to zero.
  std::string head = client.ReadResponse(/*head=*/true);
  ASSERT_NE(head.find("\r\nContent-Length: 268435456\r\n"), std::string::npos) << head;
  fs::resize_file(path, 0);
  std::string body = client.ReadUntilClose(60'000);
  // The answer stops short of the 268435456 bytes it announced.
  EXPECT_LT(body.size(), 256u << 20);
  std::vector<std::string> lines = FileLines();
  ASSERT_FALSE(lines.empty());
  // FileBody::Read reaches end of file early and throws EReadError, and that is the last line
  // logged.
  EXPECT_TRUE(lines.back().starts_with("EReadError - Web Server Error : ")) << lines.back();

  // The listener goes on.
  WriteFile("after.png", "after");
  // A fresh exchange shows the failure ended only that connection.
  EXPECT_TRUE(Exchange(port_, "GET /after.png HTTP/1.1\r\n\r\n").ends_with("after"));
}

// A response that only collects its bytes.
class StringSink final : public http::ResponseSink {
 public:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  std::string bytes_;
};

TEST_F(FileResponderTest, AFileDeletedAfterTheCheckIsAnsweredWith500AndClosed) {
  struct Case {
    std::string range;
    std::vector<std::string> log;
  };
  // Neither log has the mime line, because the open throws before the type is set. The range case
  // still logs the size of 9 that the check saw.
  const Case cases[] = {
      {"", {">>> Range : \"\" Keep Alive? : \"keep-alive\"", "** The File Extension is : .mp4",
            "EFOpenError - Web Server Error : Impossible d'ouvrir le fichier *"}},
      // The range was granted on the size the check saw: without the 500,
      // the answer would promise two bytes that never come.
      {"bytes=0-1",
       {">>> Range : \"bytes=0-1\" Keep Alive? : \"keep-alive\"", "START:<0>", "END:<1>",
        ">>The file size is:9", "** The File Extension is : .mp4",
        "EFOpenError - Web Server Error : Impossible d'ouvrir le fichier *"}},
  };
  for (const Case& c : cases) {
    fs::path path = WriteFile("gone.mp4", "soon gone");
    http::HttpRequest request;
    request.document = "/gone.mp4";
    request.headers = {{"Connection", "keep-alive"}};
    if (!c.range.empty()) request.headers.push_back({"Range", c.range});
    // The check runs while the file exists and the file is removed afterwards, so the failure
    // comes from file.Open() inside ServeFoundFile.
    std::optional<FoundFile> found = FindServedFile(folder_, request.document);
    ASSERT_TRUE(found);
    fs::remove(path);

    StringSink sink;
    // The response starts willing to stay open, so the 500 path must turn that off.
    http::HttpResponse response(sink, /*keep_open=*/true, /*head=*/false);
    ServeFoundFile(context_, request, response, *found);
    // KeepOpen is false because AnswerServerError calls MarkToClose.
    EXPECT_FALSE(response.KeepOpen()) << c.range;
    response.SendNow();
    // Content-Length 89 is the 77-byte page with "Not Found" (9 characters) replaced by "Internal
    // Server Error" (21 characters): 77 - 9 + 21 = 89.
    EXPECT_TRUE(sink.bytes_.starts_with(
        "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/html\r\n"
        "Content-Length: 89\r\n"))
        << sink.bytes_;
    // AnswerServerError zeroes the range fields, so the granted range leaves no Content-Range
    // behind.
    EXPECT_EQ(sink.bytes_.find("Content-Range"), std::string::npos) << sink.bytes_;
    EXPECT_TRUE(sink.bytes_.ends_with("<h1>Internal Server Error</h1></body></html>"));
    ExpectLines(FileLines(), c.log, c.range);
  }
}

}  // namespace
}  // namespace vokra::files
