#include "platform/text/quote.h"

#include <cstdint>

#include "platform/unicode/unicode.h"

namespace platform::text {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// `\x`, `\u` or `\U` followed by `digits` lower-case hex digits of `value`.
void appendHexEscape(std::string& out, char kind, std::uint32_t value, int digits) {
  out += '\\';
  out += kind;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out += kHexDigits[(value >> shift) & 0xFU];
  }
}

// Printable ASCII that stands for itself: everything but the two that take a backslash.
bool plainAscii(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x20U && b < 0x7FU && c != '"' && c != '\\';
}

}  // namespace

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  std::size_t at = 0;
  while (at < s.size()) {
    // Runs of plain ASCII, most of any message or value, go over whole and undecoded.
    std::size_t end = at;
    while (end < s.size() && plainAscii(s[end])) ++end;
    if (end != at) {
      out.append(s, at, end - at);
      at = end;
      continue;
    }
    const unicode::Decoded d = unicode::decodeUtf8(s, at);
    const char32_t r = d.rune;
    if (!d.valid) {
      appendHexEscape(out, 'x', static_cast<unsigned char>(s[at]), 2);
    } else if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (unicode::isPrint(r)) {
      out.append(s, at, d.length);
    } else {
      switch (r) {
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (r < ' ' || r == 0x7F) {
            appendHexEscape(out, 'x', r, 2);
          } else if (r < 0x10000) {
            appendHexEscape(out, 'u', r, 4);
          } else {
            appendHexEscape(out, 'U', r, 8);
          }
      }
    }
    at += d.length;
  }
  out += '"';
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  appendQuoted(out, s);
  return out;
}

}  // namespace platform::text
