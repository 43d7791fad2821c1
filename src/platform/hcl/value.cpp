#include "platform/hcl/value.h"

#include <utility>

namespace platform::hcl {

const char* typeName(Type t) {
  switch (t) {
    case Type::boolean:
      return "bool";
    case Type::number:
      return "number";
    case Type::string:
      return "string";
    case Type::tuple:
      return "tuple";
    case Type::object:
      return "object";
    case Type::dynamic:
      break;
  }
  return "dynamic";
}

Value Value::null(Type t) {
  Value v;
  v.type_ = t;
  return v;
}

Value Value::unknown(Type t) {
  Value v;
  v.type_ = t;
  v.null_ = false;
  v.known_ = false;
  return v;
}

Value Value::boolean(bool v) {
  Value out;
  out.type_ = Type::boolean;
  out.null_ = false;
  out.bool_ = v;
  return out;
}

Value Value::number(const Number& v) {
  Value out;
  out.type_ = Type::number;
  out.null_ = false;
  out.number_ = v;
  return out;
}

Value Value::string(std::string v) {
  Value out;
  out.type_ = Type::string;
  out.null_ = false;
  out.string_ = std::move(v);
  return out;
}

Value Value::tuple(std::vector<Value> elements) {
  Value v;
  v.type_ = Type::tuple;
  v.null_ = false;
  v.elements_ = std::make_shared<const std::vector<Value>>(std::move(elements));
  return v;
}

Value Value::object(std::map<std::string, Value> attributes) {
  Value v;
  v.type_ = Type::object;
  v.null_ = false;
  v.attributes_ = std::make_shared<const std::map<std::string, Value>>(std::move(attributes));
  return v;
}

bool operator==(const Value& a, const Value& b) {
  // Nulls are equal whatever their types, and never equal to anything else.
  if (a.null_ || b.null_) return a.null_ && b.null_;
  if (a.type_ != b.type_) return false;
  // An unknown stands for a value nobody knows, so it equals no value; two unknowns of one
  // type are alike for the purpose of comparing trees (the evaluator answers unknown first).
  if (!a.known_ || !b.known_) return !a.known_ && !b.known_;
  switch (a.type_) {
    case Type::boolean:
      return a.bool_ == b.bool_;
    case Type::number:
      return a.number_ == b.number_;
    case Type::string:
      return a.string_ == b.string_;
    case Type::tuple:
      return *a.elements_ == *b.elements_;
    case Type::object:
      return *a.attributes_ == *b.attributes_;
    case Type::dynamic:
      break;
  }
  return true;
}

}  // namespace platform::hcl
