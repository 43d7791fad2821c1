// The unary and binary operators: operands converted to the operator's type first (except for
// == and !=), arithmetic on 512-bit numbers, and && / || deciding by one known side.
#include <compare>
#include <utility>

#include "platform/hcl/convert.h"
#include "platform/hcl/expression.h"

namespace platform::hcl {
namespace {

// What an operator takes, and what it gives.
Type operandType(Operation op) {
  switch (op) {
    case Operation::equal:
    case Operation::notEqual:
      return Type::dynamic;
    case Operation::logicalOr:
    case Operation::logicalAnd:
    case Operation::logicalNot:
      return Type::boolean;
    default:
      return Type::number;
  }
}

Type resultType(Operation op) {
  switch (op) {
    case Operation::add:
    case Operation::subtract:
    case Operation::multiply:
    case Operation::divide:
    case Operation::modulo:
    case Operation::negate:
      return Type::number;
    default:
      return Type::boolean;
  }
}

bool isTrue(const Value& v) {
  return v.isKnown() && !v.isNull() && v.asBool();
}
bool isFalse(const Value& v) {
  return v.isKnown() && !v.isNull() && !v.asBool();
}

void append(Diagnostics& to, Diagnostics& from) {
  to.append(std::exchange(from, {}));
}

std::string failureDetail(const std::string& reason) {
  std::string detail = "Error during operation: " + reason;
  if (!detail.ends_with('.')) detail += '.';
  return detail;
}

// The outcome of && or || when one side decides it, or nothing.
std::optional<Value> shortCircuit(Operation op, const Value& l, const Value& r,
                                  Diagnostics& lhsDiags, Diagnostics& rhsDiags, Diagnostics& out) {
  const bool decisive = op == Operation::logicalOr;  // the value that decides the result
  auto decides = [&](const Value& v) { return decisive ? isTrue(v) : isFalse(v); };
  auto yields = [&](const Value& v) { return decisive ? isFalse(v) : isTrue(v); };
  if (!l.isKnown() && !r.isKnown()) {
    // Both unknown: unknown, unless the left had errors and both sides' are wanted.
    if (hasErrors(lhsDiags)) return std::nullopt;
    append(out, lhsDiags);
    return Value::unknown(Type::boolean);
  }
  if (l.isKnown() && decides(l)) {
    append(out, lhsDiags);
    return Value::boolean(decisive);
  }
  if (r.isKnown() && decides(r)) {
    append(out, rhsDiags);
    return Value::boolean(decisive);
  }
  if (!l.isKnown() && yields(r)) {
    append(out, lhsDiags);
    return Value::unknown(Type::boolean);
  }
  if (!r.isKnown() && yields(l)) {
    append(out, rhsDiags);
    return Value::unknown(Type::boolean);
  }
  return std::nullopt;
}

std::expected<Value, std::string> apply(Operation op, const Value& l, const Value& r) {
  using Result = std::expected<number::Number, std::string>;
  auto number = [](Result n) -> std::expected<Value, std::string> {
    if (!n) return std::unexpected(n.error());
    return Value::number(*n);
  };
  switch (op) {
    case Operation::equal:
      return Value::boolean(l == r);
    case Operation::notEqual:
      return Value::boolean(!(l == r));
    case Operation::logicalOr:
      return Value::boolean(l.asBool() || r.asBool());
    case Operation::logicalAnd:
      return Value::boolean(l.asBool() && r.asBool());
    case Operation::greaterThan:
      return Value::boolean(std::is_gt(l.asNumber().compare(r.asNumber())));
    case Operation::greaterThanOrEqual:
      return Value::boolean(std::is_gteq(l.asNumber().compare(r.asNumber())));
    case Operation::lessThan:
      return Value::boolean(std::is_lt(l.asNumber().compare(r.asNumber())));
    case Operation::lessThanOrEqual:
      return Value::boolean(std::is_lteq(l.asNumber().compare(r.asNumber())));
    case Operation::add:
      return number(l.asNumber().add(r.asNumber()));
    case Operation::subtract:
      return number(l.asNumber().sub(r.asNumber()));
    case Operation::multiply:
      return number(l.asNumber().mul(r.asNumber()));
    case Operation::divide:
      return number(l.asNumber().div(r.asNumber()));
    case Operation::modulo:
      return number(l.asNumber().rem(r.asNumber()));
    case Operation::logicalNot:
      return Value::boolean(!l.asBool());
    case Operation::negate:
      return Value::number(l.asNumber().neg());
  }
  return Value::unknown();
}

}  // namespace

BinaryOpExpr::BinaryOpExpr(NodePtr lhs, Operation op, NodePtr rhs)
    : lhs_(std::move(lhs)), op_(op), rhs_(std::move(rhs)) {
  setHeight({lhs_.get(), rhs_.get()});
  range_ = rangeBetween(lhs_->range(), rhs_->range());
}

Value BinaryOpExpr::eval(const Scope* scope, Diagnostics& diags) const {
  const Type want = operandType(op_);
  const Type gives = resultType(op_);
  Diagnostics conversion;
  Diagnostics lhsDiags;
  Diagnostics rhsDiags;

  auto lhs = convert(lhs_->eval(scope, lhsDiags), want);
  if (!lhs) {
    addError(conversion, "Invalid operand",
             "Unsuitable value for left operand: " + lhs.error() + ".", lhs_->range(), range_);
  }
  auto rhs = convert(rhs_->eval(scope, rhsDiags), want);
  if (!rhs) {
    addError(conversion, "Invalid operand",
             "Unsuitable value for right operand: " + rhs.error() + ".", rhs_->range(), range_);
  }
  if (!conversion.empty()) {
    append(diags, conversion);
    append(diags, lhsDiags);
    append(diags, rhsDiags);
    return Value::unknown(gives);
  }

  if (op_ == Operation::logicalAnd || op_ == Operation::logicalOr) {
    // The problems of a side that did not decide the outcome are dropped, as for the branch
    // of a conditional that was not taken.
    if (auto decided = shortCircuit(op_, *lhs, *rhs, lhsDiags, rhsDiags, diags)) return *decided;
  }

  const bool failed = hasErrors(lhsDiags) || hasErrors(rhsDiags);
  append(diags, lhsDiags);
  append(diags, rhsDiags);
  if (failed) return Value::unknown(gives);

  if (want != Type::dynamic && (lhs->isNull() || rhs->isNull())) {
    addError(diags, "Operation failed", failureDetail("argument must not be null"), range_);
    return Value::unknown(gives);
  }
  if (!lhs->isKnown() || !rhs->isKnown()) return Value::unknown(gives);

  auto result = apply(op_, *lhs, *rhs);
  if (!result) {
    addError(diags, "Operation failed", failureDetail(result.error()), range_);
    return Value::unknown(gives);
  }
  return *result;
}

UnaryOpExpr::UnaryOpExpr(Operation op, NodePtr operand, Range symbolRange)
    : op_(op), operand_(std::move(operand)), symbolRange_(std::move(symbolRange)) {
  setHeight({operand_.get()});
  range_ = rangeBetween(symbolRange_, operand_->range());
}

Value UnaryOpExpr::eval(const Scope* scope, Diagnostics& diags) const {
  const Type gives = resultType(op_);
  const std::size_t mark = diags.total();
  auto operand = convert(operand_->eval(scope, diags), operandType(op_));
  if (!operand) {
    addError(diags, "Invalid operand",
             "Unsuitable value for unary operand: " + operand.error() + ".", operand_->range(),
             range_);
  }
  if (diags.total() > mark) return Value::unknown(gives);
  if (operand->isNull()) {
    addError(diags, "Operation failed", failureDetail("argument must not be null"), range_);
    return Value::unknown(gives);
  }
  if (!operand->isKnown()) return Value::unknown(gives);
  auto result = apply(op_, *operand, *operand);
  if (!result) {
    addError(diags, "Operation failed", failureDetail(result.error()), range_);
    return Value::unknown(gives);
  }
  return *result;
}

}  // namespace platform::hcl
