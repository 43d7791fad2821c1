// UTF-8 decoding and encoding, strict in the sense of RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF.
#include "platform/unicode/unicode.h"

#include <cstdint>

namespace platform::unicode {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::uint8_t byteAt(std::string_view text, std::size_t at) {
  return static_cast<std::uint8_t>(text[at]);
}

bool isContinuation(std::uint8_t byte) {
  return (byte & 0xC0U) == 0x80U;
}

}  // namespace

Decoded decodeUtf8(std::string_view text, std::size_t at) {
  const Decoded invalid{kReplacement, 1, false};
  const std::uint8_t lead = byteAt(text, at);
  if (lead < 0x80U) return {lead, 1, true};

  // The lead byte fixes the length and, for the three- and four-byte forms, a narrower range
  // for the second byte: that is what rules out overlong forms, surrogates and values past
  // U+10FFFF.
  std::size_t length = 0;
  std::uint8_t secondLow = 0x80;
  std::uint8_t secondHigh = 0xBF;
  char32_t rune = 0;
  if (lead >= 0xC2U && lead <= 0xDFU) {
    length = 2;
    rune = lead & 0x1FU;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3;
    rune = lead & 0x0FU;
    if (lead == 0xE0U) secondLow = 0xA0;
    if (lead == 0xEDU) secondHigh = 0x9F;
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    length = 4;
    rune = lead & 0x07U;
    if (lead == 0xF0U) secondLow = 0x90;
    if (lead == 0xF4U) secondHigh = 0x8F;
  } else {
    return invalid;
  }
  if (text.size() - at < length) return invalid;

  const std::uint8_t second = byteAt(text, at + 1);
  if (second < secondLow || second > secondHigh) return invalid;
  rune = (rune << 6U) | (second & 0x3FU);
  for (std::size_t i = 2; i < length; ++i) {
    const std::uint8_t next = byteAt(text, at + i);
    if (!isContinuation(next)) return invalid;
    rune = (rune << 6U) | (next & 0x3FU);
  }
  return {rune, length, true};
}

void appendUtf8(std::string& out, char32_t rune) {
  auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (rune < 0x80U) {
    put(rune);
  } else if (rune < 0x800U) {
    put(0xC0U | (rune >> 6U));
    put(0x80U | (rune & 0x3FU));
  } else if (rune < 0x10000U) {
    put(0xE0U | (rune >> 12U));
    put(0x80U | ((rune >> 6U) & 0x3FU));
    put(0x80U | (rune & 0x3FU));
  } else {
    put(0xF0U | (rune >> 18U));
    put(0x80U | ((rune >> 12U) & 0x3FU));
    put(0x80U | ((rune >> 6U) & 0x3FU));
    put(0x80U | (rune & 0x3FU));
  }
}

bool validUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (byteAt(text, at) < 0x80U) {
      ++at;
      continue;
    }
    const Decoded decoded = decodeUtf8(text, at);
    if (!decoded.valid) return false;
    at += decoded.length;
  }
  return true;
}

}  // namespace platform::unicode
