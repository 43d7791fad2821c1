// The tokens of configuration text: what the lexer produces and the parser reads.
//
// A token refers to the bytes of the text it was scanned from, so the text must outlive it.
// Plain values; thread-safe to read.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/hcl/diagnostic.h"

namespace platform::hcl {

enum class TokenKind : std::uint8_t {
  oBrace,
  cBrace,
  oBrack,
  cBrack,
  oParen,
  cParen,
  oQuote,
  cQuote,
  oHeredoc,
  cHeredoc,

  star,
  slash,
  plus,
  minus,
  percent,

  equal,
  equalOp,
  notEqual,
  lessThan,
  lessThanEq,
  greaterThan,
  greaterThanEq,

  logicalAnd,
  logicalOr,
  bang,

  dot,
  comma,
  doubleColon,
  ellipsis,
  fatArrow,
  question,
  colon,

  templateInterp,   // ${ or ${~
  templateControl,  // %{ or %{~
  templateSeqEnd,   // } or ~} closing a template sequence

  quotedLit,  // literal text of a quoted string; may hold backslash escapes
  stringLit,  // literal text of a heredoc; no backslash escapes
  numberLit,
  ident,
  comment,  // a line comment includes the newline that ends it
  newline,
  eof,

  // Never part of the language: scanned only so that they can be reported well.
  bitwiseAnd,
  bitwiseOr,
  bitwiseNot,
  bitwiseXor,
  apostrophe,
  backtick,
  semicolon,
  invalid,
  badUtf8,
  quotedNewline,

  none,  // "no token", for bracket matching; the lexer never produces it
};

struct Token {
  TokenKind kind = TokenKind::none;
  std::string_view bytes;
  Pos start;
  Pos end;
};

}  // namespace platform::hcl
