// The lexer of configuration text: splits a whole file into tokens, tracking line, column
// (in grapheme clusters) and byte of each, and reports the characters the language never
// accepts (bitwise operators, single quotes, bad UTF-8, ...).
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/hcl/diagnostic.h"
#include "platform/hcl/token.h"

namespace platform::hcl {

// Every token of `text`, ending with one EOF token. A UTF-8 byte order mark at the start is
// skipped: it counts in byte offsets but not in columns. Never fails: anything the language
// does not know becomes an `invalid` or `badUtf8` token.
std::vector<Token> scanTokens(std::string_view text);

// The diagnostics for tokens that are never valid, in token order, with their repetition
// limits (e.g. one report for bad UTF-8 however often it occurs).
Diagnostics checkInvalidTokens(const std::vector<Token>& tokens, const std::string& filename);

inline Range tokenRange(const Token& t, const std::string& filename) {
  return Range{filename, t.start, t.end};
}

// Moves `pos` over `bytes`: each grapheme cluster is one column, and a cluster that is
// "\n" or "\r\n" starts a new line.
void advancePos(Pos& pos, std::string_view bytes);

}  // namespace platform::hcl
