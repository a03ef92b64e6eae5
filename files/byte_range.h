// Byte ranges: a single "Range: bytes=first-last" or "bytes=first-" asked by
// a media player to learn the size or to seek. The parsing and the check
// against the file size are pure functions; ApplyByteRange applies them to a
// response and writes the event-log trail, and ReadRangeBody turns the open
// file into the body of the range.
//
// Positions, sizes and counts are 64-bit, so files of 2 GiB and more can be
// sought in. The range is sent straight from the file, never gathered in
// memory first, so a "bytes=0-" on a film of several GiB costs no more memory
// than any other answer.
//
// Everything here runs on the connection thread that serves the request;
// the event log takes whole lines from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/event_log.h"
#include "files/file_handle.h"
#include "files/path_containment.h"
#include "http/exchange.h"

namespace vokra::files {

// The working values of one file request, shared with the file responder.
struct RangeValues {
  std::int64_t rangstartv = -1;  // first byte; -1: no range applies
  std::int64_t rangendv = -1;    // last byte, inclusive
  std::int64_t filesizev = -1;   // -1 when the size could not be read
  // A range was asked that the file cannot satisfy: the response is a 416
  // without body.
  bool unsatisfiable = false;
};

// Removes every "bytes=", in any letter case, wherever it stands.
std::string StripBytesUnit(std::string_view range_text);

// Splits at the first "-": the text before it and the text after it. Without
// a "-" the start text is empty and the end text is the whole text.
struct RangeTexts {
  std::string start_text;
  std::string end_text;
};
RangeTexts SplitRangeTexts(std::string_view stripped);

// A signed decimal integer ("+" or "-" allowed in front, digits only, within
// 64 bits), or nothing.
std::optional<std::int64_t> ParseSignedDecimal(std::string_view text);

// What a parsed range means for a file of `filesize` bytes (-1: unknown).
struct RangeDecision {
  enum Verdict {
    kPartial,        // send bytes first..last (206)
    kUnsatisfiable,  // start at or past the end, or an empty file (416)
    kInvalid,        // cannot be parsed: send the whole file (200)
  };
  Verdict verdict = kInvalid;
  std::int64_t first = -1;
  std::int64_t last = -1;  // clamped to the last byte of the file
  std::string error;       // why, for kInvalid
};
RangeDecision DecideRange(const RangeTexts& texts, std::int64_t filesize);

// Reads the file's size, parses `range_text` (the "Range" header value as
// received) and sets the 206 or 416 status and the range and length fields of
// `response`, or leaves values.rangstartv at -1 and the response untouched
// when the range cannot be parsed. Logs its trail and its own failures into
// `log`; never throws.
void ApplyByteRange(const FoundFile& file, std::string_view range_text,
                    http::HttpResponse& response, EventLog& log, RangeValues& values);

// The body of a partial response: bytes rangstartv..rangendv of the open
// `file`, which it takes over and sends from, without reading the range into
// memory. Logs the byte count. Throws EReadError when the file no longer
// holds those bytes.
std::unique_ptr<http::BodySource> ReadRangeBody(OpenedFile file, const RangeValues& values,
                                                EventLog& log);

}  // namespace vokra::files
