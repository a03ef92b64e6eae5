// Reading one HTTP request from a connection's bytes: the request line, the
// header lines with their continuations, and a body framed by Content-Length
// or by chunks, within the listener's limits.
//
// The reader works on any byte source (a socket in the listener, a string in
// tests and in the fuzzer), so the request rules can be checked without a
// network. One reader belongs to one connection thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "http/exchange.h"

namespace vokra::http {

// Limits on what a client may send. A request that breaks one is answered
// with an error status and its connection is closed.
struct ListenerLimits {
  std::size_t max_line = 8 * 1024;         // request line or header line: 414 / 431
  std::size_t max_header_lines = 100;      // 431
  std::size_t max_body = 16 * 1024 * 1024;  // 413
  int request_deadline_ms = 30'000;        // from a request's first byte to its end
};

using SteadyClock = std::chrono::steady_clock;

// Buffered bytes of one connection.
class ByteReader {
 public:
  enum class Result { kOk, kClosed, kTimeout, kTooLong };

  virtual ~ByteReader() = default;

  // Waits, without limit, until a byte is there; false when the source ends.
  bool WaitForRequest();
  // One line without its LF (and a CR before it). A line longer than `max`
  // gives kTooLong.
  Result ReadLine(std::string& line, std::size_t max, SteadyClock::time_point deadline);
  // Appends exactly `n` bytes to `out`.
  Result ReadExact(std::size_t n, std::string& out, SteadyClock::time_point deadline);

 protected:
  // Appends at least one byte to buffer_; false when the source has ended, or
  // (setting timed_out_) when the deadline passed first.
  virtual bool Fill(std::optional<SteadyClock::time_point> deadline) = 0;

  std::string buffer_;
  bool timed_out_ = false;

 private:
  Result Failed() const { return timed_out_ ? Result::kTimeout : Result::kClosed; }
  void Compact();

  std::size_t pos_ = 0;
};

// Bytes from a string, handed out a few at a time as a network would.
class StringReader final : public ByteReader {
 public:
  explicit StringReader(std::string bytes, std::size_t piece = 7)
      : bytes_(std::move(bytes)), piece_(piece) {}

 protected:
  bool Fill(std::optional<SteadyClock::time_point> deadline) override;

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t offset_ = 0;
};

// Reads one request into `request`, deriving its document path, query and
// form fields. On false, `error` is the status to answer before closing, or 0
// when the connection just closes (it ended, the request line has no blank,
// the request was not complete in time). `send_continue` is called when the
// client waits for "100 Continue" before sending its body.
bool ReadRequest(ByteReader& reader, const ListenerLimits& limits,
                 SteadyClock::time_point deadline, HttpRequest& request, int& error,
                 const std::function<void()>& send_continue);

}  // namespace vokra::http
