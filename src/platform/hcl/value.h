// Values of constant expressions in the configuration language: null, bool, number, string,
// tuple and object, each possibly unknown (the result of something that could not be
// evaluated, such as a variable reference). Immutable after construction; thread-safe to read.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/number/number.h"

namespace platform::hcl {

using number::Number;

// The kind of a value. `dynamic` is the type of the bare `null` literal and of an unknown
// whose type is not known either.
enum class Type { dynamic, boolean, number, string, tuple, object };

// "bool", "number", "string", "tuple", "object", "dynamic": the names used in messages.
const char* typeName(Type t);

class Value {
 public:
  Value() = default;  // null of type dynamic

  static Value null(Type t = Type::dynamic);
  static Value unknown(Type t = Type::dynamic);
  static Value boolean(bool v);
  static Value number(const Number& v);
  static Value string(std::string v);  // the caller has normalised the text (NFC)
  static Value tuple(std::vector<Value> elements);
  static Value object(std::map<std::string, Value> attributes);

  Type type() const { return type_; }
  bool isNull() const { return null_; }
  bool isKnown() const { return known_; }

  // Accessors; each requires a known, non-null value of its type.
  bool asBool() const { return bool_; }
  const Number& asNumber() const { return number_; }
  const std::string& asString() const { return string_; }
  const std::vector<Value>& elements() const { return *elements_; }
  const std::map<std::string, Value>& attributes() const { return *attributes_; }

  // Equality as the language's == sees it: same type and equal content (numbers compare
  // numerically, nulls are equal to each other), no conversion.
  friend bool operator==(const Value& a, const Value& b);

 private:
  Type type_ = Type::dynamic;
  bool null_ = true;
  bool known_ = true;
  bool bool_ = false;
  Number number_;
  std::string string_;
  std::shared_ptr<const std::vector<Value>> elements_;
  std::shared_ptr<const std::map<std::string, Value>> attributes_;
};

}  // namespace platform::hcl
