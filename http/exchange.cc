#include "http/exchange.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "core/errors.h"

namespace vokra::http {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "scheme://": a letter, then letters, digits, "+", "-" or ".".
bool StartsWithScheme(std::string_view target, std::size_t& after_scheme) {
  std::size_t sep = target.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(target[0])) return false;
  for (std::size_t i = 1; i < sep; ++i) {
    char c = target[i];
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  after_scheme = sep + 3;
  return true;
}

}  // namespace

std::string_view TrimControls(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string HttpRequest::Header(std::string_view name) const {
  for (const HeaderLine& h : headers) {
    if (EqualsIgnoreCase(h.name, name)) return h.value;
  }
  return {};
}

bool SplitRequestLine(std::string_view line, std::string& method, std::string& target,
                      std::string& version) {
  std::size_t last = line.rfind(' ');
  if (last == std::string_view::npos) return false;
  version.assign(line.substr(last + 1));
  std::string_view rest = line.substr(0, last);
  std::size_t first = rest.find(' ');
  if (first == std::string_view::npos) {
    method.assign(rest);
    target.clear();
  } else {
    method.assign(rest.substr(0, first));
    target.assign(rest.substr(first + 1));
  }
  for (char& c : method) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return true;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // The escape takes the next two characters at most.
    std::string_view digits = text.substr(i + 1, 2);
    i += digits.size();
    int value = 0;
    bool hex = !digits.empty();
    for (char c : digits) {
      int v = HexValue(c);
      if (v < 0) {
        hex = false;
        break;
      }
      value = value * 16 + v;
    }
    if (hex) out.push_back(static_cast<char>(value));
  }
  return out;
}

void DocumentPathOf(std::string_view target, std::string& document, std::string& query) {
  std::size_t question = target.find('?');
  if (question != std::string_view::npos) {
    query.assign(target.substr(question + 1));
    target = target.substr(0, question);
  } else {
    query.clear();
  }
  if (target == "*") {
    document = "*";
    return;
  }
  std::string path(target);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::size_t after_scheme;
  if (StartsWithScheme(path, after_scheme)) {
    // Host and optional port, then the path, which begins with "/".
    std::size_t slash = path.find('/', after_scheme);
    path = slash == std::string::npos ? std::string("/") : path.substr(slash);
  }
  document = PercentDecode(path);
}

std::vector<std::string> FormFieldsOf(std::string_view content_type, std::string_view body,
                                      std::string_view query) {
  std::string source;
  if (EqualsIgnoreCase(content_type, "application/x-www-form-urlencoded")) {
    source.assign(body);
    if (!body.empty() && !query.empty()) source.push_back('&');
    source.append(query);
  } else {
    source.assign(query);
  }
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < source.size()) {
    std::size_t amp = source.find('&', start);
    std::size_t end = amp == std::string::npos ? source.size() : amp;
    std::string entry = source.substr(start, end - start);
    std::replace(entry.begin(), entry.end(), '+', ' ');
    fields.push_back(PercentDecode(entry));
    if (amp == std::string::npos) break;
    start = amp + 1;
    // A "&" at the very end gives no empty last entry; "&&" gives an empty one.
  }
  return fields;
}

// ---------------------------------------------------------------- bodies

std::size_t MemoryBody::Read(char* buffer, std::size_t n) {
  std::size_t count = std::min(n, bytes_.size() - position_);
  std::copy_n(bytes_.data() + position_, count, buffer);
  position_ += count;
  return count;
}

void ResponseSink::WriteBody(BodySource& body) {
  std::array<char, 64 * 1024> buffer;
  std::int64_t left = body.Size();
  while (left > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, buffer.size()));
    std::size_t got = body.Read(buffer.data(), want);
    if (got == 0) throw EReadError("Le flux s'est termin\xE9 avant la fin annonc\xE9" "e du corps");
    Write(std::string_view(buffer.data(), got));
    left -= static_cast<std::int64_t>(got);
  }
}

// -------------------------------------------------------------- response

std::string FormatHttpDate(Timestamp t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  using namespace std::chrono;
  auto day_point = floor<days>(t);
  year_month_day ymd{day_point};
  weekday wd{day_point};
  hh_mm_ss<seconds> time{t - day_point};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT", kDays[wd.c_encoding()],
                static_cast<unsigned>(ymd.day()), kMonths[static_cast<unsigned>(ymd.month()) - 1],
                static_cast<int>(ymd.year()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return text;
}

std::string_view StandardStatusText(int code) {
  switch (code) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    default: return "Unknown";
  }
}

HttpResponse::HttpResponse(ResponseSink& sink, bool keep_open, bool head)
    : connection(keep_open ? "keep-alive" : "close"),
      sink_(sink),
      keep_open_(keep_open),
      head_(head) {}

void HttpResponse::SetStatus(int code) {
  status_code = code;
  status_text = StandardStatusText(code);
  if (code == 404) {
    keep_open_ = false;
    connection = "close";
  }
}

std::string HttpResponse::WireHeaders() {
  if (content_length < 0) {
    if (!content_text.empty()) {
      content_length = static_cast<std::int64_t>(content_text.size());
    } else if (body) {
      content_length = body->Size();
    } else if (keep_open_) {
      // Nothing else frames an empty answer on a connection that stays open.
      content_length = 0;
    }
  }
  std::string out;
  out.reserve(256 + cache_control.size());
  auto line = [&out](std::string_view name, std::string_view value) {
    out.append(name).append(": ").append(value).append("\r\n");
  };
  out.append("HTTP/1.1 ").append(std::to_string(status_code)).append(" ").append(status_text);
  out.append("\r\n");
  if (!connection.empty()) line("Connection", connection);
  if (!content_type.empty()) line("Content-Type", content_type);
  if (content_length >= 0) line("Content-Length", std::to_string(content_length));
  if (!cache_control.empty()) line("Cache-control", cache_control);
  if (date) line("Date", FormatHttpDate(*date));
  if (!pragma.empty()) line("Pragma", pragma);
  // A 416 always tells the size, also that of an empty file ("bytes */0").
  bool unsatisfiable = status_code == 416 && content_range_instance_length >= 0;
  if (content_range_end > 0 || content_range_instance_length > 0 || unsatisfiable) {
    // A 206 always names its bytes, also the single first byte "0-0".
    bool positions = content_range_end > 0 || status_code == 206;
    std::string range = "bytes ";
    range += positions
                 ? std::to_string(content_range_start) + "-" + std::to_string(content_range_end)
                 : "*";
    range += "/";
    range += content_range_instance_length > 0 || unsatisfiable
                 ? std::to_string(content_range_instance_length)
                 : "*";
    line("Content-Range", range);
  }
  if (!accept_ranges.empty()) line("Accept-Ranges", accept_ranges);
  if (!server_software.empty()) line("Server", server_software);
  if (last_modified) line("Last-Modified", FormatHttpDate(*last_modified));
  out.append("\r\n");
  return out;
}

void HttpResponse::SendNow() {
  if (!headers_sent_) {
    std::string headers = WireHeaders();
    headers_sent_ = true;
    if (!head_ && !content_text.empty()) {
      // One write for a small answer: headers and page leave together.
      headers += content_text;
      content_text.clear();
      body.reset();
      sink_.Write(headers);
    } else if (!head_ && body) {
      sink_.WriteHead(headers);
    } else {
      sink_.Write(headers);
    }
  }
  std::string text;
  text.swap(content_text);
  std::unique_ptr<BodySource> stream = std::move(body);
  if (head_) return;
  if (!text.empty()) {
    sink_.Write(text);
  } else if (stream) {
    sink_.WriteBody(*stream);
  }
}

}  // namespace vokra::http
