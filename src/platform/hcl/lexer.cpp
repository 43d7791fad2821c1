#include "platform/hcl/lexer.h"

#include <cstdint>

#include "platform/unicode/unicode.h"

namespace platform::hcl {
namespace {

// The lexer works in one of three modes, kept on a stack: ordinary expression text, the
// inside of a quoted string, and the inside of a heredoc. A template sequence (${ or %{)
// pushes expression mode until its closing brace.
enum class Mode : std::uint8_t { normal, quoted, heredoc };

struct Heredoc {
  std::string_view marker;
  bool startOfLine = true;
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::uint8_t byteOf(char c) {
  return static_cast<std::uint8_t>(c);
}

// The length of the UTF-8 sequence at `at` by the lexer's lenient rule (a lead byte and the
// right number of continuation bytes, without range checks), or 0 for a byte that starts no
// such sequence.
std::size_t lenientUtf8Length(std::string_view s, std::size_t at) {
  const std::uint8_t lead = byteOf(s[at]);
  std::size_t length = 0;
  if (lead < 0x80U) return 1;
  if (lead >= 0xC0U && lead <= 0xDFU) {
    length = 2;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3;
  } else if (lead >= 0xF0U && lead <= 0xF7U) {
    length = 4;
  } else {
    return 0;
  }
  if (s.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byteOf(s[at + i]) & 0xC0U) != 0x80U) return 0;
  }
  return length;
}

bool isSpaceRune(char32_t r) {
  return unicode::isSpace(r);
}

// Text with white space (Unicode White_Space) removed from both ends.
std::string_view trimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const unicode::Decoded d = unicode::decodeUtf8(s, begin);
    if (!d.valid || !isSpaceRune(d.rune)) break;
    begin += d.length;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    const unicode::Decoded d = unicode::decodeUtf8(s, i);
    i += d.length;
    if (!d.valid || !isSpaceRune(d.rune)) end = i;
  }
  return s.substr(begin, end - begin);
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_.byte = 3;
    modes_.push_back(Mode::normal);
    tokens_.reserve(text_.size() / 3 + 8);
  }

  std::vector<Token> run() {
    std::size_t p = pos_.byte;
    bool stuck = false;
    while (p < text_.size() && !stuck) {
      switch (modes_.back()) {
        case Mode::normal:
          p = scanNormal(p);
          break;
        case Mode::quoted:
          p = scanQuoted(p);
          break;
        case Mode::heredoc:
          stuck = !scanHeredoc(p);
          break;
      }
    }
    if (stuck) {
      // Nothing matches here (a lone carriage return or a trailing "$" inside a heredoc):
      // the rest of the text becomes one invalid token.
      emit(TokenKind::invalid, p, text_.size());
    }
    emit(TokenKind::eof, text_.size(), text_.size());
    return std::move(tokens_);
  }

 private:
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  bool has(std::size_t i) const { return i < text_.size(); }

  void emit(TokenKind kind, std::size_t begin, std::size_t end) {
    // Only spaces and tabs lie between tokens, so the gap adds its byte count to the column.
    Pos start = pos_;
    start.column += static_cast<int>(begin - pos_.byte);
    start.byte = begin;
    Pos finish = start;
    advancePos(finish, text_.substr(begin, end - begin));
    pos_ = finish;
    tokens_.push_back(Token{kind, text_.substr(begin, end - begin), start, finish});
  }

  void push(Mode m) { modes_.push_back(m); }
  void pop() {
    if (modes_.size() > 1) modes_.pop_back();
  }

  void beginSequence(TokenKind kind, std::size_t p, std::size_t end) {
    emit(kind, p, end);
    ++braces_;
    returnBraces_.push_back(braces_);
    if (!heredocs_.empty()) heredocs_.back().startOfLine = false;
    push(Mode::normal);
  }

  // "${", "${~", "%{" or "%{~" at p: the end of the opener, or 0.
  std::size_t sequenceOpener(std::size_t p) const {
    const char c = at(p);
    if ((c != '$' && c != '%') || at(p + 1) != '{') return 0;
    return at(p + 2) == '~' ? p + 3 : p + 2;
  }

  std::size_t identEnd(std::size_t p) const {
    std::size_t i = p;
    bool first = true;
    while (has(i)) {
      const char c = text_[i];
      std::size_t len = 1;
      bool ok = false;
      if (byteOf(c) < 0x80U) {
        if (first) {
          ok = c == '_' || unicode::isIdStart(static_cast<char32_t>(c));
        } else {
          ok = c == '-' || unicode::isIdContinue(static_cast<char32_t>(c));
        }
      } else {
        const unicode::Decoded d = unicode::decodeUtf8(text_, i);
        len = d.length;
        ok = d.valid && (first ? unicode::isIdStart(d.rune) : unicode::isIdContinue(d.rune));
      }
      if (!ok) break;
      i += len;
      first = false;
    }
    return i;
  }

  // digit ( digit | '.' | [eE][+-]?digit )*, ending on anything but '.'.
  std::size_t numberEnd(std::size_t p) const {
    std::size_t i = p + 1;
    std::size_t good = i;
    while (has(i)) {
      const char c = text_[i];
      if (isDigit(c)) {
        good = ++i;
      } else if (c == '.') {
        ++i;
      } else if (c == 'e' || c == 'E') {
        std::size_t j = i + 1;
        if (at(j) == '+' || at(j) == '-') ++j;
        if (!isDigit(at(j))) break;
        i = j + 1;
        good = i;
      } else {
        break;
      }
    }
    return good;
  }

  // The end of a "/* ... */" comment starting at p, or 0 when it is never closed. The last
  // search is reused while it still answers, so that many unclosed openers cost linear time.
  std::size_t blockCommentEnd(std::size_t p) {
    constexpr std::size_t npos = std::string_view::npos;
    const std::size_t from = p + 2;
    const bool reusable = closeSearchedFrom_ != npos && from >= closeSearchedFrom_ &&
                          (closeFound_ == npos || closeFound_ >= from);
    if (!reusable) {
      closeFound_ = text_.find("*/", from);
      closeSearchedFrom_ = from;
    }
    return closeFound_ == npos ? 0 : closeFound_ + 2;
  }

  // "<<" "-"? Ident Newline at p: the end of the opener, or 0.
  std::size_t heredocOpenerEnd(std::size_t p) const {
    std::size_t i = p + 2;
    if (at(i) == '-') ++i;
    const std::size_t idEnd = identEnd(i);
    if (idEnd == i) return 0;
    if (at(idEnd) == '\n') return idEnd + 1;
    if (at(idEnd) == '\r' && at(idEnd + 1) == '\n') return idEnd + 2;
    return 0;
  }

  void scanNonAscii(std::size_t p, std::size_t& next) {
    const unicode::Decoded d = unicode::decodeUtf8(text_, p);
    if (d.valid && unicode::isIdStart(d.rune)) {
      next = identEnd(p);
      emit(TokenKind::ident, p, next);
      return;
    }
    const std::size_t len = lenientUtf8Length(text_, p);
    if (len == 0) {
      next = p + 1;
      emit(TokenKind::badUtf8, p, next);
    } else {
      next = p + len;
      emit(TokenKind::invalid, p, next);
    }
  }

  std::size_t scanNormal(std::size_t p) {
    const char c = text_[p];
    std::size_t next = p + 1;
    auto one = [&](TokenKind k) { emit(k, p, p + 1); };
    auto two = [&](char second, TokenKind pair, TokenKind single) {
      if (at(p + 1) == second) {
        next = p + 2;
        emit(pair, p, next);
      } else {
        emit(single, p, next);
      }
    };
    switch (c) {
      case ' ':
      case '\t':
        while (at(next) == ' ' || at(next) == '\t') ++next;
        break;
      case '#':
        next = lineCommentEnd(p);
        emit(TokenKind::comment, p, next);
        break;
      case '/':
        if (at(p + 1) == '/') {
          next = lineCommentEnd(p);
          emit(TokenKind::comment, p, next);
        } else if (at(p + 1) == '*' && blockCommentEnd(p) != 0) {
          next = blockCommentEnd(p);
          emit(TokenKind::comment, p, next);
        } else {
          one(TokenKind::slash);
        }
        break;
      case '\n':
        one(TokenKind::newline);
        break;
      case '\r':
        if (at(p + 1) == '\n') {
          next = p + 2;
          emit(TokenKind::newline, p, next);
        } else {
          one(TokenKind::invalid);
        }
        break;
      case '=':
        if (at(p + 1) == '=') {
          next = p + 2;
          emit(TokenKind::equalOp, p, next);
        } else if (at(p + 1) == '>') {
          next = p + 2;
          emit(TokenKind::fatArrow, p, next);
        } else {
          one(TokenKind::equal);
        }
        break;
      case '!':
        two('=', TokenKind::notEqual, TokenKind::bang);
        break;
      case '>':
        two('=', TokenKind::greaterThanEq, TokenKind::greaterThan);
        break;
      case '<':
        if (at(p + 1) == '<' && heredocOpenerEnd(p) != 0) {
          next = heredocOpenerEnd(p);
          beginHeredoc(p, next);
        } else {
          two('=', TokenKind::lessThanEq, TokenKind::lessThan);
        }
        break;
      case '&':
        two('&', TokenKind::logicalAnd, TokenKind::bitwiseAnd);
        break;
      case '|':
        two('|', TokenKind::logicalOr, TokenKind::bitwiseOr);
        break;
      case ':':
        two(':', TokenKind::doubleColon, TokenKind::colon);
        break;
      case '.':
        if (at(p + 1) == '.' && at(p + 2) == '.') {
          next = p + 3;
          emit(TokenKind::ellipsis, p, next);
        } else {
          one(TokenKind::dot);
        }
        break;
      case '~':
        if (at(p + 1) == '}') {
          next = p + 2;
          closeBrace(p, next, true);
        } else {
          one(TokenKind::bitwiseNot);
        }
        break;
      case '{':
        one(TokenKind::oBrace);
        ++braces_;
        break;
      case '}':
        closeBrace(p, next, false);
        break;
      case '"':
        one(TokenKind::oQuote);
        push(Mode::quoted);
        break;
      case '[':
        one(TokenKind::oBrack);
        break;
      case ']':
        one(TokenKind::cBrack);
        break;
      case '(':
        one(TokenKind::oParen);
        break;
      case ')':
        one(TokenKind::cParen);
        break;
      case ',':
        one(TokenKind::comma);
        break;
      case '*':
        one(TokenKind::star);
        break;
      case '%':
        one(TokenKind::percent);
        break;
      case '+':
        one(TokenKind::plus);
        break;
      case '-':
        one(TokenKind::minus);
        break;
      case '?':
        one(TokenKind::question);
        break;
      case '^':
        one(TokenKind::bitwiseXor);
        break;
      case ';':
        one(TokenKind::semicolon);
        break;
      case '`':
        one(TokenKind::backtick);
        break;
      case '\'':
        one(TokenKind::apostrophe);
        break;
      default:
        if (isDigit(c)) {
          next = numberEnd(p);
          emit(TokenKind::numberLit, p, next);
        } else if (byteOf(c) >= 0x80U) {
          scanNonAscii(p, next);
        } else if (c == '_' || unicode::isIdStart(static_cast<char32_t>(c))) {
          next = identEnd(p);
          emit(TokenKind::ident, p, next);
        } else {
          one(TokenKind::invalid);
        }
        break;
    }
    return next;
  }

  std::size_t lineCommentEnd(std::size_t p) const {
    const std::size_t nl = text_.find('\n', p);
    return nl == std::string_view::npos ? text_.size() : nl + 1;
  }

  void closeBrace(std::size_t p, std::size_t end, bool stripMarker) {
    const bool closesSequence = !returnBraces_.empty() && returnBraces_.back() == braces_;
    // "~}" is always a sequence end, so that the parser can report it when it closes an
    // ordinary brace.
    emit(closesSequence || stripMarker ? TokenKind::templateSeqEnd : TokenKind::cBrace, p, end);
    --braces_;
    if (closesSequence) {
      returnBraces_.pop_back();
      pop();
    }
  }

  void beginHeredoc(std::size_t p, std::size_t end) {
    emit(TokenKind::oHeredoc, p, end);
    std::size_t markerBegin = p + 2;
    if (text_[markerBegin] == '-') ++markerBegin;
    std::size_t markerEnd = end - 1;
    if (text_[markerEnd - 1] == '\r') --markerEnd;
    heredocs_.push_back(Heredoc{text_.substr(markerBegin, markerEnd - markerBegin), true});
    push(Mode::heredoc);
  }

  // "$${", "$${~" (an escaped sequence opener) or a lone "$" before anything but "{" (and the
  // same with "%"): the end of that literal, or 0.
  std::size_t escapeLiteralEnd(std::size_t p, bool* lone) const {
    const char c = text_[p];
    *lone = false;
    if (at(p + 1) == c && at(p + 2) == '{') return at(p + 3) == '~' ? p + 4 : p + 3;
    if (has(p + 1)) {
      *lone = true;
      return p + 1;
    }
    return 0;
  }

  std::size_t scanQuoted(std::size_t p) {
    if (const std::size_t end = sequenceOpener(p); end != 0) {
      beginSequence(text_[p] == '$' ? TokenKind::templateInterp : TokenKind::templateControl, p,
                    end);
      return end;
    }
    const char c = text_[p];
    if (c == '"') {
      emit(TokenKind::cQuote, p, p + 1);
      pop();
      return p + 1;
    }
    if (c == '$' || c == '%') {
      bool lone = false;
      if (const std::size_t end = escapeLiteralEnd(p, &lone); end != 0) {
        emit(TokenKind::quotedLit, p, end);
        return end;
      }
      emit(TokenKind::invalid, p, p + 1);
      return p + 1;
    }
    if (c == '\r' || c == '\n') {
      std::size_t end = p + 1;
      while (at(end) == '\r' || at(end) == '\n') ++end;
      emit(TokenKind::quotedNewline, p, end);
      return end;
    }
    std::size_t end = p;
    while (has(end)) {
      const char d = text_[end];
      if (d == '$' || d == '%' || d == '"' || d == '\r' || d == '\n') break;
      if (d == '\\') {
        if (!has(end + 1) || at(end + 1) == '\r' || at(end + 1) == '\n') break;
        const std::size_t len = lenientUtf8Length(text_, end + 1);
        if (len == 0) break;
        end += 1 + len;
        continue;
      }
      const std::size_t len = lenientUtf8Length(text_, end);
      if (len == 0) break;
      end += len;
    }
    if (end > p) {
      emit(TokenKind::quotedLit, p, end);
      return end;
    }
    // A backslash with nothing usable after it, or a byte that starts no UTF-8 sequence.
    if (c == '\\') {
      emit(TokenKind::invalid, p, p + 1);
    } else {
      emit(TokenKind::badUtf8, p, p + 1);
    }
    return p + 1;
  }

  // False when nothing matches at p.
  bool scanHeredoc(std::size_t& p) {
    if (const std::size_t end = sequenceOpener(p); end != 0) {
      beginSequence(text_[p] == '$' ? TokenKind::templateInterp : TokenKind::templateControl, p,
                    end);
      p = end;
      return true;
    }
    std::size_t end = p;
    bool lone = false;
    const char c = text_[p];
    if (c == '$' || c == '%') {
      end = escapeLiteralEnd(p, &lone);
      if (end == 0) return false;
    } else {
      while (has(end)) {
        const char d = text_[end];
        if (d == '$' || d == '%' || d == '\r' || d == '\n') break;
        const std::size_t len = lenientUtf8Length(text_, end);
        if (len == 0) break;
        end += len;
      }
    }
    std::size_t eol = 0;
    if (!lone) {
      if (at(end) == '\n') {
        eol = 1;
      } else if (at(end) == '\r' && at(end + 1) == '\n') {
        eol = 2;
      }
    }
    if (eol != 0) {
      endHeredocLine(p, end + eol, eol);
      p = end + eol;
      return true;
    }
    if (end > p) {
      heredocs_.back().startOfLine = false;
      emit(TokenKind::stringLit, p, end);
      p = end;
      return true;
    }
    if (lenientUtf8Length(text_, p) == 0) {
      emit(TokenKind::badUtf8, p, p + 1);
      ++p;
      return true;
    }
    return false;
  }

  // A heredoc line ending in a newline: either the closing marker or literal text.
  void endHeredocLine(std::size_t begin, std::size_t end, std::size_t eol) {
    Heredoc& doc = heredocs_.back();
    if (doc.startOfLine && trimSpace(text_.substr(begin, end - begin)) == doc.marker) {
      // The marker and its newline are separate tokens: the newline still ends the
      // attribute that the heredoc is the value of.
      emit(TokenKind::cHeredoc, begin, end - eol);
      emit(TokenKind::newline, end - eol, end);
      heredocs_.pop_back();
      pop();
      return;
    }
    doc.startOfLine = true;
    emit(TokenKind::stringLit, begin, end);
  }

  std::string_view text_;
  Pos pos_;
  std::vector<Token> tokens_;
  std::vector<Mode> modes_;
  int braces_ = 0;
  std::vector<int> returnBraces_;
  std::vector<Heredoc> heredocs_;
  std::size_t closeSearchedFrom_ = std::string_view::npos;
  std::size_t closeFound_ = std::string_view::npos;
};

}  // namespace

void advancePos(Pos& pos, std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto b = byteOf(bytes[i]);
    std::size_t next = 0;
    // An ASCII character followed by ASCII (or nothing) is a cluster of its own, except CR LF.
    if (b < 0x80U && (i + 1 == n || byteOf(bytes[i + 1]) < 0x80U)) {
      next = (b == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? i + 2 : i + 1;
    } else {
      next = unicode::nextGraphemeBreak(bytes, i);
    }
    const std::string_view cluster = bytes.substr(i, next - i);
    if (cluster == "\n" || cluster == "\r\n") {
      ++pos.line;
      pos.column = 1;
    } else {
      ++pos.column;
    }
    i = next;
  }
  pos.byte += n;
}

std::vector<Token> scanTokens(std::string_view text) {
  return Scanner(text).run();
}

Diagnostics checkInvalidTokens(const std::vector<Token>& tokens, const std::string& filename) {
  Diagnostics diags;
  int toldBitwise = 0;
  int toldBacktick = 0;
  int toldApostrophe = 0;
  bool toldSemicolon = false;
  bool toldBadUtf8 = false;
  auto add = [&](const Token& t, const char* summary, std::string detail) {
    diags.push_back(Diagnostic{Severity::error, summary, std::move(detail), tokenRange(t, filename),
                               std::nullopt});
  };
  for (const Token& t : tokens) {
    switch (t.kind) {
      case TokenKind::bitwiseAnd:
      case TokenKind::bitwiseOr:
      case TokenKind::bitwiseNot:
      case TokenKind::bitwiseXor: {
        if (toldBitwise >= 4) break;
        std::string detail = "Bitwise operators are not supported.";
        if (t.kind == TokenKind::bitwiseAnd) detail += " Did you mean boolean AND (\"&&\")?";
        if (t.kind == TokenKind::bitwiseOr) detail += " Did you mean boolean OR (\"||\")?";
        if (t.kind == TokenKind::bitwiseNot) detail += " Did you mean boolean NOT (\"!\")?";
        add(t, "Unsupported operator", std::move(detail));
        ++toldBitwise;
        break;
      }
      case TokenKind::backtick:
        // Every other one only, so that both ends of a back-quoted string are not reported.
        if (toldBacktick % 2 == 0) {
          add(t, "Invalid character",
              "The \"`\" character is not valid. To create a multi-line string, use the "
              "\"heredoc\" syntax, like \"<<EOT\".");
        }
        if (toldBacktick <= 2) ++toldBacktick;
        break;
      case TokenKind::apostrophe:
        if (toldApostrophe % 2 == 0) {
          add(t, "Invalid character",
              "Single quotes are not valid. Use double quotes (\") to enclose strings.");
        }
        if (toldApostrophe <= 2) ++toldApostrophe;
        break;
      case TokenKind::semicolon:
        if (!toldSemicolon) {
          add(t, "Invalid character",
              "The \";\" character is not valid. Use newlines to separate arguments and blocks, "
              "and commas to separate items in collection values.");
          toldSemicolon = true;
        }
        break;
      case TokenKind::badUtf8:
        if (!toldBadUtf8) {
          add(t, "Invalid character encoding",
              "All input files must be UTF-8 encoded. Ensure that UTF-8 encoding is selected in "
              "your editor.");
          toldBadUtf8 = true;
        }
        break;
      case TokenKind::quotedNewline:
        add(t, "Invalid multi-line string",
            "Quoted strings may not be split over multiple lines. To produce a multi-line string, "
            "either use the \\n escape to represent a newline character or use the \"heredoc\" "
            "multi-line template syntax.");
        break;
      case TokenKind::invalid:
        if (t.bytes == "\xE2\x80\x9C" || t.bytes == "\xE2\x80\x9D") {
          add(t, "Invalid character",
              "\"Curly quotes\" are not valid here. These can sometimes be inadvertently "
              "introduced when sharing code via documents or discussion forums. It might help to "
              "replace the character with a \"straight quote\".");
        } else {
          add(t, "Invalid character", "This character is not used within the language.");
        }
        break;
      default:
        break;
    }
  }
  return diags;
}

}  // namespace platform::hcl
