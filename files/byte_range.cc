/*
 * Handles a Range header for a file response in three stages. StripBytesUnit and SplitRangeTexts
 * clean up the text and split it into start and end. ParseSignedDecimal and DecideRange parse both
 * parts and judge them against the file size. ApplyByteRange writes that decision into RangeValues
 * and the response's status and range fields, and logs each step. ReadRangeBody later takes the
 * start and end that ApplyByteRange stored and builds a FileBody over the opened file.
 */
#include "files/byte_range.h"

#include <limits>

#include "core/errors.h"
#include "core/str_to_int.h"
#include "files/file_body.h"

namespace vokra::files {

namespace {

bool StartsWithBytesUnit(std::string_view text) {
  // substr stops at the end of the text, so a tail shorter than six characters simply compares
  // unequal.
  return http::EqualsIgnoreCase(text.substr(0, 6), "bytes=");
}

}  // namespace

std::string StripBytesUnit(std::string_view range_text) {
  std::string out;
  out.reserve(range_text.size());
  std::size_t i = 0;
  while (i < range_text.size()) {
    // After a removal the scan goes on past the unit, so a unit formed by joining neighbours
    // stays: "bytesbytes==1-" gives "bytes=1-".
    if (StartsWithBytesUnit(range_text.substr(i))) {
      i += 6;
    } else {
      out += range_text[i++];
    }
  }
  return out;
}

RangeTexts SplitRangeTexts(std::string_view stripped) {
  std::size_t dash = stripped.find('-');
  // Without a dash, everything goes to end_text, and DecideRange then refuses the empty start.
  if (dash == std::string_view::npos) return {"", std::string(stripped)};
  return {std::string(stripped.substr(0, dash)), std::string(stripped.substr(dash + 1))};
}

std::optional<std::int64_t> ParseSignedDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // A bare sign, or nothing at all, has no digit and is refused.
  if (text.empty()) return std::nullopt;
  // Accumulated as a negative number, whose range reaches one further.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // Tests value*10 - digit >= kMin before computing it; division rounds toward zero, which makes
    // this bound exact for negative numbers.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // kMin has no positive counterpart, so "9223372036854775808" without a minus is refused.
  if (value == kMin) return std::nullopt;
  return -value;
}

RangeDecision DecideRange(const RangeTexts& texts, std::int64_t filesize) {
  RangeDecision decision;
  std::optional<std::int64_t> first = ParseSignedDecimal(texts.start_text);
  if (!first) {
    // An unparsable start, including the empty start of a suffix range such as "-500", gives
    // kInvalid.
    decision.error = NotAnIntegerMessage(texts.start_text);
    return decision;
  }
  std::int64_t last;
  if (texts.end_text.empty()) {
    // An open end needs the size to find the last byte; with the size unknown the range is
    // invalid.
    if (filesize < 0) {
      decision.error = "Intervalle ouvert sur un fichier de taille inconnue";
      return decision;
    }
    last = filesize - 1;
  } else {
    std::optional<std::int64_t> end = ParseSignedDecimal(texts.end_text);
    if (!end) {
      decision.error = NotAnIntegerMessage(texts.end_text);
      return decision;
    }
    last = *end;
    // An end before the start is invalid; "5--1" splits into "5" and "-1" and is refused here as
    // well.
    if (last < *first) {
      decision.error = "Intervalle incorrect : la fin " + texts.end_text +
                       " pr\xE9" "c\xE8" "de le d\xE9" "but " + texts.start_text;
      return decision;
    }
  }
  decision.first = *first;
  // With the size unknown this test is skipped, so the start is checked against nothing.
  if (filesize >= 0 && *first >= filesize) {
    // Also every range of an empty file: its "last byte" is -1.
    decision.verdict = RangeDecision::kUnsatisfiable;
    return decision;
  }
  decision.verdict = RangeDecision::kPartial;
  // Example: 990-5000 on 1000 bytes clamps last to 999; with the size unknown, last stays as
  // asked.
  decision.last = filesize >= 0 ? std::min(last, filesize - 1) : last;
  return decision;
}

void ApplyByteRange(const FoundFile& file, std::string_view range_text,
                    http::HttpResponse& response, EventLog& log, RangeValues& values) {
  // The size is asked of the file that the check found, not of whatever the
  // name may lead to by now; the bytes are opened separately later.
  values.filesizev = file.ProbeSize();
  // A failed probe is logged but not fatal: DecideRange still accepts closed ranges and refuses
  // open ones.
  if (values.filesizev < 0) log.Append("$$$$$$$$ erreur dextraction de taille de fichier");

  RangeTexts texts = SplitRangeTexts(StripBytesUnit(range_text));
  RangeDecision decision = DecideRange(texts, values.filesizev);
  // The response keeps its status and length, so the caller sends the whole file.
  if (decision.verdict == RangeDecision::kInvalid) {
    log.Append("EConvertError - Range Handling erreur : " + decision.error);
    values.rangstartv = -1;
    values.rangendv = -1;
    return;
  }

  // The start and end are logged as split, before any parsing.
  log.Append("START:<" + texts.start_text + ">");
  log.Append("END:<" + texts.end_text + ">");
  if (decision.verdict == RangeDecision::kUnsatisfiable) {
    // "Content-Range: bytes */<size>" and nothing else: no byte is announced.
    values.unsatisfiable = true;
    values.rangstartv = -1;
    values.rangendv = -1;
    response.SetStatus(416);
    response.status_text = "Range Not Satisfiable";
    // Start and end are zeroed and the length is 0; only the instance length carries the file
    // size.
    response.content_range_start = 0;
    response.content_range_end = 0;
    response.content_range_instance_length = values.filesizev;
    response.content_length = 0;
  } else {
    values.rangstartv = decision.first;
    values.rangendv = decision.last;
    response.SetStatus(206);
    response.status_text = "Partial content";
    response.content_range_start = values.rangstartv;
    response.content_range_end = values.rangendv;
    response.content_range_instance_length = values.filesizev;
    // Bounds are inclusive: a range of 0-999 gives a length of 1000.
    response.content_length = values.rangendv - values.rangstartv + 1;
  }
  log.Append(">>The file size is:" + std::to_string(values.filesizev));
}

std::unique_ptr<http::BodySource> ReadRangeBody(OpenedFile file, const RangeValues& values,
                                                EventLog& log) {
  // The same inclusive count that ApplyByteRange announced as the content length.
  std::int64_t count = values.rangendv - values.rangstartv + 1;
  log.Append("** rangendv-rangstartv+1 : " + std::to_string(count));
  // The size was probed on another open; the file may have shrunk since.
  // Announced bytes that are not there must not be promised.
  if (file.size < values.rangstartv + count) {
    throw EReadError("Erreur de lecture du flux : le fichier ne compte que " +
                     std::to_string(file.size) + " octets");
  }
  // The descriptor moves into the body together with the start and the count, so the OpenedFile no
  // longer holds it.
  return std::make_unique<FileBody>(std::move(file.fd), values.rangstartv, count);
}

}  // namespace vokra::files
