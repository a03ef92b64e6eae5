// vokra_range_client: the load side of the file benchmark. It speaks just
// enough HTTP/1.1 to time a file server on loopback, the same way for every
// server it is pointed at.
//
//   vokra_range_client --port P --path /film.mp4 --whole [--range bytes=0-]
//       one request on one connection; prints bytes, seconds and MiB/s
//   vokra_range_client --port P --path /film.mp4 --random N --span 65536 \
//       --file-size S --connections 2
//       N requests for random spans, spread over kept-open connections;
//       prints requests/s and MiB/s
//
// Every request says "Connection: keep-alive"; a connection that the server
// closes is opened again. Each answer's status and Content-Length are
// checked, and a failed check ends the run with status 1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
  int port = 0;
  std::string path;
  bool whole = false;
  std::string range;
  long requests = 0;
  std::int64_t span = 65536;
  std::int64_t file_size = 0;
  int connections = 2;
};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "vokra_range_client: %s\n", why.c_str());
  std::exit(1);
}

class Connection {
 public:
  explicit Connection(int port) : port_(port), buffer_(1 << 20) {}
  ~Connection() { Close(); }

  // Sends `request` and reads one answer; returns the body length received.
  // `expect_status` and `expect_length` (-1: any) are checked.
  std::int64_t Exchange(const std::string& request, int expect_status,
                        std::int64_t expect_length) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0) Open();
      if (!SendAll(request)) {
        Close();
        continue;
      }
      std::int64_t got = ReadAnswer(expect_status, expect_length);
      if (got >= 0) return got;
      Close();  // closed before any answer: the server did not keep it
    }
    Fail("no answer");
  }

 private:
  void Open() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      Fail("connect: " + std::string(std::strerror(errno)));
    }
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    start_ = end_ = 0;
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool SendAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool Fill() {
    if (start_ == end_) start_ = end_ = 0;
    if (end_ == buffer_.size()) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    ssize_t n = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
    if (n <= 0) return false;
    end_ += static_cast<std::size_t>(n);
    return true;
  }

  // -1 when the connection closed before a header block arrived.
  std::int64_t ReadAnswer(int expect_status, std::int64_t expect_length) {
    std::string head;
    for (;;) {
      std::string_view data(buffer_.data() + start_, end_ - start_);
      std::size_t at = data.find("\r\n\r\n");
      if (at != std::string_view::npos) {
        head.assign(data.substr(0, at + 4));
        start_ += at + 4;
        break;
      }
      if (!Fill()) return -1;
    }
    int status = std::atoi(head.c_str() + 9);
    if (status != expect_status) Fail("status " + std::to_string(status) + ":\n" + head);
    std::size_t at = head.find("\r\nContent-Length: ");
    if (at == std::string::npos) Fail("no Content-Length:\n" + head);
    std::int64_t length = std::atoll(head.c_str() + at + 18);
    if (expect_length >= 0 && length != expect_length) Fail("length:\n" + head);
    std::int64_t left = length;
    while (left > 0) {
      if (start_ == end_ && !Fill()) Fail("body cut short");
      std::int64_t take = std::min<std::int64_t>(left, end_ - start_);
      start_ += static_cast<std::size_t>(take);
      left -= take;
    }
    bool closing = head.find("\r\nConnection: close\r\n") != std::string::npos;
    if (closing) Close();
    return length;
  }

  int port_;
  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t start_ = 0, end_ = 0;
};

std::string Request(const Options& o, const std::string& range) {
  std::string r = "GET " + o.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n";
  if (!range.empty()) r += "Range: " + range + "\r\n";
  return r + "\r\n";
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) Fail("missing value after " + a);
      return argv[++i];
    };
    if (a == "--port") o.port = std::atoi(next().c_str());
    else if (a == "--path") o.path = next();
    else if (a == "--whole") o.whole = true;
    else if (a == "--range") o.range = next();
    else if (a == "--random") o.requests = std::atol(next().c_str());
    else if (a == "--span") o.span = std::atoll(next().c_str());
    else if (a == "--file-size") o.file_size = std::atoll(next().c_str());
    else if (a == "--connections") o.connections = std::atoi(next().c_str());
    else Fail("unknown option " + a);
  }
  if (o.port <= 0 || o.path.empty()) Fail("--port and --path are needed");

  if (o.whole) {
    Connection c(o.port);
    auto start = std::chrono::steady_clock::now();
    std::int64_t bytes = c.Exchange(Request(o, o.range), o.range.empty() ? 200 : 206, -1);
    double s = Seconds(start);
    std::printf("bytes=%lld seconds=%.4f MiB/s=%.1f\n", static_cast<long long>(bytes), s,
                bytes / s / (1 << 20));
    return 0;
  }

  if (o.requests <= 0 || o.file_size < o.span) Fail("--random needs --file-size >= --span");
  std::atomic<long> next_request{0};
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < o.connections; ++t) {
    threads.emplace_back([&o, &next_request, t] {
      std::mt19937_64 random(1234 + t);
      std::uniform_int_distribution<std::int64_t> first(0, o.file_size - o.span);
      Connection c(o.port);
      while (next_request.fetch_add(1) < o.requests) {
        std::int64_t a = first(random);
        c.Exchange(Request(o, "bytes=" + std::to_string(a) + "-" + std::to_string(a + o.span - 1)),
                   206, o.span);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  double s = Seconds(start);
  std::printf("requests=%ld seconds=%.4f requests/s=%.0f MiB/s=%.1f\n", o.requests, s,
              o.requests / s, o.requests * static_cast<double>(o.span) / s / (1 << 20));
  return 0;
}
