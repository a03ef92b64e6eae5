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
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/errors.h"

namespace vokra::http {

namespace {

EIdSocketError SocketError(int code) {
  return EIdSocketError("Socket Error # " + std::to_string(code) + "\r\n" + std::strerror(code));
}

// The bytes of one connection. poll() gives the deadline; a stop of the
// listener shuts the socket down, which ends any wait here.
class SocketReader final : public ByteReader {
 public:
  explicit SocketReader(int fd) : fd_(fd) {}

 protected:
  bool Fill(std::optional<SteadyClock::time_point> deadline) override {
    char chunk[16 * 1024];
    for (;;) {
      // Without a deadline a plain blocking read waits (a stop shuts the
      // socket down, which ends it). With one, bytes that are already there
      // are taken without waiting, and poll() only runs when there is
      // something to wait for.
      ssize_t got = ::recv(fd_, chunk, sizeof chunk, deadline ? MSG_DONTWAIT : 0);
      if (got > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
      }
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
      int wait_ms = -1;
      if (deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline -
                                                                          SteadyClock::now());
        if (left.count() <= 0) {
          timed_out_ = true;
          return false;
        }
        wait_ms = static_cast<int>(left.count()) + 1;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, wait_ms) < 0 && errno != EINTR) return false;
    }
  }

 private:
  int fd_;
};

// The connection as a place to write responses to.
class SocketSink final : public ResponseSink {
 public:
  explicit SocketSink(int fd) : fd_(fd) {}

  void Write(std::string_view bytes) override { Send(bytes, 0); }
  void WriteHead(std::string_view bytes) override { Send(bytes, MSG_MORE); }

  void Send(std::string_view bytes, int flags) {
    while (!bytes.empty()) {
      ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | flags);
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
    // No connection is handed over any more: wake every connection thread
    // out of its reads and writes, then wait for all of them.
    for (auto& worker : workers_) {
      std::lock_guard<std::mutex> lock(worker->mutex);
      worker->quit = true;
      if (worker->connection) worker->connection->Shutdown();
      worker->wake.notify_one();
    }
    for (auto& worker : workers_) worker->thread.join();
    workers_.clear();
    acceptors_.clear();
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
    active_ = false;
  }

 private:
  struct Connection {
    explicit Connection(asio::ip::tcp::socket s) : socket(std::move(s)) {}

    // Wakes the serving thread out of any read or write; that thread itself
    // closes the socket.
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
  };

  // A connection thread. It serves one connection at a time from acceptance
  // to close, then waits for the next one, so a new connection does not pay
  // for creating a thread. There are at most kMaxConnections of them.
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<Connection> connection;  // guarded by mutex; set while busy
    bool quit = false;                        // guarded by mutex
    // Holds a place from the hand-over until the connection is closed.
    std::atomic<bool> busy{false};
    std::thread thread;
  };

  void WorkerLoop(Worker& worker) {
    for (;;) {
      std::shared_ptr<Connection> connection;
      {
        std::unique_lock<std::mutex> lock(worker.mutex);
        worker.wake.wait(lock, [&] { return worker.quit || worker.connection; });
        if (!worker.connection) return;
        connection = worker.connection;
        // A stop that came with the hand-over still ends this connection.
        if (worker.quit) connection->Shutdown();
      }
      Serve(*connection);
      {
        std::lock_guard<std::mutex> lock(worker.mutex);
        worker.connection.reset();
      }
      // The place is free before the client can see the close, so a client
      // that reconnects at once is not taken for a third connection.
      worker.busy = false;
      connection->Close();
    }
  }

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
      Worker* idle = nullptr;
      for (auto& worker : workers_) {
        if (!worker->busy) idle = worker.get();
      }
      if (!idle && workers_.size() >= static_cast<std::size_t>(kMaxConnections)) {
        // Both places taken: close at once, no byte sent, nothing logged.
        socket.close(ec);
        continue;
      }
      if (!idle) {
        workers_.push_back(std::make_unique<Worker>());
        idle = workers_.back().get();
        idle->thread = std::thread([this, idle] { WorkerLoop(*idle); });
      }
      socket.non_blocking(false, ec);
      socket.set_option(asio::ip::tcp::no_delay(true), ec);
      idle->busy = true;
      std::lock_guard<std::mutex> lock(idle->mutex);
      idle->connection = std::make_shared<Connection>(std::move(socket));
      idle->wake.notify_one();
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
    SocketReader reader(fd);
    SocketSink sink(fd);
    auto send_continue = [&sink] {
      try {
        sink.Write("HTTP/1.1 100 Continue\r\n\r\n");
      } catch (const std::exception&) {
        // The client is gone; reading its body will tell.
      }
    };
    while (reader.WaitForRequest()) {
      auto deadline = SteadyClock::now() + std::chrono::milliseconds(limits_.request_deadline_ms);
      HttpRequest request;
      int error = 0;
      if (!ReadRequest(reader, limits_, deadline, request, error, send_continue)) {
        if (error) SendError(sink, error);
        return;
      }
      if (!Answer(sink, request)) return;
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

  // Created and read by the accept thread only; Stop touches them after
  // that thread has ended.
  std::vector<std::unique_ptr<Worker>> workers_;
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
