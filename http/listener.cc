#include "http/listener.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "core/errors.h"

namespace vokra::http {

namespace {

using SteadyClock = std::chrono::steady_clock;

EIdSocketError SocketError(int code) {
  return EIdSocketError("Socket Error # " + std::to_string(code) + "\r\n" + std::strerror(code));
}

// Bytes from one connection, with a deadline for the request being read.
// The first byte of a request may be awaited for ever (a kept-open connection
// has no idle time-out); from then on the whole request must arrive before the
// deadline.
class ConnectionReader {
 public:
  enum class Result { kOk, kClosed, kTimeout, kTooLong };

  explicit ConnectionReader(int fd) : fd_(fd) {}

  // Waits, without limit, until a byte is there or the connection ends.
  bool WaitForRequest() {
    if (pos_ < buffer_.size()) return true;
    return Fill(std::nullopt);
  }

  // One line without its LF (and CR). Lines longer than `max` give kTooLong.
  Result ReadLine(std::string& line, std::size_t max, SteadyClock::time_point deadline) {
    std::size_t scanned = pos_;
    for (;;) {
      std::size_t lf = buffer_.find('\n', scanned);
      if (lf != std::string::npos) {
        std::size_t end = lf;
        if (end > pos_ && buffer_[end - 1] == '\r') --end;
        if (end - pos_ > max) return Result::kTooLong;
        line.assign(buffer_, pos_, end - pos_);
        pos_ = lf + 1;
        Compact();
        return Result::kOk;
      }
      scanned = buffer_.size();
      if (scanned - pos_ > max + 1) return Result::kTooLong;
      if (!Fill(deadline)) return timed_out_ ? Result::kTimeout : Result::kClosed;
    }
  }

  // Appends exactly `n` bytes to `out`.
  Result ReadExact(std::size_t n, std::string& out, SteadyClock::time_point deadline) {
    while (buffer_.size() - pos_ < n) {
      std::size_t have = buffer_.size() - pos_;
      out.append(buffer_, pos_, have);
      n -= have;
      buffer_.clear();
      pos_ = 0;
      if (!Fill(deadline)) return timed_out_ ? Result::kTimeout : Result::kClosed;
    }
    out.append(buffer_, pos_, n);
    pos_ += n;
    Compact();
    return Result::kOk;
  }

 private:
  void Compact() {
    if (pos_ == buffer_.size()) {
      buffer_.clear();
      pos_ = 0;
    } else if (pos_ > 64 * 1024) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
  }

  bool Fill(std::optional<SteadyClock::time_point> deadline) {
    for (;;) {
      int wait_ms = -1;
      if (deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline -
                                                                          SteadyClock::now());
        if (left.count() <= 0) {
          timed_out_ = true;
          return false;
        }
        wait_ms = static_cast<int>(left.count());
      }
      pollfd p{fd_, POLLIN, 0};
      int ready = ::poll(&p, 1, wait_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (ready == 0) continue;  // the deadline check above ends the wait
      char chunk[16 * 1024];
      ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(got));
      return true;
    }
  }

  int fd_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool timed_out_ = false;
};

// The connection as a place to write responses to.
class SocketSink final : public ResponseSink {
 public:
  explicit SocketSink(int fd) : fd_(fd) {}

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        throw SocketError(errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // A file body leaves through sendfile, without passing through the program.
  void WriteBody(BodySource& body) override {
    std::optional<BodySource::FileSpan> span = body.NativeFile();
    if (!span) {
      ResponseSink::WriteBody(body);
      return;
    }
    off_t offset = static_cast<off_t>(span->offset);
    std::int64_t left = span->length;
    while (left > 0) {
      std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, 1 << 30));
      ssize_t sent = ::sendfile(fd_, span->fd, &offset, want);
      if (sent < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        throw SocketError(errno);
      }
      if (sent == 0) {
        throw EReadError("Le fichier s'est termin\xE9 avant la fin annonc\xE9" "e (" +
                         std::to_string(left) + " octets manquants)");
      }
      body.Skip(sent);
      left -= sent;
    }
  }

 private:
  int fd_;
};

}  // namespace

class HttpListener::Impl {
 public:
  Impl(HttpListener& owner, Handler handler, EventLog& log, ListenerLimits limits)
      : owner_(owner), handler_(std::move(handler)), log_(log), limits_(limits) {}

  ~Impl() { Stop(); }

  bool active() const { return active_; }
  std::uint16_t bound_port() const { return bound_port_; }

  void Start(std::int32_t port) {
    if (active_) return;
    auto fail = [this] {
      acceptors_.clear();
      return EIdCouldNotBindSocket("Could not bind socket. Address and port are already in use.");
    };
    if (port < 0 || port > 65535) throw fail();
    try {
      asio::ip::tcp::acceptor v4(io_);
      v4.open(asio::ip::tcp::v4());
      v4.set_option(asio::socket_base::reuse_address(true));
      v4.bind({asio::ip::address_v4::any(), static_cast<std::uint16_t>(port)});
      v4.listen();
      bound_port_ = v4.local_endpoint().port();
      acceptors_.push_back(std::move(v4));
    } catch (const std::system_error&) {
      throw fail();
    }
    // IPv6 where the system offers it, on the same port.
    asio::ip::tcp::acceptor v6(io_);
    asio::error_code ec;
    v6.open(asio::ip::tcp::v6(), ec);
    if (!ec) {
      try {
        v6.set_option(asio::ip::v6_only(true));
        v6.set_option(asio::socket_base::reuse_address(true));
        v6.bind({asio::ip::address_v6::any(), bound_port_});
        v6.listen();
        acceptors_.push_back(std::move(v6));
      } catch (const std::system_error& e) {
        // A system with IPv6 sockets but no IPv6 address cannot bind it; that
        // is not a busy port.
        if (e.code() != std::errc::address_not_available) throw fail();
      }
    }
    for (auto& a : acceptors_) a.non_blocking(true);
    if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw fail();
    active_ = true;
    accept_thread_ = std::thread([this] { AcceptLoop(); });
  }

  void Stop() {
    if (!active_) return;
    char byte = 1;
    [[maybe_unused]] ssize_t w = ::write(wake_pipe_[1], &byte, 1);
    accept_thread_.join();
    std::list<std::shared_ptr<Connection>> connections;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connections.swap(connections_);
    }
    for (auto& c : connections) c->Shutdown();
    for (auto& c : connections) c->thread.join();
    acceptors_.clear();
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
    active_ = false;
  }

 private:
  struct Connection {
    explicit Connection(asio::ip::tcp::socket s) : socket(std::move(s)) {}

    // Wakes the connection's thread out of any read or write; the thread
    // itself closes the socket.
    void Shutdown() {
      std::lock_guard<std::mutex> lock(mutex);
      if (!closed) ::shutdown(socket.native_handle(), SHUT_RDWR);
    }
    void Close() {
      std::lock_guard<std::mutex> lock(mutex);
      asio::error_code ignored;
      socket.close(ignored);
      closed = true;
    }

    std::mutex mutex;
    asio::ip::tcp::socket socket;  // closed under mutex
    bool closed = false;
    std::atomic<bool> done{false};
    std::thread thread;
  };

  void AcceptLoop() {
    std::vector<pollfd> fds;
    fds.push_back({wake_pipe_[0], POLLIN, 0});
    for (auto& a : acceptors_) fds.push_back({a.native_handle(), POLLIN, 0});
    for (;;) {
      for (auto& p : fds) p.revents = 0;
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents) return;
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents) AcceptFrom(acceptors_[i - 1]);
      }
    }
  }

  void AcceptFrom(asio::ip::tcp::acceptor& acceptor) {
    for (;;) {
      asio::error_code ec;
      asio::ip::tcp::socket socket = acceptor.accept(ec);
      if (ec) return;  // nothing more waiting (or a client that already left)
      std::lock_guard<std::mutex> lock(mutex_);
      ReapFinished();
      if (connections_.size() >= static_cast<std::size_t>(kMaxConnections)) {
        // Both places taken: close at once, no byte sent, nothing logged.
        socket.close(ec);
        continue;
      }
      socket.non_blocking(false, ec);
      socket.set_option(asio::ip::tcp::no_delay(true), ec);
      auto connection = std::make_shared<Connection>(std::move(socket));
      connections_.push_back(connection);
      connection->thread = std::thread([this, connection] {
        Serve(*connection);
        connection->Close();
        connection->done = true;
      });
    }
  }

  // Joins the threads of connections that have ended. Called with mutex_.
  void ReapFinished() {
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->done) {
        (*it)->thread.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // A short answer of the listener's own, after which the connection closes.
  static void SendError(SocketSink& sink, int code) {
    HttpResponse response(sink, /*keep_open=*/false, /*head=*/false);
    response.SetStatus(code);
    response.content_text = "<html><head><title>Error</title></head><body><h1>" +
                            response.status_text + "</h1></body></html>";
    try {
      response.SendNow();
    } catch (const std::exception&) {
      // The client is gone; nothing more to tell it.
    }
  }

  void Serve(Connection& connection) {
    int fd = connection.socket.native_handle();
    ConnectionReader reader(fd);
    SocketSink sink(fd);
    while (reader.WaitForRequest()) {
      auto deadline = SteadyClock::now() + std::chrono::milliseconds(limits_.request_deadline_ms);
      HttpRequest request;
      int error = 0;
      if (!ReadRequest(reader, sink, request, deadline, error)) {
        if (error) SendError(sink, error);
        return;
      }
      if (!Answer(sink, request)) return;
    }
  }

  // Reads one request. On false, `error` holds the status to answer with, or
  // 0 when the connection just closes.
  bool ReadRequest(ConnectionReader& reader, SocketSink& sink, HttpRequest& request,
                   SteadyClock::time_point deadline, int& error) {
    using Result = ConnectionReader::Result;
    std::string line;
    Result r;
    // Blank lines before a request line are tolerated.
    do {
      r = reader.ReadLine(line, limits_.max_line, deadline);
    } while (r == Result::kOk && line.empty());
    if (r == Result::kTooLong) error = 414;
    if (r != Result::kOk) return false;
    if (!SplitRequestLine(line, request.method, request.target, request.version)) return false;

    std::size_t count = 0;
    for (;;) {
      r = reader.ReadLine(line, limits_.max_line, deadline);
      if (r == Result::kTooLong) error = 431;
      if (r != Result::kOk) return false;
      if (line.empty()) break;
      if (++count > limits_.max_header_lines) {
        error = 431;
        return false;
      }
      if ((line[0] == ' ' || line[0] == '\t')) {
        // A continuation line joins the header before it with one blank.
        if (!request.headers.empty()) {
          std::string_view more = TrimControls(line);
          HeaderLine& last = request.headers.back();
          if (!more.empty()) last.value.append(last.value.empty() ? "" : " ").append(more);
        }
        continue;
      }
      std::size_t colon = line.find(':');
      HeaderLine header;
      if (colon == std::string::npos) {
        header.name = line;
      } else {
        header.name = line.substr(0, colon);
        header.value = TrimControls(std::string_view(line).substr(colon + 1));
      }
      request.headers.push_back(std::move(header));
    }

    if (!ReadBody(reader, sink, request, deadline, error)) return false;
    DocumentPathOf(request.target, request.document, request.query);
    request.form_fields =
        FormFieldsOf(request.Header("Content-Type"), request.body, request.query);
    return true;
  }

  bool ReadBody(ConnectionReader& reader, SocketSink& sink, HttpRequest& request,
                SteadyClock::time_point deadline, int& error) {
    using Result = ConnectionReader::Result;
    std::string coding = request.Header("Transfer-Encoding");
    std::string length_text = request.Header("Content-Length");
    bool chunked = false;
    std::int64_t length = 0;
    if (!coding.empty()) {
      // Only a chunked body can be framed without a length.
      std::string_view last = coding;
      if (std::size_t comma = last.rfind(','); comma != std::string_view::npos) {
        last = last.substr(comma + 1);
      }
      if (!EqualsIgnoreCase(TrimControls(last), "chunked")) {
        error = 411;
        return false;
      }
      chunked = true;
    } else if (!length_text.empty()) {
      if (length_text.size() > 18 ||
          length_text.find_first_not_of("0123456789") != std::string::npos) {
        error = 400;
        return false;
      }
      length = std::stoll(length_text);
      if (length > static_cast<std::int64_t>(limits_.max_body)) {
        error = 413;
        return false;
      }
    }
    if ((chunked || length > 0) && EqualsIgnoreCase(request.Header("Expect"), "100-continue")) {
      try {
        sink.Write("HTTP/1.1 100 Continue\r\n\r\n");
      } catch (const std::exception&) {
        return false;
      }
    }
    if (!chunked) {
      return reader.ReadExact(static_cast<std::size_t>(length), request.body, deadline) ==
             Result::kOk;
    }
    std::string line;
    for (;;) {
      if (reader.ReadLine(line, limits_.max_line, deadline) != Result::kOk) {
        error = 400;
        return false;
      }
      std::string_view size_text = TrimControls(line.substr(0, line.find(';')));
      std::size_t size = 0;
      if (size_text.empty() || size_text.size() > 8 ||
          size_text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
        error = 400;
        return false;
      }
      size = std::stoul(std::string(size_text), nullptr, 16);
      if (size == 0) break;
      if (request.body.size() + size > limits_.max_body) {
        error = 413;
        return false;
      }
      if (reader.ReadExact(size, request.body, deadline) != Result::kOk ||
          reader.ReadLine(line, limits_.max_line, deadline) != Result::kOk || !line.empty()) {
        error = 400;
        return false;
      }
    }
    // Trailer fields are read and dropped.
    for (std::size_t count = 0;; ++count) {
      Result r = reader.ReadLine(line, limits_.max_line, deadline);
      if (r != Result::kOk || count > limits_.max_header_lines) {
        error = r == Result::kClosed ? 0 : 431;
        return false;
      }
      if (line.empty()) return true;
    }
  }

  // Answers one request; false when the connection must close.
  bool Answer(SocketSink& sink, HttpRequest& request) {
    bool keep_open = owner_.keep_alive_.load() &&
                     EqualsIgnoreCase(request.Header("Connection"), "Keep-alive");
    bool head = request.method == "HEAD";
    HttpResponse response(sink, keep_open, head);
    if (head || request.method == "GET" || request.method == "POST") {
      try {
        handler_(request, response);
      } catch (const std::exception& e) {
        if (response.HeadersSent()) return false;
        response.body.reset();
        response.SetStatus(500);
        response.content_text = e.what();
      }
    }
    try {
      response.SendNow();
    } catch (const EIdSocketError&) {
      return false;  // the client went away
    } catch (const std::exception& e) {
      // The body could not be read to its end: the client must not wait for
      // the bytes that are missing.
      log_.Append(std::string(ClassNameOf(e)) + " - Web Server Error : " + e.what());
      return false;
    }
    return response.KeepOpen();
  }

  HttpListener& owner_;
  Handler handler_;
  EventLog& log_;
  ListenerLimits limits_;

  asio::io_context io_;
  std::vector<asio::ip::tcp::acceptor> acceptors_;
  int wake_pipe_[2] = {-1, -1};
  std::thread accept_thread_;
  bool active_ = false;
  std::uint16_t bound_port_ = 0;

  std::mutex mutex_;
  std::list<std::shared_ptr<Connection>> connections_;  // guarded by mutex_
};

HttpListener::HttpListener(Handler on_command_get, EventLog& log, ListenerLimits limits)
    : impl_(std::make_unique<Impl>(*this, std::move(on_command_get), log, limits)) {}

HttpListener::~HttpListener() { impl_->Stop(); }

void HttpListener::SetActive(bool active) {
  if (active) {
    impl_->Start(default_port_);
  } else {
    impl_->Stop();
  }
}

bool HttpListener::Active() const { return impl_->active(); }

std::uint16_t HttpListener::BoundPort() const { return impl_->bound_port(); }

}  // namespace vokra::http
