// The recursive-descent parser of configuration text: bodies, blocks, attributes, expressions
// and templates, with the error recovery and diagnostics users of the language know.
//
// Once the parser has skipped tokens to recover from an error it stays in recovery mode for
// the rest of the file, and the follow-up errors that such skipping tends to cause are no
// longer reported. One parser reads one token list once; not thread-safe.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hcl/diagnostic.h"
#include "platform/hcl/expression.h"
#include "platform/hcl/syntax.h"
#include "platform/hcl/token.h"

namespace platform::hcl {

class Parser {
 public:
  // Nesting deeper than this (expressions, blocks, templates) is reported instead of parsed,
  // so that neither parsing nor evaluating can run out of stack.
  static constexpr int kMaxNesting = 256;

  Parser(std::vector<Token> tokens, const std::string& filename)
      : tokens_(std::move(tokens)), filename_(filename) {}

  // The body up to `end` (eof for a file), which is consumed.
  Body parseBody(TokenKind end);

  Diagnostics takeDiagnostics() { return std::move(diags_); }

  // A piece of a template as read, before its directives are matched up.
  struct TemplatePart;

 private:
  class TemplateBuilder;
  class DepthGuard;

  // Token access, skipping comments, and newlines where they do not count.
  Token nextToken(std::size_t* nextIndex) const;
  const Token& peek() const;
  Token read();
  Range nextRange() const { return range(peek()); }
  Range prevRange() const;
  void pushNewlines(bool include) { includeNewlines_.push_back(include); }
  void popNewlines() { includeNewlines_.pop_back(); }

  Range range(const Token& t) const { return Range{filename_, t.start, t.end}; }
  bool errorsSince(std::size_t mark) const { return diags_.total() > mark; }
  void error(std::string summary, std::string detail, Range subject);
  void error(std::string summary, std::string detail, Range subject, Range context);

  // Recovery: skipping to the end of a bracketed construct or of a body item.
  Token recover(TokenKind end);
  void recoverOver(TokenKind start);
  void recoverAfterBodyItem();
  static TokenKind oppositeBracket(TokenKind kind);

  // Replaces a node that would make the tree too deep by a placeholder.
  NodePtr bounded(NodePtr node);
  NodePtr placeholder(Range r) const;

  // Structure.
  enum class ItemKind { none, attribute, block };
  ItemKind parseBodyItem(Attribute* attribute, Block* block);
  Attribute finishParsingBodyAttribute(const Token& ident, bool singleLine);
  Block finishParsingBodyBlock(const Token& ident);
  std::unique_ptr<Body> parseSingleAttrBody();
  void parseQuotedStringLiteral(std::string* value, Range* valueRange);

  // Expressions.
  NodePtr parseExpression();
  NodePtr parseTernaryConditional();
  NodePtr parseBinaryOps(int level);
  NodePtr parseExpressionWithTraversals();
  NodePtr parseExpressionTraversals(NodePtr from);
  NodePtr makeRelativeTraversal(NodePtr expr, TraversalStep step);
  NodePtr parseExpressionTerm();
  NodePtr parseUnary(Operation op);
  NodePtr parseParentheses();
  NodePtr numberLiteral(const Token& tok);
  NodePtr finishParsingFunctionCall(const Token& name);
  NodePtr parseTupleCons();
  NodePtr parseObjectCons();
  NodePtr finishParsingForExpr(const Token& open);

  // Templates (parser_template.cpp).
  NodePtr parseTemplate(const Token& open);
  std::vector<TemplatePart> parseTemplateParts(TokenKind end, Range* srcRange);
  bool parseTemplateDirective(const Token& opener, std::vector<TemplatePart>& parts,
                              std::string_view* keyword);

  std::vector<Token> tokens_;
  std::string filename_;
  std::size_t nextIndex_ = 0;
  std::vector<bool> includeNewlines_{true};
  bool recovery_ = false;
  // The last token peeked at, for the reading position and newline mode it was found in.
  mutable Token peeked_;
  mutable std::size_t peekFrom_ = 0;
  mutable std::size_t peekNext_ = 0;
  mutable bool peekNewlines_ = false;
  mutable bool peekValid_ = false;
  bool tooDeepReported_ = false;
  int depth_ = 0;
  Diagnostics diags_;
};

}  // namespace platform::hcl
