// The HTTP exchange: the request fields the program reads and the response
// fields it writes, with the response's wire form.
//
// The codec works on bytes only. A request is parsed from its text; a
// response writes itself to a ResponseSink, which is the connection in the
// listener and a string in tests. Text is single-byte everywhere: no
// character-set conversion is made.
//
// A request and its response belong to the one connection thread that
// serves them; nothing here is shared between threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vokra::http {

// ---------------------------------------------------------------- request

struct HeaderLine {
  std::string name;
  std::string value;  // trimmed, continuation lines joined with one blank
};

struct HttpRequest {
  std::string method;   // first word of the request line, upper-cased
  std::string target;   // the raw request target, blanks included
  std::string version;  // what followed the last blank of the request line
  std::string document;  // decoded document path (see DocumentPathOf)
  std::string query;     // raw text after the first "?" of the target
  std::vector<HeaderLine> headers;  // in arrival order
  std::string body;                 // decoded body bytes
  // Form field entries, in order, each the decoded text "name=value" (or text
  // without "="). See FormFieldsOf.
  std::vector<std::string> form_fields;

  // The first header whose name equals `name` without regard to case; empty
  // when there is none.
  std::string Header(std::string_view name) const;
  std::string UserAgent() const { return Header("User-Agent"); }
};

// Splits a request line: at its last blank into the rest and the version,
// then the rest at its first blank into method and target. Returns false for
// a line without any blank.
bool SplitRequestLine(std::string_view line, std::string& method, std::string& target,
                      std::string& version);

// The document path and query of a request target.
void DocumentPathOf(std::string_view target, std::string& document, std::string& query);

// Replaces "%" + two hexadecimal digits by the byte; a "%" whose following
// characters (two at most) are not hexadecimal is dropped with them.
std::string PercentDecode(std::string_view text);

// The form field entries of a request: from the body and the query when the
// content type is exactly application/x-www-form-urlencoded, else the query.
std::vector<std::string> FormFieldsOf(std::string_view content_type, std::string_view body,
                                      std::string_view query);

// Trims characters of code 32 or less from both ends.
std::string_view TrimControls(std::string_view text);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// --------------------------------------------------------------- response

// A body stream handed to a response. It belongs to the response, which
// releases it after sending it (closing a file, for instance).
class BodySource {
 public:
  virtual ~BodySource() = default;
  // The number of bytes the body will deliver.
  virtual std::int64_t Size() const = 0;
  // Copies up to `n` of the next bytes into `buffer` and returns how many;
  // 0 only at the end. Throws (an EReadError, for instance) when the bytes
  // announced by Size() cannot be read.
  virtual std::size_t Read(char* buffer, std::size_t n) = 0;

  // A body that is a span of an open file can be sent by the system without
  // copying it through the program. The descriptor stays owned by the body.
  struct FileSpan {
    int fd;
    std::int64_t offset;  // of the first byte still to send
    std::int64_t length;  // bytes still to send
  };
  virtual std::optional<FileSpan> NativeFile() const { return std::nullopt; }
  // After a zero-copy send of `n` bytes, moves the body on by that much.
  virtual void Skip(std::int64_t /*n*/) {}
};

// A body held in memory.
class MemoryBody final : public BodySource {
 public:
  explicit MemoryBody(std::string bytes) : bytes_(std::move(bytes)) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::size_t Read(char* buffer, std::size_t n) override;

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

// Where a response's bytes go.
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  // Writes all the bytes or throws EIdSocketError.
  virtual void Write(std::string_view bytes) = 0;
  // Writes a response head that a body stream follows at once; a connection
  // can hold it back to leave in one segment with the first body bytes.
  virtual void WriteHead(std::string_view bytes) { Write(bytes); }
  // Writes the whole body; throws what the body or the connection throws.
  // The default copies it through a buffer.
  virtual void WriteBody(BodySource& body);
};

using Clock = std::chrono::system_clock;
using Timestamp = std::chrono::time_point<Clock, std::chrono::seconds>;

// "Tue, 15 Dec 2026 21:22:27 GMT": the value is written as given, with no
// time-zone conversion.
std::string FormatHttpDate(Timestamp t);

// The standard text of a status code ("OK", "Not Found", ...).
std::string_view StandardStatusText(int code);

class HttpResponse {
 public:
  // `sink` receives the bytes when the response is sent. `head` marks the
  // answer to a HEAD request, which is sent without its body.
  HttpResponse(ResponseSink& sink, bool keep_open, bool head);
  HttpResponse(const HttpResponse&) = delete;
  HttpResponse& operator=(const HttpResponse&) = delete;

  // Sets the code and its standard text; 404 also marks the response to close
  // its connection.
  void SetStatus(int code);

  int status_code = 200;
  std::string status_text = "OK";
  std::string content_text;
  std::unique_ptr<BodySource> body;
  std::string content_type = "text/html";
  std::int64_t content_length = -1;  // unset
  std::int64_t content_range_start = 0;
  std::int64_t content_range_end = 0;
  std::int64_t content_range_instance_length = 0;
  std::string connection;  // "keep-alive" or "close", by the keep-alive rule
  std::string pragma;
  std::string cache_control;
  std::optional<Timestamp> date;
  std::optional<Timestamp> last_modified;
  std::string accept_ranges;
  std::string server_software;

  // Whether the connection stays open after this response. The keep-alive
  // rule decides it before the dispatcher runs; writing `connection` later
  // changes the header text only.
  bool KeepOpen() const { return keep_open_; }
  void MarkToClose() { keep_open_ = false; }

  bool HeadersSent() const { return headers_sent_; }
  bool IsHead() const { return head_; }

  // The status line and header lines, with the empty line that ends them.
  // Applies the content-length rule to `content_length` first.
  std::string WireHeaders();

  // "Send the response at once": writes the status line and the headers if
  // they are not written yet, then the body (content text, else the body
  // stream), then empties the content text and releases the body stream so
  // that nothing is sent twice.
  void SendNow();

 private:
  ResponseSink& sink_;
  bool keep_open_;
  bool head_;
  bool headers_sent_ = false;
};

}  // namespace vokra::http
