// Indexing and attribute access, by constant steps or by an index expression.
#include <compare>
#include <cstdint>

#include "platform/hcl/convert.h"
#include "platform/hcl/expression.h"
#include "platform/text/quote.h"

namespace platform::hcl {
namespace {

constexpr const char* kInvalidIndex = "Invalid index";
constexpr const char* kNoElement =
    "The given key does not identify an element in this collection value";

Value failIndex(Diagnostics& diags, std::string detail, const Range& where) {
  addError(diags, kInvalidIndex, std::move(detail), where);
  return Value::unknown();
}

Value indexTuple(const Value& tuple, const Value& key, const Range& where, Diagnostics& diags) {
  auto index = convert(key, Type::number);
  if (!index) return failIndex(diags, std::string(kNoElement) + ": " + index.error() + ".", where);
  if (!tuple.isKnown() || !index->isKnown()) return Value::unknown();

  const number::Number& n = index->asNumber();
  const auto& elements = tuple.elements();
  const number::Number length = number::Number::fromInt(static_cast<std::int64_t>(elements.size()));
  if (n.isInteger() && !(n.isNegative() && !n.isZero()) && std::is_lt(n.compare(length))) {
    if (auto i = n.toInt32()) return elements[static_cast<std::size_t>(*i)];
  }
  if (!n.isInteger()) {
    // Likely an index computed by a division, which never rounds.
    return failIndex(diags,
                     std::string(kNoElement) +
                         ": indexing a sequence requires a whole number, but the given index has "
                         "a fractional part.",
                     where);
  }
  if (n.isNegative() && !n.isZero()) {
    return failIndex(
        diags, std::string(kNoElement) + ": a negative number is not a valid index for a sequence.",
        where);
  }
  if (elements.empty()) {
    return failIndex(diags, std::string(kNoElement) + ": the collection has no elements.", where);
  }
  return failIndex(diags,
                   std::string(kNoElement) +
                       ": the given index is greater than or equal to the length of the "
                       "collection.",
                   where);
}

Value indexObject(const Value& object, const Value& key, const Range& where, Diagnostics& diags) {
  const bool wasNumber = key.type() == Type::number;
  auto name = convert(key, Type::string);
  if (!name) return failIndex(diags, std::string(kNoElement) + ": " + name.error() + ".", where);
  if (!name->isKnown() || !object.isKnown()) return Value::unknown();
  const auto& attributes = object.attributes();
  const auto it = attributes.find(name->asString());
  if (it == attributes.end()) {
    std::string detail = std::string(kNoElement) + ".";
    if (wasNumber) {
      detail += " An object only supports looking up attributes by name, not by numeric index.";
    }
    return failIndex(diags, std::move(detail), where);
  }
  return it->second;
}

Value indexValue(const Value& collection, const Value& key, const Range& where,
                 Diagnostics& diags) {
  if (collection.isNull()) {
    addError(diags, "Attempt to index null value",
             "This value is null, so it does not have any indices.", where);
    return Value::unknown();
  }
  if (key.isNull()) return failIndex(diags, "Can't use a null value as an indexing key.", where);
  if (key.type() == Type::dynamic || collection.type() == Type::dynamic) return Value::unknown();
  switch (collection.type()) {
    case Type::tuple:
      return indexTuple(collection, key, where, diags);
    case Type::object:
      return indexObject(collection, key, where, diags);
    default:
      return failIndex(diags, "This value does not have any indices.", where);
  }
}

Value attributeValue(const Value& object, const std::string& name, const Range& where,
                     Diagnostics& diags) {
  if (object.isNull()) {
    addError(diags, "Attempt to get attribute from null value",
             "This value is null, so it does not have any attributes.", where);
    return Value::unknown();
  }
  switch (object.type()) {
    case Type::object: {
      if (!object.isKnown()) return Value::unknown();
      const auto it = object.attributes().find(name);
      if (it == object.attributes().end()) {
        addError(diags, "Unsupported attribute",
                 "This object does not have an attribute named " + text::quote(name) + ".", where);
        return Value::unknown();
      }
      return it->second;
    }
    case Type::dynamic:
      return Value::unknown();
    case Type::boolean:
    case Type::number:
    case Type::string:
      addError(diags, "Unsupported attribute",
               std::string("Can't access attributes on a primitive-typed value (") +
                   typeName(object.type()) + ").",
               where);
      return Value::unknown();
    case Type::tuple:
      break;
  }
  addError(diags, "Unsupported attribute", "This value does not have any attributes.", where);
  return Value::unknown();
}

}  // namespace

Value traverse(Value value, const std::vector<TraversalStep>& steps, Diagnostics& diags) {
  for (const TraversalStep& step : steps) {
    const std::size_t before = diags.total();
    value = step.kind == TraversalStep::Kind::attribute
                ? attributeValue(value, step.name, step.range, diags)
                : indexValue(value, step.key, step.range, diags);
    if (diags.total() > before) return Value::unknown();
  }
  return value;
}

Value IndexExpr::eval(const Scope* scope, Diagnostics& diags) const {
  const Value collection = collection_->eval(scope, diags);
  const Value key = key_->eval(scope, diags);
  return indexValue(collection, key, bracketRange_, diags);
}

}  // namespace platform::hcl
