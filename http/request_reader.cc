/*
 * Reads one HTTP request from a buffered byte source. ByteReader keeps the received bytes in
 * buffer_ and a read position pos_. ReadLine and ReadExact take bytes from there and call the
 * subclass's Fill for more until the deadline; StringReader supplies a string in fixed pieces.
 * ReadRequest skips blank lines, splits the request line, collects headers, then reads a body
 * framed by chunks or Content-Length, and finally derives the document path, query and form
 * fields. A broken limit is reported as an HTTP status in `error`; an ended or timed-out source
 * leaves it 0. Unread bytes stay buffered for the connection's next request.
 */
#include "http/request_reader.h"

#include <algorithm>

namespace vokra::http {

// No deadline is passed, so an idle connection may wait forever. When a pipelined request's bytes
// are already buffered, it returns true without reading.
bool ByteReader::WaitForRequest() {
  if (pos_ < buffer_.size()) return true;
  return Fill(std::nullopt);
}

// When everything is consumed the buffer is reset. Otherwise consumed bytes are erased only once
// more than 64 KiB lie behind pos_, so not every line costs a copy of the rest.
void ByteReader::Compact() {
  if (pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  } else if (pos_ > 64 * 1024) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
}

ByteReader::Result ByteReader::ReadLine(std::string& line, std::size_t max,
                                        SteadyClock::time_point deadline) {
  // The LF search resumes where the last pass ended, so each buffered byte is scanned once even
  // across many Fills.
  std::size_t scanned = pos_;
  for (;;) {
    std::size_t lf = buffer_.find('\n', scanned);
    if (lf != std::string::npos) {
      std::size_t end = lf;
      // The CR is dropped only when it lies inside the line (end > pos_). A bare "\n" therefore
      // gives an empty line, and LF-only line ends are accepted.
      if (end > pos_ && buffer_[end - 1] == '\r') --end;
      // The length check leaves out the line end. With max 8192, a line of 8192 bytes plus CRLF
      // passes; one of 8193 bytes gives kTooLong.
      if (end - pos_ > max) return Result::kTooLong;
      line.assign(buffer_, pos_, end - pos_);
      pos_ = lf + 1;
      Compact();
      return Result::kOk;
    }
    scanned = buffer_.size();
    // Before an LF arrives, at most max+1 bytes may wait: the line plus its CR. With max 8192,
    // 8194 unterminated bytes give kTooLong without waiting for the rest.
    if (scanned - pos_ > max + 1) return Result::kTooLong;
    if (!Fill(deadline)) return Failed();
  }
}

ByteReader::Result ByteReader::ReadExact(std::size_t n, std::string& out,
                                         SteadyClock::time_point deadline) {
  // Each pass moves all buffered bytes to `out`, empties the buffer and fills again, while `n`
  // counts the bytes still missing. On failure, `out` keeps what was already read.
  while (buffer_.size() - pos_ < n) {
    std::size_t have = buffer_.size() - pos_;
    out.append(buffer_, pos_, have);
    n -= have;
    buffer_.clear();
    pos_ = 0;
    if (!Fill(deadline)) return Failed();
  }
  out.append(buffer_, pos_, n);
  pos_ += n;
  Compact();
  return Result::kOk;
}

// Each call hands out at most piece_ bytes and ignores the deadline, so it never times out. With
// piece 7 and 20 bytes, the calls give 7, 7 and 6 bytes, then false.
bool StringReader::Fill(std::optional<SteadyClock::time_point>) {
  if (offset_ >= bytes_.size()) return false;
  std::size_t n = std::min(piece_, bytes_.size() - offset_);
  buffer_.append(bytes_, offset_, n);
  offset_ += n;
  return true;
}

namespace {

using Result = ByteReader::Result;

// Only a line that is too long sets 431 here; a closed or timed-out source leaves error at 0.
// Continuation lines also count towards max_header_lines, so with the default the 101st non-empty
// line fails.
bool ReadHeaders(ByteReader& reader, const ListenerLimits& limits,
                 SteadyClock::time_point deadline, HttpRequest& request, int& error) {
  std::string line;
  for (std::size_t count = 0;;) {
    Result r = reader.ReadLine(line, limits.max_line, deadline);
    if (r == Result::kTooLong) error = 431;
    if (r != Result::kOk) return false;
    if (line.empty()) return true;
    if (++count > limits.max_header_lines) {
      error = 431;
      return false;
    }
    // A continuation is dropped when it comes before any header or is empty after trimming.
    if (line[0] == ' ' || line[0] == '\t') {
      // A continuation line joins the header before it with one blank.
      std::string_view more = TrimControls(line);
      if (!request.headers.empty() && !more.empty()) {
        std::string& value = request.headers.back().value;
        if (!value.empty()) value.push_back(' ');
        value.append(more);
      }
      continue;
    }
    // A line without a colon is kept with the whole line as its name (substr up to npos) and an
    // empty value.
    std::size_t colon = line.find(':');
    HeaderLine header;
    header.name = line.substr(0, colon);
    if (colon != std::string::npos) {
      header.value = TrimControls(std::string_view(line).substr(colon + 1));
    }
    request.headers.push_back(std::move(header));
  }
}

// Empty text is rejected, so an empty chunk-size line fails the hex check.
bool IsAll(std::string_view text, std::string_view allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

bool ReadChunkedBody(ByteReader& reader, const ListenerLimits& limits,
                     SteadyClock::time_point deadline, HttpRequest& request, int& error) {
  std::string line;
  for (;;) {
    Result r = reader.ReadLine(line, limits.max_line, deadline);
    if (r != Result::kOk) {
      error = r == Result::kTooLong ? 400 : 0;
      return false;
    }
    // A chunk extension after ';' is ignored, so "4;ext=1" gives 4. At most 8 hex digits keep the
    // value within 32 bits, so stoul cannot overflow.
    std::string_view size_text = TrimControls(std::string_view(line).substr(0, line.find(';')));
    if (size_text.size() > 8 || !IsAll(size_text, "0123456789abcdefABCDEF")) {
      error = 400;
      return false;
    }
    std::size_t size = std::stoul(std::string(size_text), nullptr, 16);
    if (size == 0) break;
    // The check comes before reading, so the body never grows past max_body.
    if (request.body.size() + size > limits.max_body) {
      error = 413;
      return false;
    }
    if (reader.ReadExact(size, request.body, deadline) != Result::kOk) return false;
    r = reader.ReadLine(line, limits.max_line, deadline);
    if (r != Result::kOk || !line.empty()) {
      // Right after its data, a chunk must end with an empty line. Any text there means the data
      // ran longer than its size, so 400.
      error = r == Result::kOk || r == Result::kTooLong ? 400 : 0;
      return false;
    }
  }
  // Trailer fields are read and dropped.
  for (std::size_t count = 0;; ++count) {
    Result r = reader.ReadLine(line, limits.max_line, deadline);
    if (r != Result::kOk) {
      error = r == Result::kTooLong ? 431 : 0;
      return false;
    }
    if (line.empty()) return true;
    if (count >= limits.max_header_lines) {
      error = 431;
      return false;
    }
  }
}

// Transfer-Encoding takes precedence over Content-Length, and only its last coding is checked:
// "gzip, chunked" is read as chunked, "chunked, gzip" gives 411. With neither header the body is
// empty. At most 18 digits keep the length below 10^18, so stoull cannot overflow.
bool ReadBody(ByteReader& reader, const ListenerLimits& limits, SteadyClock::time_point deadline,
              HttpRequest& request, int& error, const std::function<void()>& send_continue) {
  std::string coding = request.Header("Transfer-Encoding");
  bool chunked = false;
  std::size_t length = 0;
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
  } else if (std::string text = request.Header("Content-Length"); !text.empty()) {
    if (text.size() > 18 || !IsAll(text, "0123456789")) {
      error = 400;
      return false;
    }
    length = static_cast<std::size_t>(std::stoull(text));
    if (length > limits.max_body) {
      error = 413;
      return false;
    }
  }
  // The interim answer is sent only when body bytes are actually expected.
  if ((chunked || length > 0) && EqualsIgnoreCase(request.Header("Expect"), "100-continue")) {
    send_continue();
  }
  if (chunked) return ReadChunkedBody(reader, limits, deadline, request, error);
  return reader.ReadExact(length, request.body, deadline) == Result::kOk;
}

}  // namespace

// Error starts at 0 on every call, because a connection reuses it across requests. A request line
// that cannot be split returns false with 0, so the connection closes without an answer.
bool ReadRequest(ByteReader& reader, const ListenerLimits& limits,
                 SteadyClock::time_point deadline, HttpRequest& request, int& error,
                 const std::function<void()>& send_continue) {
  error = 0;
  std::string line;
  Result r;
  // Blank lines before a request line are tolerated.
  do {
    r = reader.ReadLine(line, limits.max_line, deadline);
  } while (r == Result::kOk && line.empty());
  if (r == Result::kTooLong) error = 414;
  if (r != Result::kOk) return false;
  if (!SplitRequestLine(line, request.method, request.target, request.version)) return false;
  if (!ReadHeaders(reader, limits, deadline, request, error)) return false;
  if (!ReadBody(reader, limits, deadline, request, error, send_continue)) return false;
  DocumentPathOf(request.target, request.document, request.query);
  request.form_fields = FormFieldsOf(request.Header("Content-Type"), request.body, request.query);
  return true;
}

}  // namespace vokra::http
