#include "platform/unicode/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::unicode {
namespace {

struct DecodeCase {
  std::string_view bytes;
  char32_t rune;
  std::size_t length;
};

TEST(DecodeUtf8, DecodesEachEncodingLengthAtItsBoundaries) {
  const DecodeCase cases[] = {
      {"A", U'A', 1},
      {std::string_view("\0", 1), 0, 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
  };
  for (const DecodeCase& c : cases) {
    const Decoded d = decodeUtf8(c.bytes, 0);
    EXPECT_TRUE(d.valid) << std::hex << static_cast<std::uint32_t>(c.rune);
    EXPECT_EQ(d.rune, c.rune);
    EXPECT_EQ(d.length, c.length);
  }
}

TEST(DecodeUtf8, RejectsMalformedSequencesOneByteAtATime) {
  const std::string_view cases[] = {
      "\x80",              // continuation without a lead
      "\xBF",              //
      "\xC0\x80",          // overlong NUL
      "\xC1\xBF",          // overlong U+007F
      "\xE0\x9F\xBF",      // overlong U+07FF
      "\xF0\x8F\xBF\xBF",  // overlong U+FFFF
      "\xED\xA0\x80",      // surrogate U+D800
      "\xED\xBF\xBF",      // surrogate U+DFFF
      "\xF4\x90\x80\x80",  // U+110000
      "\xF5\x80\x80\x80",  // lead byte past U+10FFFF
      "\xFF",              //
      "\xC3",              // truncated two-byte form
      "\xE2\x82",          // truncated three-byte form
      "\xF0\x9F\x98",      // truncated four-byte form
      "\xC3(",             // second byte not a continuation
      "\xE2(\xAC",         //
      "\xE2\x82(",         // third byte not a continuation
      "\xF0\x9F\x98(",     // fourth byte not a continuation
  };
  for (std::string_view bytes : cases) {
    const Decoded d = decodeUtf8(bytes, 0);
    EXPECT_FALSE(d.valid) << testing::PrintToString(std::string(bytes));
    EXPECT_EQ(d.length, 1u);
    EXPECT_EQ(d.rune, U'\uFFFD');
  }
}

TEST(DecodeUtf8, DecodesFromAnOffsetAndStopsAtTheViewsEnd) {
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC";
  EXPECT_EQ(decodeUtf8(text, 1).rune, U'\u00E9');
  EXPECT_EQ(decodeUtf8(text, 3).rune, U'\u20AC');
  // The bytes of the euro sign exist beyond the view but must not be read.
  EXPECT_FALSE(decodeUtf8(text.substr(0, 5), 3).valid);
}

TEST(AppendUtf8, RoundTripsEveryScalarValue) {
  std::string encoded;
  for (char32_t rune = 0; rune <= 0x10FFFF; ++rune) {
    if (rune >= 0xD800 && rune <= 0xDFFF) continue;
    encoded.clear();
    appendUtf8(encoded, rune);
    const std::size_t expectedLength = rune < 0x80 ? 1 : rune < 0x800 ? 2 : rune < 0x10000 ? 3 : 4;
    const Decoded d = decodeUtf8(encoded, 0);
    if (!d.valid || d.rune != rune || d.length != expectedLength ||
        encoded.size() != expectedLength) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(rune);
      return;
    }
  }
}

TEST(ValidUtf8, AcceptsOnlyWellFormedText) {
  EXPECT_TRUE(validUtf8(""));
  EXPECT_TRUE(validUtf8("plain ascii"));
  EXPECT_TRUE(validUtf8(std::string_view("nul\0inside", 10)));
  EXPECT_TRUE(validUtf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
  EXPECT_FALSE(validUtf8("caf\xC3"));
  EXPECT_FALSE(validUtf8("\xED\xA0\x80"));
  EXPECT_FALSE(validUtf8("ok\x80ok"));
  EXPECT_FALSE(validUtf8("\xC0\xAF"));
}

}  // namespace
}  // namespace platform::unicode
