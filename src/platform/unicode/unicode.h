// Unicode facts the configuration language and the quoting of text rely on: UTF-8 decoding,
// identifier characters, white space, printable characters, NFC normalization and extended
// grapheme cluster boundaries. Tables are generated from the Unicode Character Database by
// tools/gen_unicode.py; nothing here allocates except toNFC. Thread-safe (pure functions).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::unicode {

// One decoded character. An invalid or truncated sequence decodes as `valid == false` with
// `length == 1` (the offending byte) and `rune == U+FFFD`.
struct Decoded {
  char32_t rune = 0;
  std::size_t length = 0;
  bool valid = false;
};

// Decodes the character starting at byte `at` of `text` (at < text.size()). Overlong forms,
// surrogates and values above U+10FFFF are invalid.
Decoded decodeUtf8(std::string_view text, std::size_t at);

// Appends the UTF-8 form of `rune`; the caller guarantees it is a scalar value.
void appendUtf8(std::string& out, char32_t rune);

// True when `text` is entirely valid UTF-8.
bool validUtf8(std::string_view text);

// Identifier characters of the configuration language: ID_Start / ID_Continue, limited to
// the characters Unicode 9.0 had assigned, so the set of valid names never grows.
bool isIdStart(char32_t rune);
bool isIdContinue(char32_t rune);

// White space as the configuration language's template trimming sees it: U+0009–U+000D,
// U+0020, U+0085, U+00A0 and the White_Space characters beyond Latin-1.
bool isSpace(char32_t rune);

// Printable: letters, marks, numbers, punctuation, symbols and the ASCII space. Anything
// else is escaped when text is quoted.
bool isPrint(char32_t rune);

// The canonical composition (NFC) of valid UTF-8 text; invalid bytes pass through unchanged.
std::string toNFC(std::string_view text);

// The byte offset of the end of the extended grapheme cluster starting at byte `at`
// (Unicode 15 rules); `at` itself when at == text.size(). An invalid byte is a cluster of
// its own.
std::size_t nextGraphemeBreak(std::string_view text, std::size_t at);

// The longest start of `text` of at most `limit` bytes that ends where a grapheme cluster ends,
// for cutting outside text down to what may be worked on. Only the first `limit` + 4 bytes are
// looked at, however long the text or its clusters. When the first cluster alone is longer than
// `limit` (a letter under thousands of marks), the cut falls inside it, after the last whole
// character that fits, so that only a limit shorter than the first character gives nothing.
// Never splits a character.
std::string_view graphemePrefix(std::string_view text, std::size_t limit);

}  // namespace platform::unicode
