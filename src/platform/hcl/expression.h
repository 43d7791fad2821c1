// The expression nodes of the syntax tree, one class per form of the language (literals,
// templates, references, operators, constructors, for and splat expressions, ...), each able
// to evaluate itself with no variables and no functions defined.
//
// Built once by the parser and only read afterwards; evaluating is thread-safe.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hcl/diagnostic.h"
#include "platform/hcl/syntax.h"
#include "platform/hcl/value.h"

namespace platform::hcl {

class AnonSymbolExpr;

// What names mean while evaluating: the iteration variables of enclosing for expressions and
// the current item of an enclosing splat. A chain of scopes lives on the evaluating stack.
struct Scope {
  const Scope* parent = nullptr;
  bool hasVariables = false;  // a for expression's scope (it may hold no names at all)
  std::string_view keyName;   // empty when the for expression names no key
  Value key;
  std::string_view valueName;
  Value value;
  const AnonSymbolExpr* symbol = nullptr;  // the splat item this scope gives a value
  Value symbolValue;
};

// The base of every node: evaluation within a scope, and the nesting height the parser
// bounds so that evaluation and destruction never recurse too deeply.
class Node : public Expression {
 public:
  Value evaluate(Diagnostics& diags) const final { return eval(nullptr, diags); }
  virtual Value eval(const Scope* scope, Diagnostics& diags) const = 0;
  int height() const { return height_; }

 protected:
  void setHeight(std::initializer_list<const Node*> children);
  void raiseHeight(const Node* child);

 private:
  int height_ = 1;
};

using NodePtr = std::unique_ptr<Node>;

// A constant: a number, true, false, null, a piece of template text, or the unknown
// placeholder the parser leaves where an expression could not be read.
class LiteralExpr final : public Node {
 public:
  LiteralExpr(Value value, Range range) : value_(std::move(value)), range_(std::move(range)) {}
  Value eval(const Scope*, Diagnostics&) const override { return value_; }
  Range range() const override { return range_; }
  Range startRange() const override { return range_; }
  const Value& value() const { return value_; }

 private:
  Value value_;
  Range range_;
};

// A quoted string or heredoc with text and interpolated parts, joined into one string.
class TemplateExpr final : public Node {
 public:
  TemplateExpr(std::vector<NodePtr> parts, Range range);
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return range_; }
  Range startRange() const override { return parts_.front()->startRange(); }
  // A plain quoted string without interpolation.
  bool isStringLiteral() const;

 private:
  std::vector<NodePtr> parts_;
  Range range_;
};

// A template that is one interpolation and nothing else ("${x}"): the value itself.
class TemplateWrapExpr final : public Node {
 public:
  TemplateWrapExpr(NodePtr wrapped, Range range);
  Value eval(const Scope* scope, Diagnostics& diags) const override {
    return wrapped_->eval(scope, diags);
  }
  Range range() const override { return range_; }
  Range startRange() const override { return range_; }

 private:
  NodePtr wrapped_;
  Range range_;
};

class ForExpr;

// A %{ for } directive: the tuple its for expression makes, joined into a string.
class TemplateJoinExpr final : public Node {
 public:
  explicit TemplateJoinExpr(std::unique_ptr<ForExpr> tuple);
  ~TemplateJoinExpr() override;
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override;
  Range startRange() const override;

 private:
  std::unique_ptr<ForExpr> tuple_;
};

// One step of a reference: `.name`, or an index with a constant key (`[0]`, `["k"]`, `.0`).
struct TraversalStep {
  enum class Kind : std::uint8_t { attribute, index };
  Kind kind = Kind::attribute;
  std::string name;
  Value key;
  Range range;
};

// Applies `steps` to `value` in turn, stopping at the first that fails.
Value traverse(Value value, const std::vector<TraversalStep>& steps, Diagnostics& diags);

// A variable reference, possibly followed by constant steps: `a`, `a.b[0]`.
class ScopeTraversalExpr final : public Node {
 public:
  ScopeTraversalExpr(std::string root, Range rootRange);
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return range_; }
  Range startRange() const override { return range_; }
  void append(TraversalStep step);
  const std::string& rootName() const { return root_; }
  std::size_t length() const { return 1 + steps_.size(); }

 private:
  std::string root_;
  Range rootRange_;
  std::vector<TraversalStep> steps_;
  Range range_;
};

// Constant steps applied to the value of another expression: `[1, 2][0]`, `f(x).a`.
class RelativeTraversalExpr final : public Node {
 public:
  RelativeTraversalExpr(NodePtr source, TraversalStep first);
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return range_; }
  Range startRange() const override { return range_; }
  void append(TraversalStep step);
  // Sets the range to the given one (an attribute-only splat's steps, which start after it).
  void setRange(Range r) { range_ = std::move(r); }

 private:
  NodePtr source_;
  std::vector<TraversalStep> steps_;
  Range range_;
};

class FunctionCallExpr final : public Node {
 public:
  // Calls are never evaluated, so the called name is not kept: only where it stands.
  FunctionCallExpr(std::vector<NodePtr> args, Range nameRange, Range openParenRange,
                   Range closeParenRange);
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return rangeBetween(nameRange_, closeParenRange_); }
  Range startRange() const override { return rangeBetween(nameRange_, openParenRange_); }

 private:
  std::vector<NodePtr> args_;
  Range nameRange_;
  Range openParenRange_;
  Range closeParenRange_;
};

class ConditionalExpr final : public Node {
 public:
  ConditionalExpr(NodePtr condition, NodePtr trueResult, NodePtr falseResult, Range range);
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return range_; }
  Range startRange() const override { return condition_->startRange(); }

 private:
  NodePtr condition_;
  NodePtr trueResult_;
  NodePtr falseResult_;
  Range range_;
};

enum class Operation : std::uint8_t {
  logicalOr,
  logicalAnd,
  logicalNot,
  equal,
  notEqual,
  greaterThan,
  greaterThanOrEqual,
  lessThan,
  lessThanOrEqual,
  add,
  subtract,
  multiply,
  divide,
  modulo,
  negate,
};

class BinaryOpExpr final : public Node {
 public:
  BinaryOpExpr(NodePtr lhs, Operation op, NodePtr rhs);
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return range_; }
  Range startRange() const override { return lhs_->startRange(); }

 private:
  NodePtr lhs_;
  Operation op_;
  NodePtr rhs_;
  Range range_;
};

class UnaryOpExpr final : public Node {
 public:
  UnaryOpExpr(Operation op, NodePtr operand, Range symbolRange);
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return range_; }
  Range startRange() const override { return symbolRange_; }

 private:
  Operation op_;
  NodePtr operand_;
  Range range_;
  Range symbolRange_;
};

// `( e )`: e itself, with the parentheses in its range.
class ParenthesesExpr final : public Node {
 public:
  ParenthesesExpr(NodePtr inner, Range range);
  Value eval(const Scope* scope, Diagnostics& diags) const override {
    return inner_->eval(scope, diags);
  }
  Range range() const override { return range_; }
  Range startRange() const override { return inner_->startRange(); }

 private:
  NodePtr inner_;
  Range range_;
};

// `collection[key]` with a key that is not a constant.
class IndexExpr final : public Node {
 public:
  IndexExpr(NodePtr collection, NodePtr key, Range range, Range openRange, Range bracketRange);
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return range_; }
  Range startRange() const override { return openRange_; }

 private:
  NodePtr collection_;
  NodePtr key_;
  Range range_;
  Range openRange_;
  Range bracketRange_;
};

class TupleConsExpr final : public Node {
 public:
  TupleConsExpr(std::vector<NodePtr> exprs, Range range, Range openRange);
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return range_; }
  Range startRange() const override { return openRange_; }

 private:
  std::vector<NodePtr> exprs_;
  Range range_;
  Range openRange_;
};

// An object key: a bare name (or true/false/null) is the name itself, `(expr)` is evaluated.
class ObjectConsKeyExpr final : public Node {
 public:
  ObjectConsKeyExpr(NodePtr wrapped, bool forceNonLiteral);
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return wrapped_->range(); }
  Range startRange() const override { return wrapped_->startRange(); }

 private:
  NodePtr wrapped_;
  bool forceNonLiteral_;
};

class ObjectConsExpr final : public Node {
 public:
  struct Item {
    NodePtr key;
    NodePtr value;
  };
  ObjectConsExpr(std::vector<Item> items, Range range, Range openRange);
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return range_; }
  Range startRange() const override { return openRange_; }

 private:
  std::vector<Item> items_;
  Range range_;
  Range openRange_;
};

class ForExpr final : public Node {
 public:
  struct Parts {
    std::string keyVar;  // empty when no key is named
    std::string valueVar;
    NodePtr collection;
    NodePtr keyExpr;  // null when making a tuple
    NodePtr valueExpr;
    NodePtr condition;  // null without an "if" clause
    bool group = false;
    Range range;
    Range openRange;
    Range closeRange;
  };
  explicit ForExpr(Parts parts);
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return p_.range; }
  Range startRange() const override { return p_.openRange; }

 private:
  Value makeObject(const Value& collection, const Scope* scope, Diagnostics& diags) const;
  Value makeTuple(const Value& collection, const Scope* scope, Diagnostics& diags) const;
  // The scope of one element: the key and value variables bound to `key` and `value`.
  Scope elementScope(const Scope* parent, Value key, const Value& value) const;
  Parts p_;
};

// The current item of a splat expression.
class AnonSymbolExpr final : public Node {
 public:
  explicit AnonSymbolExpr(Range range) : range_(std::move(range)) {}
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return range_; }
  Range startRange() const override { return range_; }

 private:
  Range range_;
};

// `source[*].steps` or `source.*.steps`: the steps applied to each element.
class SplatExpr final : public Node {
 public:
  SplatExpr(NodePtr source, NodePtr each, const AnonSymbolExpr* item, Range range,
            Range markerRange);
  Value eval(const Scope* scope, Diagnostics& diags) const override;
  Range range() const override { return range_; }
  Range startRange() const override { return markerRange_; }

 private:
  NodePtr source_;
  NodePtr each_;  // owns `item_` somewhere inside
  const AnonSymbolExpr* item_;
  Range range_;
  Range markerRange_;
};

// What is left of an expression the parser could not read past a dot or a function name:
// evaluating it repeats the parse problem.
class SyntaxErrorExpr final : public Node {
 public:
  SyntaxErrorExpr(Range range, Diagnostics problems)
      : range_(std::move(range)), problems_(std::move(problems)) {}
  Value eval(const Scope*, Diagnostics& diags) const override {
    diags.append(problems_);
    return Value::unknown();
  }
  Range range() const override { return range_; }
  Range startRange() const override { return range_; }

 private:
  Range range_;
  Diagnostics problems_;
};

// "Did you mean" support: the first of `candidates` within edit distance 2 of `given`
// (code points, case-sensitive), or empty.
std::string nameSuggestion(std::string_view given, const std::vector<std::string_view>& candidates);

}  // namespace platform::hcl
