#include "platform/hcl/string_literal.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/text/quote.h"
#include "platform/unicode/unicode.h"

namespace platform::hcl {
namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::size_t lenientLength(std::string_view s, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(s[at]);
  if (lead < 0x80U) return 1;
  std::size_t len = 0;
  if (lead >= 0xC0U && lead <= 0xDFU) {
    len = 2;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    len = 3;
  } else if (lead >= 0xF0U && lead <= 0xF7U) {
    len = 4;
  } else {
    return 0;
  }
  if (s.size() - at < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((static_cast<std::uint8_t>(s[at + i]) & 0xC0U) != 0x80U) return 0;
  }
  return len;
}

std::uint32_t hexValue(std::string_view digits) {
  std::uint32_t v = 0;
  for (char c : digits) {
    const auto d = static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    v = (v << 4U) | d;
  }
  return v;
}

// The length of the escape or newline starting at `at`, or 0 when the byte there is plain
// literal text. Escapes: \uXXXX (up to 4 hex digits), \UXXXXXXXX (up to 8), a backslash and
// one character (quoted only), "$", "$$", "$${" and the same with "%", and the newlines
// "\r\n", "\r" and "\n".
std::size_t escapeLength(std::string_view s, std::size_t at, bool quoted) {
  const char c = s[at];
  const std::size_t rest = s.size() - at;
  if (c == '\\' && quoted) {
    if (rest >= 2 && (s[at + 1] == 'u' || s[at + 1] == 'U')) {
      const std::size_t maxDigits = s[at + 1] == 'u' ? 4 : 8;
      std::size_t n = 2;
      while (n < rest && n - 2 < maxDigits && isHex(s[at + n])) ++n;
      return n;
    }
    // A backslash and the one character after it, taken by the lexer's lenient reading of
    // UTF-8 (a lead byte and its continuation bytes).
    const std::size_t len = rest >= 2 ? lenientLength(s, at + 1) : 0;
    if (len > 0) return 1 + len;
    return 1;
  }
  if (c == '$' || c == '%') {
    if (rest >= 2 && s[at + 1] == c) return rest >= 3 && s[at + 2] == '{' ? 3 : 2;
    return 1;
  }
  if (c == '\r') return rest >= 2 && s[at + 1] == '\n' ? 2 : 1;
  if (c == '\n') return 1;
  return 0;
}

}  // namespace

std::string decodeLiteral(const Token& token, const std::string& filename, Diagnostics& diags) {
  const bool quoted = token.kind == TokenKind::quotedLit;
  const std::string_view s = token.bytes;
  std::string out;
  out.reserve(s.size());
  Range rng{filename, token.start, token.start};

  auto fail = [&](std::string detail) {
    diags.push_back(Diagnostic{Severity::error, "Invalid escape sequence", std::move(detail), rng,
                               std::nullopt});
  };

  std::size_t i = 0;
  while (i < s.size()) {
    // A run of plain text, or one escape.
    std::size_t len = escapeLength(s, i, quoted);
    const bool plain = len == 0;
    if (plain) {
      len = 1;
      while (i + len < s.size() && escapeLength(s, i + len, quoted) == 0) ++len;
    }
    const std::string_view slice = s.substr(i, len);
    i += len;

    rng.start = rng.end;
    // Within a slice, a cluster starting with CR or LF starts a new line.
    for (std::size_t k = 0; k < slice.size();) {
      const std::size_t next = unicode::nextGraphemeBreak(slice, k);
      if (slice[k] == '\r' || slice[k] == '\n') {
        ++rng.end.line;
        rng.end.column = 1;
      } else {
        ++rng.end.column;
      }
      k = next;
    }
    rng.end.byte += slice.size();

    if (!plain && quoted && slice[0] == '\\') {
      if (slice.size() < 2) {
        fail("Backslash must be followed by an escape sequence selector character.");
        out += slice;
        continue;
      }
      switch (slice[1]) {
        case 'n':
          out += '\n';
          continue;
        case 'r':
          out += '\r';
          continue;
        case 't':
          out += '\t';
          continue;
        case '"':
          out += '"';
          continue;
        case '\\':
          out += '\\';
          continue;
        case 'u':
        case 'U': {
          const bool shortForm = slice[1] == 'u';
          if (slice.size() != (shortForm ? 6U : 10U)) {
            fail(shortForm
                     ? "The \\u escape sequence must be followed by four hexadecimal digits."
                     : "The \\U escape sequence must be followed by eight hexadecimal digits.");
            out += slice;
            continue;
          }
          const std::uint32_t code = hexValue(slice.substr(2));
          if ((code >= 0xD800U && code <= 0xDFFFU) || code > 0x10FFFFU) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(code));
            fail(std::string("Cannot encode character U+") + buf + " in UTF-8.");
            out += slice;
            continue;
          }
          unicode::appendUtf8(out, static_cast<char32_t>(code));
          continue;
        }
        default:
          fail("The symbol " + text::quote(slice.substr(1)) +
               " is not a valid escape sequence selector.");
          out += slice.substr(1);
          continue;
      }
    }
    if (!plain && slice.size() == 3 && (slice[0] == '$' || slice[0] == '%')) {
      out += slice[0];
      out += '{';
      continue;
    }
    out += slice;
  }
  return out;
}

}  // namespace platform::hcl
