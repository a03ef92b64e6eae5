// vokra_typing_bench: the typing side of the benchmark (run.sh beside this
// file). Types into whatever X window is under the pointer on $DISPLAY.
//
//   vokra_typing_bench type FILE          types FILE's bytes with keystroke
//                                         delivery; prints the seconds taken
//   vokra_typing_bench text BYTES FILE    writes a Windows-1252 text of that
//                                         many bytes: ASCII and Latin-1 words,
//                                         line breaks (LF) between lines
//   vokra_typing_bench post FILE COUNT    serves on a loopback port with the
//                                         X11 platform as typer and posts FILE
//                                         as the phone does, COUNT times;
//                                         prints the time from each POST to
//                                         its answer
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/event_log.h"
#include "http/dispatcher.h"
#include "http/listener.h"
#include "typing/delivery.h"
#include "typing/x11_platform.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Sentences as a French or German user would dictate them, with the
// accented letters that a US keyboard map lacks.
int WriteText(std::size_t size, const char* path) {
  // clang-format off
  const char* const kWords[] = {
      "Le", "caf\xE9", "est", "tr\xE8s", "bon,", "mais", "l'\xE9t\xE9", "\xE0", "No\xEBl",
      "fa\xE7on", "for\xEAt", "o\xF9", "\xEEle", "h\xF4tel", "Stra\xDF" "e", "f\xFCr",
      "M\xFCller", "\xC4pfel", "sch\xF6n!", "The", "quick", "brown", "fox", "jumps", "over",
      "the", "lazy", "dog.", "(42)", "x=1;", "\xC9\xC8\xC0", "\xE7" "a", "va?", "Na\xEFve",
      "se\xF1or", "d\xE9j\xE0", "vu", "-", "OK"};
  // clang-format on
  std::string text;
  std::size_t word = 0, line_length = 0;
  while (text.size() < size) {
    std::string next = kWords[word++ % std::size(kWords)];
    if (line_length + next.size() > 70) {
      text += '\n';
      line_length = 0;
    } else if (line_length > 0) {
      text += ' ';
      ++line_length;
    }
    text += next;
    line_length += next.size();
  }
  text.resize(size);
  if (text.back() == ' ' || text.back() == '\n') text.back() = '.';
  std::ofstream(path, std::ios::binary) << text;
  return 0;
}

int Type(const std::string& text) {
  vokra::typing::X11TypingPlatform platform;
  const auto start = Clock::now();
  vokra::typing::PostTextToWindowUnderCursor(platform, text);
  platform.CursorPos();  // a round trip: the server has taken every key by now
  const double seconds = Seconds(Clock::now() - start);
  std::printf("typed %zu bytes in %.3f s (%.1f us per byte), %d keyboard map changes\n",
              text.size(), seconds, seconds * 1e6 / static_cast<double>(text.size()),
              platform.MapChanges());
  return 0;
}

// The form body the phone's browser sends for this text.
std::string FormBody(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string body = "typedtext=";
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      body += static_cast<char>(c);
    } else if (c == ' ') {
      body += '+';
    } else {
      body += '%';
      body += kHex[c >> 4];
      body += kHex[c & 15];
    }
  }
  return body + "&ACTION=%3E%3E+Type+this+text+on+my+PC+%3C%3C";
}

std::string Exchange(std::uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot connect");
  }
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buffer[8192];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  ::close(fd);
  return answer;
}

int Post(const std::string& text, int count) {
  vokra::EventLog log;
  vokra::typing::X11TypingPlatform platform;
  vokra::http::DispatchContext context;
  context.log = &log;
  context.typer = &platform;
  vokra::http::HttpListener listener(
      [&context](vokra::http::HttpRequest& q, vokra::http::HttpResponse& r) {
        vokra::http::IdHTTPServer1CommandGet(context, q, r);
      },
      log);
  context.keep_alive = &listener.KeepAlive();
  listener.SetDefaultPort(0);
  listener.SetActive(true);

  const std::string body = FormBody(text);
  const std::string request =
      "POST /type HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: vokra-typing-bench\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    const std::string answer = Exchange(listener.BoundPort(), request);
    times.push_back(Seconds(Clock::now() - start) * 1e3);
    if (answer.rfind("HTTP/1.1 200 OK\r\n", 0) != 0) {
      std::fprintf(stderr, "unexpected answer: %.80s\n", answer.c_str());
      return 1;
    }
  }
  listener.SetActive(false);
  std::sort(times.begin(), times.end());
  std::printf(
      "POST of %zu bytes of text to its answer, %d times: median %.2f ms, min %.2f ms, "
      "max %.2f ms\n",
      text.size(), count, times[times.size() / 2], times.front(), times.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string(argv[1]) == "type") return Type(ReadFile(argv[2]));
    if (argc == 4 && std::string(argv[1]) == "text") {
      return WriteText(static_cast<std::size_t>(std::atol(argv[2])), argv[3]);
    }
    if (argc == 4 && std::string(argv[1]) == "post") {
      return Post(ReadFile(argv[2]), std::atoi(argv[3]));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: %s type FILE | text BYTES FILE | post FILE COUNT\n", argv[0]);
  return 2;
}
