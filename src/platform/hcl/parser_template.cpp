// Templates: quoted strings and heredocs with their interpolations, if/for directives, strip
// markers and the indentation trimming of flush heredocs.
#include <climits>
#include <utility>

#include "platform/hcl/parser.h"
#include "platform/hcl/string_literal.h"
#include "platform/text/quote.h"
#include "platform/unicode/unicode.h"

namespace platform::hcl {

// One piece of a template before its directives are matched up: literal text (trimmed
// already), an interpolation, a directive, or the template's end.
struct Parser::TemplatePart {
  enum class Kind { literal, interp, ifDirective, forDirective, elseDirective, endIf, endFor, end };
  Kind kind = Kind::literal;
  std::string text;
  NodePtr expr;  // interpolated expression, if condition or for collection
  std::string keyVar;
  std::string valueVar;
  Range range;
};

namespace {

// The end of the leading white space of `s` (Unicode White_Space).
std::size_t leadingSpaceEnd(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unicode::Decoded d = unicode::decodeUtf8(s, i);
    if (!d.valid || !unicode::isSpace(d.rune)) break;
    i += d.length;
  }
  return i;
}

void trimLeftSpace(std::string& s) {
  s.erase(0, leadingSpaceEnd(s));
}

void trimRightSpace(std::string& s) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unicode::Decoded d = unicode::decodeUtf8(s, i);
    i += d.length;
    if (!d.valid || !unicode::isSpace(d.rune)) end = i;
  }
  s.erase(end);
}

std::size_t clusterCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i = unicode::nextGraphemeBreak(s, i)) ++n;
  return n;
}

}  // namespace

// Matches up the directives of a list of template parts and builds the expressions.
class Parser::TemplateBuilder {
 public:
  TemplateBuilder(std::vector<TemplatePart>& parts, const std::string& filename, Diagnostics& diags)
      : parts_(parts), filename_(filename), diags_(diags) {}

  std::vector<NodePtr> root() {
    std::vector<NodePtr> exprs;
    while (peek().kind != TemplatePart::Kind::end) exprs.push_back(expression());
    return exprs;
  }

 private:
  using Kind = TemplatePart::Kind;

  TemplatePart& peek() { return parts_[pos_]; }
  TemplatePart& read() {
    TemplatePart& p = parts_[pos_];
    if (p.kind != Kind::end) ++pos_;
    return p;
  }

  void error(std::string summary, std::string detail, Range subject) {
    diags_.push_back(Diagnostic{Severity::error, std::move(summary), std::move(detail),
                                std::move(subject), std::nullopt});
  }

  static const char* name(Kind k) {
    switch (k) {
      case Kind::elseDirective:
        return "else";
      case Kind::endIf:
        return "endif";
      default:
        return "endfor";
    }
  }

  static NodePtr emptyString(Range at) {
    return std::make_unique<LiteralExpr>(Value::string(""), std::move(at));
  }

  NodePtr expression() {
    TemplatePart& next = peek();
    switch (next.kind) {
      case Kind::literal:
        read();
        return std::make_unique<LiteralExpr>(Value::string(unicode::toNFC(next.text)), next.range);
      case Kind::interp:
        read();
        return std::move(next.expr);
      case Kind::ifDirective:
      case Kind::forDirective: {
        if (depth_ >= Parser::kMaxNesting) return skipTooDeep();
        ++depth_;
        NodePtr n = next.kind == Kind::ifDirective ? ifDirective() : forDirective();
        --depth_;
        return n;
      }
      case Kind::end:
        read();
        error("Unexpected end of template",
              "The control directives within this template are unbalanced.", next.range);
        return std::make_unique<LiteralExpr>(Value::unknown(), next.range);
      default:
        read();
        error(std::string("Unexpected ") + name(next.kind) + " directive",
              "The control directives within this template are unbalanced.", next.range);
        return std::make_unique<LiteralExpr>(Value::unknown(), next.range);
    }
  }

  // Skips a directive nested too deeply, up to its matching end, without recursing.
  NodePtr skipTooDeep() {
    const Range at = read().range;
    if (!tooDeepReported_) {
      tooDeepReported_ = true;
      error("Nesting too deep",
            "Blocks, expressions and templates may be nested at most 256 levels deep.", at);
    }
    int open = 1;
    while (open > 0 && peek().kind != Kind::end) {
      const Kind k = read().kind;
      if (k == Kind::ifDirective || k == Kind::forDirective) ++open;
      if (k == Kind::endIf || k == Kind::endFor) --open;
    }
    return std::make_unique<LiteralExpr>(Value::unknown(), at);
  }

  static NodePtr joined(std::vector<NodePtr> exprs) {
    Range r = rangeBetween(exprs.front()->range(), exprs.back()->range());
    return std::make_unique<TemplateExpr>(std::move(exprs), std::move(r));
  }

  NodePtr ifDirective() {
    TemplatePart& open = read();
    std::vector<NodePtr> ifExprs;
    std::vector<NodePtr> elseExprs;
    bool inElse = false;
    Range endifRange;
    for (;;) {
      TemplatePart& next = peek();
      if (next.kind == Kind::end) {
        error("Unexpected end of template",
              "The if directive at " + rangeText(open.range) +
                  " is missing its corresponding endif directive.",
              next.range);
        return std::make_unique<LiteralExpr>(Value::unknown(), next.range);
      }
      if (next.kind == Kind::elseDirective || next.kind == Kind::endIf ||
          next.kind == Kind::endFor) {
        read();
        if (next.kind == Kind::elseDirective && !inElse) {
          inElse = true;
          continue;
        }
        if (next.kind == Kind::endIf) {
          endifRange = next.range;
          break;
        }
        if (next.kind == Kind::elseDirective) {
          error("Unexpected else directive",
                "Already in the else clause for the if started at " + rangeText(open.range) + ".",
                next.range);
        } else {
          error(std::string("Unexpected ") + name(next.kind) + " directive",
                "Expecting an endif directive for the if started at " + rangeText(open.range) + ".",
                next.range);
        }
        return std::make_unique<LiteralExpr>(Value::unknown(), next.range);
      }
      (inElse ? elseExprs : ifExprs).push_back(expression());
    }
    if (ifExprs.empty())
      ifExprs.push_back(emptyString({filename_, open.range.end, open.range.end}));
    if (elseExprs.empty()) {
      elseExprs.push_back(emptyString({filename_, endifRange.start, endifRange.start}));
    }
    Range r = rangeBetween(open.range, endifRange);
    return std::make_unique<ConditionalExpr>(std::move(open.expr), joined(std::move(ifExprs)),
                                             joined(std::move(elseExprs)), std::move(r));
  }

  NodePtr forDirective() {
    TemplatePart& open = read();
    std::vector<NodePtr> content;
    Range endforRange;
    for (;;) {
      TemplatePart& next = peek();
      if (next.kind == Kind::end) {
        error("Unexpected end of template",
              "The for directive at " + rangeText(open.range) +
                  " is missing its corresponding endfor directive.",
              next.range);
        return std::make_unique<LiteralExpr>(Value::unknown(), next.range);
      }
      if (next.kind == Kind::elseDirective || next.kind == Kind::endIf ||
          next.kind == Kind::endFor) {
        read();
        if (next.kind == Kind::endFor) {
          endforRange = next.range;
          break;
        }
        if (next.kind == Kind::elseDirective) {
          error("Unexpected else directive", "An else clause is not expected for a for directive.",
                next.range);
        } else {
          error(std::string("Unexpected ") + name(next.kind) + " directive",
                "Expecting an endfor directive corresponding to the for directive at " +
                    rangeText(open.range) + ".",
                next.range);
        }
        return std::make_unique<LiteralExpr>(Value::unknown(), next.range);
      }
      content.push_back(expression());
    }
    if (content.empty())
      content.push_back(emptyString({filename_, open.range.end, open.range.end}));

    ForExpr::Parts parts;
    parts.keyVar = std::move(open.keyVar);
    parts.valueVar = std::move(open.valueVar);
    parts.collection = std::move(open.expr);
    parts.valueExpr = joined(std::move(content));
    parts.range = rangeBetween(open.range, endforRange);
    parts.openRange = open.range;
    parts.closeRange = endforRange;
    return std::make_unique<TemplateJoinExpr>(std::make_unique<ForExpr>(std::move(parts)));
  }

  std::vector<TemplatePart>& parts_;
  const std::string& filename_;
  Diagnostics& diags_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool tooDeepReported_ = false;
};

namespace {

// A flush heredoc (<<-) loses the indentation common to its lines: the least leading white
// space (in grapheme clusters) of any line that starts with text and is not blank. A line
// starting with an interpolation or directive counts as unindented.
void flushHeredocParts(std::vector<Parser::TemplatePart>& parts) {
  using Kind = Parser::TemplatePart::Kind;
  std::size_t minSpaces = SIZE_MAX;
  bool newline = true;
  std::vector<std::size_t> adjust;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Parser::TemplatePart& part = parts[i];
    if (newline) {
      newline = false;
      std::size_t spaces = 0;
      if (part.kind == Kind::literal) {
        const std::size_t spaceBytes = leadingSpaceEnd(part.text);
        if (spaceBytes == part.text.size() && part.text.ends_with('\n')) {
          spaces = SIZE_MAX;  // a blank line does not count
        } else {
          spaces = clusterCount(std::string_view(part.text).substr(0, spaceBytes));
          adjust.push_back(i);
        }
      } else if (part.kind == Kind::end) {
        break;
      }
      if (spaces < minSpaces) minSpaces = spaces;
    }
    if (part.kind == Kind::literal && part.text.ends_with('\n')) newline = true;
  }
  for (std::size_t i : adjust) {
    Parser::TemplatePart& part = parts[i];
    std::size_t bytes = 0;
    for (std::size_t n = 0; n < minSpaces && bytes < part.text.size(); ++n) {
      bytes = unicode::nextGraphemeBreak(part.text, bytes);
    }
    part.text.erase(0, bytes);
    part.range.start.column += static_cast<int>(minSpaces);
    part.range.start.byte += bytes;
  }
}

// Joins neighbouring pieces of literal text, after all trimming is done.
void meldLiterals(std::vector<Parser::TemplatePart>& parts) {
  using Kind = Parser::TemplatePart::Kind;
  std::size_t out = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (out > 0 && parts[out - 1].kind == Kind::literal && parts[i].kind == Kind::literal) {
      parts[out - 1].text += parts[i].text;
      parts[out - 1].range.end = parts[i].range.end;
      continue;
    }
    if (out != i) parts[out] = std::move(parts[i]);
    ++out;
  }
  parts.resize(out);
}

}  // namespace

NodePtr Parser::parseTemplate(const Token& open) {
  const TokenKind closer = oppositeBracket(open.kind);
  const bool flush = open.kind == TokenKind::oHeredoc && open.bytes.starts_with("<<-");
  Range srcRange;
  std::vector<TemplatePart> parts = parseTemplateParts(closer, &srcRange);
  if (flush) flushHeredocParts(parts);
  meldLiterals(parts);
  // A template that is a single interpolation yields that value as it is.
  const bool passthrough = parts.size() == 2 && parts[0].kind == TemplatePart::Kind::interp;
  std::vector<NodePtr> exprs = TemplateBuilder(parts, filename_, diags_).root();

  Range whole = rangeBetween(range(open), prevRange());
  if (passthrough) {
    return bounded(std::make_unique<TemplateWrapExpr>(std::move(exprs.front()), std::move(whole)));
  }
  return bounded(std::make_unique<TemplateExpr>(std::move(exprs), std::move(whole)));
}

std::vector<Parser::TemplatePart> Parser::parseTemplateParts(TokenKind end, Range* srcRange) {
  using Kind = TemplatePart::Kind;
  std::vector<TemplatePart> parts;
  const Range startRange = nextRange();
  Range endRange;
  bool ltrimNext = false;
  bool nextCanTrimPrev = false;

  // "${~" and "%{~" strip the white space at the end of the literal text just before them.
  auto trimPrevious = [&](const Token& opener, bool canTrimPrev) {
    if (canTrimPrev && opener.bytes.size() == 3 && opener.bytes[2] == '~' && !parts.empty() &&
        parts.back().kind == Kind::literal) {
      trimRightSpace(parts.back().text);
    }
  };
  // "~}" strips the white space at the start of the literal text just after it.
  auto closeSequence = [&](const Token& close) {
    read();
    if (close.bytes.size() == 2 && close.bytes[0] == '~') ltrimNext = true;
  };

  for (;;) {
    const Token next = read();
    if (next.kind == end) {
      endRange = range(next);
      break;
    }
    const bool ltrim = ltrimNext;
    ltrimNext = false;
    const bool canTrimPrev = nextCanTrimPrev;
    nextCanTrimPrev = false;

    if (next.kind == TokenKind::stringLit || next.kind == TokenKind::quotedLit) {
      TemplatePart part;
      part.kind = Kind::literal;
      part.text = decodeLiteral(next, filename_, diags_);
      if (ltrim) trimLeftSpace(part.text);
      part.range = range(next);
      parts.push_back(std::move(part));
      nextCanTrimPrev = true;
      continue;
    }

    if (next.kind == TokenKind::templateInterp) {
      trimPrevious(next, canTrimPrev);
      pushNewlines(false);
      NodePtr expr = parseExpression();
      const Token close = peek();
      if (close.kind != TokenKind::templateSeqEnd) {
        if (!recovery_) {
          if (close.kind == TokenKind::eof) {
            error("Unclosed template interpolation sequence",
                  "There is no closing brace for this interpolation sequence before the end of "
                  "the file. This might be caused by incorrect nesting inside the given "
                  "expression.",
                  startRange);
          } else if (close.kind == TokenKind::colon) {
            error("Extra characters after interpolation expression",
                  "Template interpolation doesn't expect a colon at this location. Did you intend "
                  "this to be a literal sequence to be processed as part of another language? If "
                  "so, you can escape it by starting with \"$${\" instead of just \"${\".",
                  range(close), rangeBetween(startRange, range(close)));
          } else if ((close.kind == TokenKind::cQuote || close.kind == TokenKind::oQuote) &&
                     end == TokenKind::cQuote) {
            // An errant quote inside the sequence: its closing brace is probably missing.
            error("Unclosed template interpolation sequence",
                  "There is no closing brace for this interpolation sequence before the end of "
                  "the quoted template. This might be caused by incorrect nesting inside the "
                  "given expression.",
                  startRange);
          } else {
            error("Extra characters after interpolation expression",
                  "Expected a closing brace to end the interpolation expression, but found extra "
                  "characters.\n\nThis can happen when you include interpolation syntax for "
                  "another language, such as shell scripting, but forget to escape the "
                  "interpolation start token. If this is an embedded sequence for another "
                  "language, escape it by starting with \"$${\" instead of just \"${\".",
                  range(close), rangeBetween(startRange, range(close)));
          }
        }
        recover(TokenKind::templateSeqEnd);
      } else {
        closeSequence(close);
      }
      popNewlines();
      TemplatePart part;
      part.kind = Kind::interp;
      part.expr = std::move(expr);
      part.range = rangeBetween(range(next), range(close));
      parts.push_back(std::move(part));
      continue;
    }

    if (next.kind == TokenKind::templateControl) {
      trimPrevious(next, canTrimPrev);
      pushNewlines(false);
      std::string_view keyword;
      if (parseTemplateDirective(next, parts, &keyword)) {
        const Token close = peek();
        if (close.kind != TokenKind::templateSeqEnd) {
          if (!recovery_) {
            error("Extra characters in " + std::string(keyword) + " marker",
                  "Expected a closing brace to end the sequence, but found extra characters.",
                  range(close), rangeBetween(startRange, range(close)));
          }
          recover(TokenKind::templateSeqEnd);
        } else {
          closeSequence(close);
        }
      }
      popNewlines();
      continue;
    }

    if (!recovery_) {
      error("Unterminated template string", "No closing marker was found for the string.",
            range(next), rangeBetween(startRange, range(next)));
    }
    endRange = range(recover(end));
    break;
  }

  if (parts.empty()) {
    // An empty template is an empty string, placed just after the opening marker's content
    // start (for "" that is just after the closing quote).
    TemplatePart part;
    part.kind = Kind::literal;
    part.range = Range{filename_, startRange.end, startRange.end};
    parts.push_back(std::move(part));
  }
  TemplatePart endPart;
  endPart.kind = Kind::end;
  endPart.range = endRange;
  parts.push_back(std::move(endPart));
  *srcRange = rangeBetween(startRange, endRange);
  return parts;
}

// Reads a directive after its "%{": false when it was abandoned (and skipped to its end).
bool Parser::parseTemplateDirective(const Token& opener, std::vector<TemplatePart>& parts,
                                    std::string_view* keyword) {
  using Kind = TemplatePart::Kind;
  const Token kw = peek();
  *keyword = kw.bytes;
  if (kw.kind != TokenKind::ident) {
    if (!recovery_) {
      error("Invalid template directive",
            "A template directive keyword (\"if\", \"for\", etc) is expected at the beginning of "
            "a %{ sequence.",
            range(kw), rangeBetween(range(opener), range(kw)));
    }
    recover(TokenKind::templateSeqEnd);
    return false;
  }
  read();

  TemplatePart part;
  if (kw.bytes == "if") {
    part.kind = Kind::ifDirective;
    part.expr = parseExpression();
  } else if (kw.bytes == "else") {
    part.kind = Kind::elseDirective;
  } else if (kw.bytes == "endif") {
    part.kind = Kind::endIf;
  } else if (kw.bytes == "endfor") {
    part.kind = Kind::endFor;
  } else if (kw.bytes == "for") {
    part.kind = Kind::forDirective;
    auto fail = [&](const char* detail) {
      if (!recovery_) error("Invalid 'for' directive", detail, nextRange());
      recover(TokenKind::templateSeqEnd);
      return false;
    };
    if (peek().kind != TokenKind::ident)
      return fail("For directive requires variable name after 'for'.");
    part.valueVar = std::string(read().bytes);
    if (peek().kind == TokenKind::comma) {
      part.keyVar = std::move(part.valueVar);
      read();
      if (peek().kind != TokenKind::ident) {
        return fail("For directive requires value variable name after comma.");
      }
      part.valueVar = std::string(read().bytes);
    }
    if (!(peek().kind == TokenKind::ident && peek().bytes == "in")) {
      return fail("For directive requires 'in' keyword after names.");
    }
    read();
    part.expr = parseExpression();
  } else {
    if (!recovery_) {
      const std::vector<std::string_view> keywords{"if", "for", "else", "endif", "endfor"};
      std::string suggestion = nameSuggestion(kw.bytes, keywords);
      if (!suggestion.empty()) suggestion = " Did you mean " + text::quote(suggestion) + "?";
      error("Invalid template control keyword",
            text::quote(kw.bytes) + " is not a valid template control keyword." + suggestion,
            range(kw), rangeBetween(range(opener), range(kw)));
    }
    recover(TokenKind::templateSeqEnd);
    return false;
  }
  part.range = rangeBetween(range(opener), nextRange());
  parts.push_back(std::move(part));
  return true;
}

}  // namespace platform::hcl
