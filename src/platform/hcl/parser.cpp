#include "platform/hcl/parser.h"

#include <unordered_map>
#include <utility>

#include "platform/hcl/string_literal.h"
#include "platform/number/number.h"
#include "platform/text/quote.h"

namespace platform::hcl {

namespace {

bool isKeyword(const Token& t, std::string_view word) {
  return t.kind == TokenKind::ident && t.bytes == word;
}

constexpr const char* kTooDeepSummary = "Nesting too deep";
constexpr const char* kTooDeepDetail =
    "Blocks, expressions and templates may be nested at most 256 levels deep.";

}  // namespace

// Counts one level of recursion for as long as it lives.
class Parser::DepthGuard {
 public:
  explicit DepthGuard(Parser& p) : p_(p) { ++p_.depth_; }
  ~DepthGuard() { --p_.depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool tooDeep() const { return p_.depth_ > kMaxNesting; }

 private:
  Parser& p_;
};

// ---------------------------------------------------------------------------------------
// Token access

Token Parser::nextToken(std::size_t* nextIndex) const {
  const bool newlines = includeNewlines_.back();
  for (std::size_t i = nextIndex_; i < tokens_.size(); ++i) {
    const Token& tok = tokens_[i];
    if (tok.kind == TokenKind::comment) {
      // A line comment carries the newline that ends it, and stands for that newline where
      // newlines count (with the whole comment as its range).
      if (newlines && !tok.bytes.empty() && tok.bytes.back() == '\n') {
        *nextIndex = i + 1;
        return Token{TokenKind::newline, tok.bytes.substr(tok.bytes.size() - 1), tok.start,
                     tok.end};
      }
      continue;
    }
    if (tok.kind == TokenKind::newline && !newlines) continue;
    *nextIndex = i + 1;
    return tok;
  }
  *nextIndex = tokens_.size();
  return tokens_.back();
}

const Token& Parser::peek() const {
  // The same token is looked at many times before it is read.
  const bool newlines = includeNewlines_.back();
  if (!peekValid_ || peekFrom_ != nextIndex_ || peekNewlines_ != newlines) {
    peeked_ = nextToken(&peekNext_);
    peekFrom_ = nextIndex_;
    peekNewlines_ = newlines;
    peekValid_ = true;
  }
  return peeked_;
}

Token Parser::read() {
  Token t = peek();
  nextIndex_ = peekNext_;
  return t;
}

Range Parser::prevRange() const {
  // Before anything is read, the file's body starts at the first token that counts (a line
  // comment counts as the newline it ends with; a /* */ comment does not count).
  if (nextIndex_ == 0) return nextRange();
  return range(tokens_[nextIndex_ - 1]);
}

void Parser::error(std::string summary, std::string detail, Range subject) {
  diags_.push_back(
      Diagnostic{Severity::error, std::move(summary), std::move(detail), std::move(subject), {}});
}

void Parser::error(std::string summary, std::string detail, Range subject, Range context) {
  diags_.push_back(Diagnostic{Severity::error, std::move(summary), std::move(detail),
                              std::move(subject), std::move(context)});
}

// ---------------------------------------------------------------------------------------
// Recovery

TokenKind Parser::oppositeBracket(TokenKind kind) {
  switch (kind) {
    case TokenKind::oBrace:
      return TokenKind::cBrace;
    case TokenKind::oBrack:
      return TokenKind::cBrack;
    case TokenKind::oParen:
      return TokenKind::cParen;
    case TokenKind::oQuote:
      return TokenKind::cQuote;
    case TokenKind::oHeredoc:
      return TokenKind::cHeredoc;
    case TokenKind::cBrace:
      return TokenKind::oBrace;
    case TokenKind::cBrack:
      return TokenKind::oBrack;
    case TokenKind::cParen:
      return TokenKind::oParen;
    case TokenKind::cQuote:
      return TokenKind::oQuote;
    case TokenKind::cHeredoc:
      return TokenKind::oHeredoc;
    case TokenKind::templateControl:
    case TokenKind::templateInterp:
      return TokenKind::templateSeqEnd;
    case TokenKind::templateSeqEnd:
      return TokenKind::templateInterp;
    default:
      return TokenKind::none;
  }
}

Token Parser::recover(TokenKind end) {
  const TokenKind start = oppositeBracket(end);
  recovery_ = true;
  int nest = 0;
  for (;;) {
    Token tok = read();
    TokenKind kind = tok.kind;
    // Both sequence openers pair with the one sequence end.
    if (end == TokenKind::templateSeqEnd && kind == TokenKind::templateControl) {
      kind = TokenKind::templateInterp;
    }
    if (kind == start && start != TokenKind::none) {
      ++nest;
    } else if (kind == end) {
      if (nest < 1) return tok;
      --nest;
    } else if (kind == TokenKind::eof) {
      return tok;
    }
  }
}

void Parser::recoverOver(TokenKind start) {
  for (;;) {
    const Token tok = read();
    if (tok.kind == start || tok.kind == TokenKind::eof) break;
  }
  recover(oppositeBracket(start));
}

void Parser::recoverAfterBodyItem() {
  recovery_ = true;
  std::vector<TokenKind> open;
  for (;;) {
    const Token tok = read();
    switch (tok.kind) {
      case TokenKind::newline:
        if (open.empty()) return;
        break;
      case TokenKind::eof:
        return;
      case TokenKind::oBrace:
      case TokenKind::oBrack:
      case TokenKind::oParen:
      case TokenKind::oQuote:
      case TokenKind::oHeredoc:
      case TokenKind::templateInterp:
      case TokenKind::templateControl:
        open.push_back(tok.kind);
        break;
      case TokenKind::cBrace:
      case TokenKind::cBrack:
      case TokenKind::cParen:
      case TokenKind::cQuote:
      case TokenKind::cHeredoc: {
        const TokenKind opener = oppositeBracket(tok.kind);
        while (!open.empty() && open.back() != opener) open.pop_back();
        if (!open.empty()) open.pop_back();
        break;
      }
      case TokenKind::templateSeqEnd:
        while (!open.empty() && open.back() != TokenKind::templateInterp &&
               open.back() != TokenKind::templateControl) {
          open.pop_back();
        }
        if (!open.empty()) open.pop_back();
        break;
      default:
        break;
    }
  }
}

NodePtr Parser::placeholder(Range r) const {
  return std::make_unique<LiteralExpr>(Value::unknown(), std::move(r));
}

NodePtr Parser::bounded(NodePtr node) {
  if (node->height() <= kMaxNesting) return node;
  Range r = node->range();
  if (!tooDeepReported_) {
    tooDeepReported_ = true;
    error(kTooDeepSummary, kTooDeepDetail, r);
  }
  return placeholder(std::move(r));
}

// ---------------------------------------------------------------------------------------
// Structure

Body Parser::parseBody(TokenKind end) {
  Body body;
  const Range startRange = prevRange();
  Range endRange = startRange;
  // Names of the attributes kept so far, viewing the source text.
  std::unordered_map<std::string_view, std::size_t> seen;

  for (;;) {
    const Token next = peek();
    if (next.kind == end) {
      endRange = range(next);
      read();
      break;
    }
    if (next.kind == TokenKind::newline) {
      read();
      continue;
    }
    if (next.kind == TokenKind::ident) {
      Attribute attribute;
      Block block;
      switch (parseBodyItem(&attribute, &block)) {
        case ItemKind::block:
          body.blocks.push_back(std::move(block));
          break;
        case ItemKind::attribute: {
          const auto [it, added] = seen.try_emplace(next.bytes, body.attributes.size());
          if (added) {
            body.attributes.push_back(std::move(attribute));
          } else {
            const Attribute& first = body.attributes[it->second];
            error("Attribute redefined",
                  "The argument " + text::quote(attribute.name) + " was already set at " +
                      rangeText(first.nameRange) + ". Each argument may be set only once.",
                  attribute.nameRange);
          }
          break;
        }
        case ItemKind::none:
          break;
      }
      continue;
    }

    const Token bad = read();
    if (!recovery_) {
      if (bad.kind == TokenKind::oQuote) {
        error("Invalid argument name", "Argument names must not be quoted.", range(bad));
      } else if (bad.kind == TokenKind::eof) {
        if (end == TokenKind::cBrace) {
          error("Unclosed configuration block",
                "There is no closing brace for this block before the end of the file. This may "
                "be caused by incorrect brace nesting elsewhere in this file.",
                startRange);
        } else {
          error("Unclosed configuration body",
                "Found end of file before the end of this configuration body.", startRange);
        }
      } else {
        error("Argument or block definition required",
              "An argument or block definition is required here.", range(bad));
      }
    }
    endRange = prevRange();
    recover(end);
    break;
  }
  body.range = rangeBetween(startRange, endRange);
  return body;
}

Parser::ItemKind Parser::parseBodyItem(Attribute* attribute, Block* block) {
  const Token ident = read();
  if (ident.kind != TokenKind::ident) {
    recoverAfterBodyItem();
    error("Argument or block definition required",
          "An argument or block definition is required here.", range(ident));
    return ItemKind::none;
  }
  switch (peek().kind) {
    case TokenKind::equal:
      *attribute = finishParsingBodyAttribute(ident, false);
      return ItemKind::attribute;
    case TokenKind::oQuote:
    case TokenKind::oBrace:
    case TokenKind::ident:
      *block = finishParsingBodyBlock(ident);
      return ItemKind::block;
    default:
      recoverAfterBodyItem();
      error("Argument or block definition required",
            "An argument or block definition is required here. To set an argument, use the "
            "equals sign \"=\" to introduce the argument value.",
            range(ident));
      return ItemKind::none;
  }
}

Attribute Parser::finishParsingBodyAttribute(const Token& ident, bool singleLine) {
  const Token equals = read();
  const std::size_t mark = diags_.total();
  NodePtr expr = parseExpression();
  Range endRange = prevRange();
  if (recovery_ && errorsSince(mark)) {
    // Recovery inside expressions tends to stop somewhere odd; start afresh at the next item.
    recoverAfterBodyItem();
  } else if (!singleLine) {
    const Token end = peek();
    if (end.kind != TokenKind::newline && end.kind != TokenKind::eof) {
      if (!recovery_) {
        std::string summary = "Missing newline after argument";
        std::string detail = "An argument definition must end with a newline.";
        if (end.kind == TokenKind::comma) {
          summary = "Unexpected comma after argument";
          detail = "Argument definitions must be separated by newlines, not commas. " + detail;
        }
        error(std::move(summary), std::move(detail), range(end),
              rangeBetween(range(ident), range(end)));
      }
      endRange = prevRange();
      recoverAfterBodyItem();
    } else {
      endRange = prevRange();
      read();  // the newline
    }
  }
  Attribute a;
  a.name = std::string(ident.bytes);
  a.expr = std::move(expr);
  a.nameRange = range(ident);
  a.equalsRange = range(equals);
  a.range = rangeBetween(a.nameRange, endRange);
  return a;
}

Block Parser::finishParsingBodyBlock(const Token& ident) {
  Block block;
  block.type = std::string(ident.bytes);
  block.typeRange = range(ident);

  Token oBrace;
  for (;;) {
    const Token tok = peek();
    if (tok.kind == TokenKind::oBrace) {
      oBrace = read();
      break;
    }
    if (tok.kind == TokenKind::oQuote) {
      std::string label;
      Range labelRange;
      parseQuotedStringLiteral(&label, &labelRange);
      block.labels.push_back(std::move(label));
      block.labelRanges.push_back(std::move(labelRange));
      continue;
    }
    if (tok.kind == TokenKind::ident) {
      read();
      block.labels.emplace_back(tok.bytes);
      block.labelRanges.push_back(range(tok));
      continue;
    }
    const Range context = rangeBetween(block.typeRange, range(tok));
    if (tok.kind == TokenKind::equal) {
      error("Invalid block definition",
            "The equals sign \"=\" indicates an argument definition, and must not be used when "
            "defining a block.",
            range(tok), context);
    } else if (tok.kind == TokenKind::newline) {
      error("Invalid block definition",
            "A block definition must have block content delimited by \"{\" and \"}\", starting "
            "on the same line as the block header.",
            range(tok), context);
    } else if (!recovery_) {
      error("Invalid block definition",
            "Either a quoted string block label or an opening brace (\"{\") is expected here.",
            range(tok), context);
    }
    recoverAfterBodyItem();
    block.body = std::make_unique<Body>();
    block.body->range = block.typeRange;
    block.openBraceRange = block.typeRange;
    block.closeBraceRange = block.labelRanges.empty() ? block.typeRange : block.labelRanges.back();
    return block;
  }
  block.openBraceRange = range(oBrace);

  DepthGuard guard(*this);
  const TokenKind first = peek().kind;
  if (guard.tooDeep()) {
    if (!recovery_) error(kTooDeepSummary, kTooDeepDetail, block.openBraceRange);
    recover(TokenKind::cBrace);
  } else if (first == TokenKind::newline || first == TokenKind::eof || first == TokenKind::cBrace) {
    block.body = std::make_unique<Body>(parseBody(TokenKind::cBrace));
  } else {
    // The one-line form. Problems with the block's end come before those of its attribute.
    Diagnostics outer;
    std::swap(outer, diags_);
    block.body = parseSingleAttrBody();
    Diagnostics bodyDiags;
    std::swap(bodyDiags, diags_);
    diags_ = std::move(outer);

    const Token after = peek();
    switch (after.kind) {
      case TokenKind::cBrace:
        read();
        break;
      case TokenKind::comma:
        error("Invalid single-argument block definition",
              "Single-line block syntax can include only one argument definition. To define "
              "multiple arguments, use the multi-line block syntax with one argument definition "
              "per line.",
              range(after));
        recover(TokenKind::cBrace);
        break;
      case TokenKind::newline:
        error("Invalid single-argument block definition",
              "An argument definition on the same line as its containing block creates a "
              "single-line block definition, which must also be closed on the same line. Place "
              "the block's closing brace immediately after the argument definition.",
              range(after));
        recover(TokenKind::cBrace);
        break;
      default:
        if (!recovery_) {
          if (after.kind == TokenKind::eof) {
            error("Unclosed configuration block",
                  "There is no closing brace for this block before the end of the file. This "
                  "may be caused by incorrect brace nesting elsewhere in this file.",
                  range(oBrace), rangeBetween(block.typeRange, range(oBrace)));
          } else {
            error("Invalid single-argument block definition",
                  "A single-line block definition must end with a closing brace immediately "
                  "after its single argument definition.",
                  range(after));
          }
        }
        recover(TokenKind::cBrace);
        break;
    }
    diags_.append(std::move(bodyDiags));
  }
  block.closeBraceRange = prevRange();

  const Token eol = peek();
  if (eol.kind == TokenKind::newline || eol.kind == TokenKind::eof) {
    read();
  } else {
    if (!recovery_) {
      error("Missing newline after block definition", "A block definition must end with a newline.",
            range(eol), rangeBetween(block.typeRange, range(eol)));
    }
    recoverAfterBodyItem();
  }

  if (!block.body) {
    block.body = std::make_unique<Body>();
    block.body->range = rangeBetween(block.openBraceRange, block.closeBraceRange);
  }
  return block;
}

std::unique_ptr<Body> Parser::parseSingleAttrBody() {
  const Token ident = read();
  if (ident.kind != TokenKind::ident) {
    recoverAfterBodyItem();
    error("Argument or block definition required",
          "An argument or block definition is required here.", range(ident));
    return nullptr;
  }
  const Token next = peek();
  switch (next.kind) {
    case TokenKind::equal: {
      auto body = std::make_unique<Body>();
      body->attributes.push_back(finishParsingBodyAttribute(ident, true));
      body->range = body->attributes.front().range;
      return body;
    }
    case TokenKind::oQuote:
    case TokenKind::oBrace:
    case TokenKind::ident:
      recoverAfterBodyItem();
      error("Argument definition required",
            "A single-line block definition can contain only a single argument. If you meant to "
            "define argument " +
                text::quote(ident.bytes) +
                ", use an equals sign to assign it a value. To define a nested block, place it "
                "on a line of its own within its parent block.",
            rangeBetween(range(ident), range(next)));
      return nullptr;
    default:
      recoverAfterBodyItem();
      error("Argument or block definition required",
            "An argument or block definition is required here. To set an argument, use the "
            "equals sign \"=\" to introduce the argument value.",
            range(ident));
      return nullptr;
  }
}

void Parser::parseQuotedStringLiteral(std::string* value, Range* valueRange) {
  const Token oQuote = read();
  Range endRange;
  for (;;) {
    const Token tok = read();
    if (tok.kind == TokenKind::cQuote) {
      endRange = range(tok);
      break;
    }
    if (tok.kind == TokenKind::quotedLit) {
      *value += decodeLiteral(tok, filename_, diags_);
      continue;
    }
    if (tok.kind == TokenKind::templateInterp || tok.kind == TokenKind::templateControl) {
      const std::string which = tok.kind == TokenKind::templateControl ? "%" : "$";
      std::string detail =
          "Template sequences are not allowed in this string. To include a literal ";
      detail += text::quote(which);
      detail += ", double it (as \"";
      detail += which;
      detail += which;
      detail += "\") to escape it.";
      error("Invalid string literal", std::move(detail), range(tok),
            rangeBetween(range(oQuote), range(tok)));
      // A marker in the partial value, for whoever looks at the tree despite the error.
      *value += which + "{ ... }";
      recover(TokenKind::templateSeqEnd);
      continue;
    }
    if (tok.kind == TokenKind::eof) {
      error("Unterminated string literal",
            "Unable to find the closing quote mark before the end of the file.", range(tok),
            rangeBetween(range(oQuote), range(tok)));
      endRange = range(tok);
      break;
    }
    error("Invalid string literal", "This item is not valid in a string literal.", range(tok),
          rangeBetween(range(oQuote), range(tok)));
    recover(TokenKind::cQuote);
    endRange = range(tok);
    break;
  }
  *valueRange = rangeBetween(range(oQuote), endRange);
}

// ---------------------------------------------------------------------------------------
// Expressions

NodePtr Parser::parseExpression() {
  DepthGuard guard(*this);
  if (guard.tooDeep()) {
    const Range here = nextRange();
    if (!recovery_) error(kTooDeepSummary, kTooDeepDetail, here);
    recovery_ = true;
    return placeholder(here);
  }
  return parseTernaryConditional();
}

NodePtr Parser::parseTernaryConditional() {
  const Range startRange = nextRange();
  const std::size_t condMark = diags_.total();
  NodePtr cond = parseBinaryOps(0);
  if (recovery_ && errorsSince(condMark)) return cond;
  if (peek().kind != TokenKind::question) return cond;
  read();

  const std::size_t trueMark = diags_.total();
  NodePtr trueExpr = parseExpression();
  if (recovery_ && errorsSince(trueMark)) return cond;

  const Token colon = peek();
  if (colon.kind != TokenKind::colon) {
    error("Missing false expression in conditional",
          "The conditional operator (...?...:...) requires a false expression, delimited by a "
          "colon.",
          range(colon), rangeBetween(startRange, range(colon)));
    return cond;
  }
  read();

  const std::size_t falseMark = diags_.total();
  NodePtr falseExpr = parseExpression();
  if (recovery_ && errorsSince(falseMark)) return cond;

  Range r = rangeBetween(startRange, falseExpr->range());
  return bounded(std::make_unique<ConditionalExpr>(std::move(cond), std::move(trueExpr),
                                                   std::move(falseExpr), std::move(r)));
}

namespace {

// The binary operators by precedence level, loosest first.
bool binaryOperator(int level, TokenKind kind, Operation* op) {
  switch (level) {
    case 0:
      if (kind == TokenKind::logicalOr) return *op = Operation::logicalOr, true;
      return false;
    case 1:
      if (kind == TokenKind::logicalAnd) return *op = Operation::logicalAnd, true;
      return false;
    case 2:
      if (kind == TokenKind::equalOp) return *op = Operation::equal, true;
      if (kind == TokenKind::notEqual) return *op = Operation::notEqual, true;
      return false;
    case 3:
      if (kind == TokenKind::greaterThan) return *op = Operation::greaterThan, true;
      if (kind == TokenKind::greaterThanEq) return *op = Operation::greaterThanOrEqual, true;
      if (kind == TokenKind::lessThan) return *op = Operation::lessThan, true;
      if (kind == TokenKind::lessThanEq) return *op = Operation::lessThanOrEqual, true;
      return false;
    case 4:
      if (kind == TokenKind::plus) return *op = Operation::add, true;
      if (kind == TokenKind::minus) return *op = Operation::subtract, true;
      return false;
    case 5:
      if (kind == TokenKind::star) return *op = Operation::multiply, true;
      if (kind == TokenKind::slash) return *op = Operation::divide, true;
      if (kind == TokenKind::percent) return *op = Operation::modulo, true;
      return false;
    default:
      return false;
  }
}

constexpr int kBinaryLevels = 6;

}  // namespace

NodePtr Parser::parseBinaryOps(int level) {
  if (level == kBinaryLevels) return parseExpressionWithTraversals();

  const std::size_t lhsMark = diags_.total();
  NodePtr lhs = parseBinaryOps(level + 1);
  if (recovery_ && errorsSince(lhsMark)) return lhs;

  // Operators of one level combine to the left: a+b+c is (a+b)+c.
  bool pending = false;
  Operation op = Operation::add;
  NodePtr rhs;
  for (;;) {
    Operation newOp = Operation::add;
    if (!binaryOperator(level, peek().kind, &newOp)) break;
    if (pending) {
      lhs = bounded(std::make_unique<BinaryOpExpr>(std::move(lhs), op, std::move(rhs)));
    }
    op = newOp;
    read();
    const std::size_t rhsMark = diags_.total();
    rhs = parseBinaryOps(level + 1);
    if (recovery_ && errorsSince(rhsMark)) return lhs;
    pending = true;
  }
  if (!pending) return lhs;
  return bounded(std::make_unique<BinaryOpExpr>(std::move(lhs), op, std::move(rhs)));
}

NodePtr Parser::parseExpressionWithTraversals() {
  return parseExpressionTraversals(parseExpressionTerm());
}

NodePtr Parser::makeRelativeTraversal(NodePtr expr, TraversalStep step) {
  if (auto* scope = dynamic_cast<ScopeTraversalExpr*>(expr.get())) {
    scope->append(std::move(step));
    return expr;
  }
  if (auto* rel = dynamic_cast<RelativeTraversalExpr*>(expr.get())) {
    rel->append(std::move(step));
    return expr;
  }
  return bounded(std::make_unique<RelativeTraversalExpr>(std::move(expr), std::move(step)));
}

NodePtr Parser::parseExpressionTraversals(NodePtr from) {
  const std::size_t mark = diags_.total();
  NodePtr ret = std::move(from);
  for (;;) {
    const Token next = peek();
    if (next.kind == TokenKind::dot) {
      const Token dot = read();
      const Token attrTok = peek();
      if (attrTok.kind == TokenKind::ident) {
        read();
        ret = makeRelativeTraversal(
            std::move(ret),
            TraversalStep{TraversalStep::Kind::attribute, std::string(attrTok.bytes), Value(),
                          rangeBetween(range(dot), range(attrTok))});
        continue;
      }
      if (attrTok.kind == TokenKind::numberLit) {
        // The legacy index form `a.0`, which `a.0.1` cannot extend: that is one number.
        const Token num = read();
        Value key;
        if (const std::size_t dotAt = num.bytes.find('.'); dotAt != std::string_view::npos) {
          error("Invalid legacy index syntax",
                "When using the legacy index syntax, chaining two indexes together is not "
                "permitted. Use the proper index syntax instead, like [" +
                    std::string(num.bytes.substr(0, dotAt)) + "][" +
                    std::string(num.bytes.substr(dotAt + 1)) + "].",
                range(num));
          key = Value::unknown();
        } else {
          key = static_cast<LiteralExpr&>(*numberLiteral(num)).value();
        }
        ret = makeRelativeTraversal(std::move(ret),
                                    TraversalStep{TraversalStep::Kind::index,
                                                  {},
                                                  std::move(key),
                                                  rangeBetween(range(dot), range(num))});
        continue;
      }
      if (attrTok.kind == TokenKind::star) {
        // The attribute-only splat `a.*.b`: only attribute and legacy index steps follow.
        const Token marker = read();
        std::vector<TraversalStep> steps;
        const Range firstRange = nextRange();
        Range lastRange = range(marker);
        bool abandoned = false;
        while (peek().kind == TokenKind::dot) {
          const Token stepDot = read();
          if (peek().kind == TokenKind::numberLit) {
            const Token num = read();
            Value key;
            if (const std::size_t dotAt = num.bytes.find('.'); dotAt != std::string_view::npos) {
              error("Invalid legacy index syntax",
                    "When using the legacy index syntax, chaining two indexes together is not "
                    "permitted. Use the proper index syntax with a full splat expression [*] "
                    "instead, like [" +
                        std::string(num.bytes.substr(0, dotAt)) + "][" +
                        std::string(num.bytes.substr(dotAt + 1)) + "].",
                    range(attrTok));
              key = Value::unknown();
            } else {
              key = static_cast<LiteralExpr&>(*numberLiteral(num)).value();
            }
            steps.push_back(TraversalStep{TraversalStep::Kind::index,
                                          {},
                                          std::move(key),
                                          rangeBetween(range(stepDot), range(num))});
            lastRange = range(num);
            continue;
          }
          if (peek().kind != TokenKind::ident) {
            if (!recovery_) {
              if (peek().kind == TokenKind::star) {
                error("Nested splat expression not allowed",
                      "A splat expression (*) cannot be used inside another attribute-only splat "
                      "expression.",
                      nextRange());
              } else {
                error("Invalid attribute name", "An attribute name is required after a dot.",
                      range(attrTok));
              }
            }
            recovery_ = true;
            abandoned = true;
            break;
          }
          const Token name = read();
          steps.push_back(TraversalStep{TraversalStep::Kind::attribute, std::string(name.bytes),
                                        Value(), rangeBetween(range(stepDot), range(name))});
          lastRange = range(name);
        }
        if (abandoned) continue;

        const Range markerRange = rangeBetween(range(dot), range(marker));
        auto item = std::make_unique<AnonSymbolExpr>(markerRange);
        const AnonSymbolExpr* itemPtr = item.get();
        NodePtr each;
        if (steps.empty()) {
          each = std::move(item);
        } else {
          auto rel = std::make_unique<RelativeTraversalExpr>(std::move(item), std::move(steps[0]));
          for (std::size_t i = 1; i < steps.size(); ++i) rel->append(std::move(steps[i]));
          rel->setRange(rangeBetween(firstRange, lastRange));
          each = std::move(rel);
        }
        Range r = rangeBetween(ret->range(), lastRange);
        ret = bounded(std::make_unique<SplatExpr>(std::move(ret), std::move(each), itemPtr,
                                                  std::move(r), markerRange));
        continue;
      }
      error("Invalid attribute name", "An attribute name is required after a dot.", range(attrTok));
      // The reader is left somewhere odd; what follows is likely misread until things
      // line up again.
      Diagnostics problems = diags_.since(mark);
      Range r = rangeBetween(ret->range(), range(dot));
      ret = std::make_unique<SyntaxErrorExpr>(std::move(r), std::move(problems));
      recovery_ = true;
      continue;
    }

    if (next.kind == TokenKind::oBrack) {
      const Token open = read();
      if (peek().kind == TokenKind::star) {
        // The full splat `a[*]...`: every following step applies to each element.
        DepthGuard guard(*this);
        read();
        Token close = read();
        if (close.kind != TokenKind::cBrack && !recovery_) {
          error("Missing close bracket on splat index",
                "The star for a full splat operator must be immediately followed by a closing "
                "bracket (\"]\").",
                range(close));
          close = recover(TokenKind::cBrack);
        }
        const Range markerRange = rangeBetween(range(open), range(close));
        auto item = std::make_unique<AnonSymbolExpr>(markerRange);
        const AnonSymbolExpr* itemPtr = item.get();
        NodePtr each;
        if (guard.tooDeep()) {
          if (!recovery_) error(kTooDeepSummary, kTooDeepDetail, markerRange);
          recovery_ = true;
          each = std::move(item);
        } else {
          each = parseExpressionTraversals(std::move(item));
        }
        Range r = rangeBetween(ret->range(), each->range());
        ret = bounded(std::make_unique<SplatExpr>(std::move(ret), std::move(each), itemPtr,
                                                  std::move(r), markerRange));
        continue;
      }

      pushNewlines(false);
      const std::size_t keyMark = diags_.total();
      NodePtr key = parseExpression();
      Token close;
      if (recovery_ && errorsSince(keyMark)) {
        close = recover(TokenKind::cBrack);
      } else {
        close = read();
        if (close.kind != TokenKind::cBrack && !recovery_) {
          error("Missing close bracket on index",
                "The index operator must end with a closing bracket (\"]\").", range(close));
          close = recover(TokenKind::cBrack);
        }
      }
      popNewlines();

      const Range bracketRange = rangeBetween(range(open), range(close));
      const auto* literal = dynamic_cast<const LiteralExpr*>(key.get());
      const auto* tmpl = dynamic_cast<const TemplateExpr*>(key.get());
      if (literal != nullptr || (tmpl != nullptr && tmpl->isStringLiteral())) {
        Diagnostics ignored;
        Value k = literal != nullptr ? literal->value() : tmpl->evaluate(ignored);
        ret = makeRelativeTraversal(
            std::move(ret),
            TraversalStep{TraversalStep::Kind::index, {}, std::move(k), bracketRange});
      } else {
        Range r = rangeBetween(ret->range(), bracketRange);
        ret = bounded(std::make_unique<IndexExpr>(std::move(ret), std::move(key), std::move(r),
                                                  range(open), bracketRange));
      }
      continue;
    }
    break;
  }
  return ret;
}

NodePtr Parser::parseExpressionTerm() {
  const Token start = peek();
  switch (start.kind) {
    case TokenKind::oParen:
      return parseParentheses();
    case TokenKind::numberLit:
      read();
      return numberLiteral(start);
    case TokenKind::ident: {
      read();
      const TokenKind after = peek().kind;
      if (after == TokenKind::oParen || after == TokenKind::doubleColon) {
        return finishParsingFunctionCall(start);
      }
      if (start.bytes == "true")
        return std::make_unique<LiteralExpr>(Value::boolean(true), range(start));
      if (start.bytes == "false") {
        return std::make_unique<LiteralExpr>(Value::boolean(false), range(start));
      }
      if (start.bytes == "null") return std::make_unique<LiteralExpr>(Value::null(), range(start));
      return std::make_unique<ScopeTraversalExpr>(std::string(start.bytes), range(start));
    }
    case TokenKind::oQuote:
    case TokenKind::oHeredoc:
      return parseTemplate(read());
    case TokenKind::minus:
      return parseUnary(Operation::negate);
    case TokenKind::bang:
      return parseUnary(Operation::logicalNot);
    case TokenKind::oBrack:
      return parseTupleCons();
    case TokenKind::oBrace:
      return parseObjectCons();
    default:
      if (!recovery_) {
        if (start.kind == TokenKind::eof) {
          error("Missing expression",
                "Expected the start of an expression, but found the end of the file.",
                range(start));
        } else {
          error("Invalid expression",
                "Expected the start of an expression, but found an invalid expression token.",
                range(start));
        }
      }
      recovery_ = true;
      return placeholder(range(start));
  }
}

NodePtr Parser::parseUnary(Operation op) {
  const Token symbol = read();
  DepthGuard guard(*this);
  if (guard.tooDeep()) {
    const Range here = nextRange();
    if (!recovery_) error(kTooDeepSummary, kTooDeepDetail, here);
    recovery_ = true;
    return placeholder(here);
  }
  // Only a term with its steps: -46+5 is (-46)+5.
  NodePtr operand = parseExpressionWithTraversals();
  return bounded(std::make_unique<UnaryOpExpr>(op, std::move(operand), range(symbol)));
}

NodePtr Parser::parseParentheses() {
  const Token open = read();
  pushNewlines(false);
  const std::size_t mark = diags_.total();
  NodePtr expr = parseExpression();
  if (errorsSince(mark)) {
    // Try to continue after the closing parenthesis.
    recover(TokenKind::cParen);
    popNewlines();
    return expr;
  }
  const Token close = peek();
  if (close.kind != TokenKind::cParen) {
    error("Unbalanced parentheses", "Expected a closing parenthesis to terminate the expression.",
          range(close), rangeBetween(range(open), range(close)));
    recovery_ = true;
  }
  const Token cParen = read();
  popNewlines();
  return bounded(
      std::make_unique<ParenthesesExpr>(std::move(expr), rangeBetween(range(open), range(cParen))));
}

NodePtr Parser::numberLiteral(const Token& tok) {
  if (auto n = number::Number::parseLiteral(tok.bytes)) {
    return std::make_unique<LiteralExpr>(Value::number(*n), range(tok));
  }
  error("Invalid number literal", "Failed to recognize the value of this number literal.",
        range(tok));
  return std::make_unique<LiteralExpr>(Value::unknown(Type::number), range(tok));
}

NodePtr Parser::finishParsingFunctionCall(const Token& name) {
  Token openTok = read();
  Pos nameEnd = name.end;
  while (openTok.kind == TokenKind::doubleColon) {
    const Token nextName = read();
    if (nextName.kind != TokenKind::ident) {
      Diagnostic problem{Severity::error, "Missing function name",
                         "Function scope resolution symbol :: must be followed by a function "
                         "name in this scope.",
                         range(nextName), rangeBetween(range(name), range(nextName))};
      diags_.push_back(problem);
      recoverOver(TokenKind::oParen);
      return std::make_unique<SyntaxErrorExpr>(rangeBetween(range(name), range(nextName)),
                                               Diagnostics{std::move(problem)});
    }
    // A namespaced name ("provider::f") ends at its last part.
    nameEnd = nextName.end;
    openTok = read();
  }
  const Range nameRange{filename_, name.start, nameEnd};

  if (openTok.kind != TokenKind::oParen) {
    Diagnostic problem{Severity::error, "Missing open parenthesis",
                       "Function selector must be followed by an open parenthesis to begin the "
                       "function call.",
                       range(openTok), rangeBetween(range(name), range(openTok))};
    diags_.push_back(problem);
    recoverOver(TokenKind::oParen);
    return std::make_unique<SyntaxErrorExpr>(rangeBetween(range(name), range(openTok)),
                                             Diagnostics{std::move(problem)});
  }

  std::vector<NodePtr> args;
  // Without a closing parenthesis the call's range ends nowhere, as zero positions.
  Range closeRange{filename_, Pos{0, 0, 0}, Pos{0, 0, 0}};

  pushNewlines(false);
  for (;;) {
    if (peek().kind == TokenKind::cParen) {
      closeRange = range(read());
      break;
    }
    const std::size_t argMark = diags_.total();
    args.push_back(parseExpression());
    if (recovery_ && errorsSince(argMark)) {
      const Token recovered = recover(TokenKind::cParen);
      if (recovered.kind == TokenKind::cParen) closeRange = range(recovered);
      break;
    }
    const Token sep = read();
    if (sep.kind == TokenKind::cParen) {
      closeRange = range(sep);
      break;
    }
    if (sep.kind == TokenKind::ellipsis) {
      // An expanded final argument (`f(xs...)`); calls are never evaluated, so only its
      // syntax matters.
      if (peek().kind != TokenKind::cParen) {
        if (!recovery_) {
          error("Missing closing parenthesis",
                "An expanded function argument (with ...) must be immediately followed by "
                "closing parentheses.",
                range(sep), rangeBetween(range(name), range(sep)));
        }
        closeRange = range(recover(TokenKind::cParen));
      } else {
        closeRange = range(read());
      }
      break;
    }
    if (sep.kind != TokenKind::comma) {
      if (sep.kind == TokenKind::eof) {
        error("Unterminated function call",
              "There is no closing parenthesis for this function call before the end of the "
              "file. This may be caused by incorrect parenthesis nesting elsewhere in this file.",
              rangeBetween(range(name), range(openTok)));
      } else {
        error("Missing argument separator",
              "A comma is required to separate each function argument from the next.", range(sep),
              rangeBetween(range(name), range(sep)));
      }
      closeRange = range(recover(TokenKind::cParen));
      break;
    }
    if (peek().kind == TokenKind::cParen) {
      // A trailing comma after the last argument.
      closeRange = range(read());
      break;
    }
  }
  popNewlines();

  return bounded(std::make_unique<FunctionCallExpr>(std::move(args), nameRange, range(openTok),
                                                    std::move(closeRange)));
}

NodePtr Parser::parseTupleCons() {
  const Token open = read();
  pushNewlines(false);
  struct Pop {
    Parser& p;
    ~Pop() { p.popNewlines(); }
  } pop{*this};

  if (isKeyword(peek(), "for")) return finishParsingForExpr(open);

  std::vector<NodePtr> exprs;
  Token close;
  for (;;) {
    if (peek().kind == TokenKind::cBrack) {
      close = read();
      break;
    }
    const std::size_t mark = diags_.total();
    exprs.push_back(parseExpression());
    if (recovery_ && errorsSince(mark)) {
      close = recover(TokenKind::cBrack);
      break;
    }
    const Token next = peek();
    if (next.kind == TokenKind::cBrack) {
      close = read();
      break;
    }
    if (next.kind != TokenKind::comma) {
      if (!recovery_) {
        if (next.kind == TokenKind::eof) {
          error("Unterminated tuple constructor expression",
                "There is no corresponding closing bracket before the end of the file. This may "
                "be caused by incorrect bracket nesting elsewhere in this file.",
                range(open));
        } else {
          error("Missing item separator",
                "Expected a comma to mark the beginning of the next item.", range(next),
                rangeBetween(range(open), range(next)));
        }
      }
      close = recover(TokenKind::cBrack);
      break;
    }
    read();  // the comma
  }
  return bounded(std::make_unique<TupleConsExpr>(
      std::move(exprs), rangeBetween(range(open), range(close)), range(open)));
}

NodePtr Parser::parseObjectCons() {
  const Token open = read();
  // "for" is looked for ignoring newlines: for expressions are not newline-sensitive, object
  // constructors are.
  pushNewlines(false);
  const bool isFor = isKeyword(peek(), "for");
  popNewlines();
  if (isFor) return finishParsingForExpr(open);

  pushNewlines(true);
  struct Pop {
    Parser& p;
    ~Pop() { p.popNewlines(); }
  } pop{*this};

  std::vector<ObjectConsExpr::Item> items;
  Token close;
  for (;;) {
    Token next = peek();
    if (next.kind == TokenKind::newline) {
      read();
      continue;
    }
    if (next.kind == TokenKind::cBrace) {
      close = read();
      break;
    }
    // Parentheses force a key to be evaluated rather than taken as a name.
    const bool forceNonLiteral = next.kind == TokenKind::oParen;
    const std::size_t keyMark = diags_.total();
    NodePtr key = parseExpression();
    if (recovery_ && errorsSince(keyMark)) {
      close = recover(TokenKind::cBrace);
      break;
    }
    key = std::make_unique<ObjectConsKeyExpr>(std::move(key), forceNonLiteral);

    next = peek();
    if (next.kind != TokenKind::equal && next.kind != TokenKind::colon) {
      if (!recovery_) {
        const Range context = rangeBetween(range(open), range(next));
        switch (next.kind) {
          case TokenKind::newline:
          case TokenKind::comma:
            error("Missing attribute value",
                  "Expected an attribute value, introduced by an equals sign (\"=\").", range(next),
                  context);
            break;
          case TokenKind::ident:
            // Perhaps an HCL 1 style name with a period and a digit, like foo1.2_bar.
            error("Missing key/value separator",
                  "Expected an equals sign (\"=\") to mark the beginning of the attribute value. "
                  "If you intended to given an attribute name containing periods or spaces, "
                  "write the name in quotes to create a string literal.",
                  range(next), context);
            break;
          case TokenKind::eof:
            error("Unterminated object constructor expression",
                  "There is no corresponding closing brace before the end of the file. This may "
                  "be caused by incorrect brace nesting elsewhere in this file.",
                  range(open));
            break;
          default:
            error("Missing key/value separator",
                  "Expected an equals sign (\"=\") to mark the beginning of the attribute value.",
                  range(next), context);
            break;
        }
      }
      close = recover(TokenKind::cBrace);
      break;
    }
    read();  // "=" or ":"

    const std::size_t valueMark = diags_.total();
    NodePtr value = parseExpression();
    items.push_back(ObjectConsExpr::Item{std::move(key), std::move(value)});
    if (recovery_ && errorsSince(valueMark)) {
      close = recover(TokenKind::cBrace);
      break;
    }

    next = peek();
    if (next.kind == TokenKind::cBrace) {
      close = read();
      break;
    }
    if (next.kind != TokenKind::comma && next.kind != TokenKind::newline) {
      if (!recovery_) {
        if (next.kind == TokenKind::eof) {
          error("Unterminated object constructor expression",
                "There is no corresponding closing brace before the end of the file. This may be "
                "caused by incorrect brace nesting elsewhere in this file.",
                range(open));
        } else {
          error("Missing attribute separator",
                "Expected a newline or comma to mark the beginning of the next attribute.",
                range(next), rangeBetween(range(open), range(next)));
        }
      }
      close = recover(TokenKind::cBrace);
      break;
    }
    read();  // "," or newline
  }
  return bounded(std::make_unique<ObjectConsExpr>(
      std::move(items), rangeBetween(range(open), range(close)), range(open)));
}

NodePtr Parser::finishParsingForExpr(const Token& open) {
  pushNewlines(false);
  struct Pop {
    Parser& p;
    ~Pop() { p.popNewlines(); }
  } pop{*this};
  read();  // "for"

  const bool makeObject = open.kind == TokenKind::oBrace;
  const TokenKind closeKind = makeObject ? TokenKind::cBrace : TokenKind::cBrack;
  auto fail = [&](const char* detail) {
    if (detail != nullptr && !recovery_) {
      error("Invalid 'for' expression", detail, nextRange(),
            rangeBetween(range(open), nextRange()));
    }
    const Token close = recover(closeKind);
    return placeholder(rangeBetween(range(open), range(close)));
  };

  ForExpr::Parts parts;
  if (peek().kind != TokenKind::ident) {
    return fail("For expression requires variable name after 'for'.");
  }
  parts.valueVar = std::string(read().bytes);
  if (peek().kind == TokenKind::comma) {
    // What was read is the key's name.
    parts.keyVar = std::move(parts.valueVar);
    read();
    if (peek().kind != TokenKind::ident) {
      return fail("For expression requires value variable name after comma.");
    }
    parts.valueVar = std::string(read().bytes);
  }
  if (!isKeyword(peek(), "in")) {
    return fail("For expression requires the 'in' keyword after its name declarations.");
  }
  read();

  const std::size_t collMark = diags_.total();
  parts.collection = parseExpression();
  if (recovery_ && errorsSince(collMark)) return fail(nullptr);

  if (peek().kind != TokenKind::colon) {
    return fail("For expression requires a colon after the collection expression.");
  }
  read();

  const std::size_t exprMark = diags_.total();
  parts.valueExpr = parseExpression();
  if (peek().kind == TokenKind::fatArrow) {
    // What was read is the key expression.
    read();
    parts.keyExpr = std::move(parts.valueExpr);
    parts.valueExpr = parseExpression();
  }
  if (recovery_ && errorsSince(exprMark)) return fail(nullptr);

  Range ellipsisRange;
  if (peek().kind == TokenKind::ellipsis) {
    ellipsisRange = range(read());
    parts.group = true;
  }

  if (isKeyword(peek(), "if")) {
    read();
    const std::size_t condMark = diags_.total();
    parts.condition = parseExpression();
    if (recovery_ && errorsSince(condMark)) return fail(nullptr);
  }

  Token close;
  if (peek().kind == closeKind) {
    close = read();
  } else {
    if (!recovery_) {
      error("Invalid 'for' expression", "Extra characters after the end of the 'for' expression.",
            nextRange(), rangeBetween(range(open), nextRange()));
    }
    close = recover(closeKind);
  }

  const Range whole = rangeBetween(range(open), range(close));
  if (!makeObject) {
    if (parts.keyExpr) {
      error("Invalid 'for' expression", "Key expression is not valid when building a tuple.",
            parts.keyExpr->range(), whole);
    }
    if (parts.group) {
      error("Invalid 'for' expression",
            "Grouping ellipsis (...) cannot be used when building a tuple.", ellipsisRange, whole);
    }
  } else if (!parts.keyExpr) {
    error("Invalid 'for' expression", "Key expression is required when building an object.",
          parts.valueExpr->range(), whole);
  }

  parts.range = whole;
  parts.openRange = range(open);
  parts.closeRange = range(close);
  return bounded(std::make_unique<ForExpr>(std::move(parts)));
}

}  // namespace platform::hcl
