// A small blocking loopback client for tests: raw bytes in, raw bytes out,
// so that malformed requests and exact responses can be checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vokra::http {

class TestClient {
 public:
  // Connects to 127.0.0.1:port; throws std::runtime_error on failure.
  explicit TestClient(std::uint16_t port);
  ~TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  void Send(std::string_view bytes);
  // Everything until the server closes the connection (or the time runs out).
  std::string ReadUntilClose(int timeout_ms = 10'000);
  // One response: the header block and, when it has a Content-Length, that
  // many body bytes (none for `head`). Empty when the connection closed first.
  std::string ReadResponse(bool head = false, int timeout_ms = 10'000);
  // True when the server closed the connection within the time.
  bool ClosedByServer(int timeout_ms = 10'000);
  void Close();

 private:
  // Reads more bytes into buffer_; false on close, error or time-out.
  bool Fill(int timeout_ms);

  int fd_ = -1;
  std::string buffer_;
};

// Sends one request on a fresh connection and returns all that comes back
// until the server closes it.
std::string Exchange(std::uint16_t port, std::string_view request);

}  // namespace vokra::http
