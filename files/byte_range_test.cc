/*
 * Tests the pure range functions one by one: removal of the unit, the split at the first dash and
 * 64-bit signed parsing. A decision table checks results against the file size, including empty,
 * unknown and larger than 2 GiB.
 */
#include "files/byte_range.h"

#include <gtest/gtest.h>

namespace vokra::files {
namespace {

TEST(ByteRangeTest, StripsTheUnitInAnyCaseWhereverItStands) {
  EXPECT_EQ(StripBytesUnit("bytes=0-1"), "0-1");
  EXPECT_EQ(StripBytesUnit("BYTES=5-9"), "5-9");
  EXPECT_EQ(StripBytesUnit("ByTeS=5-bytes=9"), "5-9");
  // One pass, left to right: what a removal brings together stays.
  EXPECT_EQ(StripBytesUnit("bytesbytes==1-"), "bytes=1-");
  EXPECT_EQ(StripBytesUnit("items=0-5"), "items=0-5");
  EXPECT_EQ(StripBytesUnit("bytes"), "bytes");
}

TEST(ByteRangeTest, SplitsAtTheFirstDash) {
  struct Case {
    const char* text;
    const char* start;
    const char* end;
  };
  // "1-2-3" keeps the later dash in the end text, and "abc" shows that a text without a dash
  // becomes the end text only.
  const Case cases[] = {
      {"0-1", "0", "1"}, {"100-", "100", ""}, {"-500", "", "500"},
      {"1-2-3", "1", "2-3"}, {"abc", "", "abc"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    RangeTexts texts = SplitRangeTexts(c.text);
    EXPECT_EQ(texts.start_text, c.start) << c.text;
    EXPECT_EQ(texts.end_text, c.end) << c.text;
  }
}

TEST(ByteRangeTest, ParsesSignedDecimalsWithin64Bits) {
  EXPECT_EQ(ParseSignedDecimal("0"), 0);
  EXPECT_EQ(ParseSignedDecimal("+17"), 17);
  EXPECT_EQ(ParseSignedDecimal("-5"), -5);
  EXPECT_EQ(ParseSignedDecimal("3221225472"), 3221225472LL);
  EXPECT_EQ(ParseSignedDecimal("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(ParseSignedDecimal("-9223372036854775808"), INT64_MIN);
  // Blanks, hexadecimal prefixes and a decimal point are refused, as are values one past either
  // 64-bit limit.
  for (const char* bad : {"", "+", "-", "9223372036854775808", "-9223372036854775809",
                          "99999999999999999999", "1x", " 1", "1 ", "0x10", "$10", "1.0"}) {
    EXPECT_FALSE(ParseSignedDecimal(bad)) << bad;
  }
}

TEST(ByteRangeTest, DecidesAgainstTheFileSize) {
  using V = RangeDecision::Verdict;
  struct Case {
    const char* start;
    const char* end;
    std::int64_t size;
    V verdict;
    std::int64_t first, last;
  };
  // 3 GiB is beyond the signed 32-bit range, so the rows that use it show that positions are held
  // in 64 bits.
  constexpr std::int64_t k3GiB = 3LL << 30;
  // The rows with a start but no end and a size of -1, and with an empty start, show that an open
  // range needs a known size and a suffix range is treated as unparsable.
  const Case cases[] = {
      {"0", "1", 1000, V::kPartial, 0, 1},
      {"100", "", 1000, V::kPartial, 100, 999},
      {"0", "", 1000, V::kPartial, 0, 999},
      {"0", "0", 1000, V::kPartial, 0, 0},
      {"999", "999", 1000, V::kPartial, 999, 999},
      // The end is clamped to the last byte.
      {"990", "5000", 1000, V::kPartial, 990, 999},
      {"0", "1000", 1000, V::kPartial, 0, 999},
      // A start at or past the end, and any range of an empty file.
      {"1000", "", 1000, V::kUnsatisfiable, 1000, -1},
      {"5000", "6000", 1000, V::kUnsatisfiable, 5000, -1},
      {"0", "", 0, V::kUnsatisfiable, 0, -1},
      {"0", "0", 0, V::kUnsatisfiable, 0, -1},
      // Past 2 GiB.
      {"2147483648", "", k3GiB, V::kPartial, 2147483648LL, k3GiB - 1},
      {"3000000000", "3000000009", k3GiB, V::kPartial, 3000000000LL, 3000000009LL},
      // Size unknown: both ends given are taken as asked.
      {"5", "9", -1, V::kPartial, 5, 9},
      // Cannot be parsed: the whole file is sent instead.
      {"", "500", 1000, V::kInvalid, -1, -1},
      {"0", "10,20-30", 1000, V::kInvalid, -1, -1},
      {"items=0", "5", 1000, V::kInvalid, -1, -1},
      {"", "abc", 1000, V::kInvalid, -1, -1},
      {"9", "5", 1000, V::kInvalid, -1, -1},
      {"5", "-1", 1000, V::kInvalid, -1, -1},
      {"99999999999999999999", "", 1000, V::kInvalid, -1, -1},
      {"0", "", -1, V::kInvalid, -1, -1},
  };
  for (const Case& c : cases) {
    RangeDecision d = DecideRange({c.start, c.end}, c.size);
    std::string label = std::string(c.start) + "-" + c.end + " of " + std::to_string(c.size);
    EXPECT_EQ(d.verdict, c.verdict) << label;
    // Only partial verdicts have meaningful bounds, so first and last are compared just for them.
    if (c.verdict == V::kPartial) {
      EXPECT_EQ(d.first, c.first) << label;
      EXPECT_EQ(d.last, c.last) << label;
    }
    // An error text must be present exactly when the verdict is kInvalid.
    EXPECT_EQ(d.error.empty(), c.verdict != V::kInvalid) << label;
  }
}

}  // namespace
}  // namespace vokra::files
