#include "platform/hcl/convert.h"

#include <cfloat>
#include <cstdio>

namespace platform::hcl {
namespace {

std::unexpected<std::string> mismatch(Type want, Type have) {
  return std::unexpected(std::string(typeName(want)) + " required, but have " + typeName(have));
}

bool isPrimitive(Type t) {
  return t == Type::boolean || t == Type::number || t == Type::string;
}

// Only ASCII letters matter here: no other character lower-cases to a letter of "true" or
// "false", so a wrong-case spelling can be recognised without Unicode tables.
std::string asciiLower(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::expected<Value, std::string> stringToBool(const std::string& s) {
  if (s == "true" || s == "1") return Value::boolean(true);
  if (s == "false" || s == "0") return Value::boolean(false);
  const std::string lower = asciiLower(s);
  if (lower == "true" || lower == "false") {
    return std::unexpected("a bool is required; to convert from string, use lowercase \"" + lower +
                           "\"");
  }
  return std::unexpected(std::string("a bool is required"));
}

// The reason for a finite number beyond the range of a double: both limits written out in
// full with six decimals, the way users of the configuration language have always seen it.
const std::string& doubleRangeReason() {
  static const std::string reason = [] {
    char max[400];
    std::snprintf(max, sizeof max, "%f", DBL_MAX);
    return std::string("value must be between -") + max + " and " + max + " inclusive";
  }();
  return reason;
}

// The value as a field of `target` needs it: converted, then checked for null and unknown in
// that order.
std::expected<Value, std::string> fieldValue(const Value& v, Type target) {
  auto converted = convert(v, target);
  if (!converted) return converted;
  if (converted->isNull()) return std::unexpected(std::string("null value is not allowed"));
  if (!converted->isKnown()) return std::unexpected(std::string("value must be known"));
  return converted;
}

}  // namespace

// The longest positional text a number may have when it becomes a string.
constexpr std::size_t kMaxNumberText = 10000;

std::expected<Value, std::string> convert(const Value& v, Type target) {
  if (target == Type::dynamic || v.type() == target) return v;
  // A value of unknown type fits anything; so does a null or unknown of a type that could be
  // converted had it been known.
  const bool convertible =
      v.type() == Type::dynamic || (isPrimitive(v.type()) && isPrimitive(target) &&
                                    !(v.type() == Type::boolean && target == Type::number) &&
                                    !(v.type() == Type::number && target == Type::boolean));
  if (!convertible) return mismatch(target, v.type());
  if (v.isNull()) return Value::null(target);
  if (!v.isKnown()) return Value::unknown(target);

  switch (target) {
    case Type::string:
      if (v.type() == Type::number) {
        // No configuration value is that long; building the text would take minutes.
        if (v.asNumber().textLengthBound() > kMaxNumberText) {
          return std::unexpected(std::string("number has too many digits to write as text"));
        }
        return Value::string(v.asNumber().text());
      }
      return Value::string(v.asBool() ? "true" : "false");
    case Type::number:
      if (auto n = Number::parseText(v.asString())) return Value::number(*n);
      return std::unexpected(std::string("a number is required"));
    case Type::boolean:
      return stringToBool(v.asString());
    default:
      break;
  }
  return mismatch(target, v.type());
}

std::expected<std::string, std::string> toStringField(const Value& v) {
  auto value = fieldValue(v, Type::string);
  if (!value) return std::unexpected(value.error());
  return value->asString();
}

std::expected<std::int32_t, std::string> toInt32Field(const Value& v) {
  auto value = fieldValue(v, Type::number);
  if (!value) return std::unexpected(value.error());
  if (auto i = value->asNumber().toInt32()) return *i;
  return std::unexpected(
      std::string("value must be a whole number, between -2147483648 and 2147483647"));
}

std::expected<double, std::string> toDoubleField(const Value& v) {
  auto value = fieldValue(v, Type::number);
  if (!value) return std::unexpected(value.error());
  if (auto d = value->asNumber().toDouble()) return *d;
  return std::unexpected(doubleRangeReason());
}

std::expected<bool, std::string> toBoolField(const Value& v) {
  auto value = fieldValue(v, Type::boolean);
  if (!value) return std::unexpected(value.error());
  return value->asBool();
}

}  // namespace platform::hcl
