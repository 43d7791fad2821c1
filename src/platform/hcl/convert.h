// Conversion of values between the primitive types, with the reasons users see when a value
// does not fit ("a number is required", "a bool is required; to convert from string, use
// lowercase \"true\"", "string required, but have tuple", ...). Used by operators, string
// templates and the decoding of attributes into configuration fields.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "platform/hcl/value.h"

namespace platform::hcl {

// Converts `v` to `target` (bool, number or string; dynamic accepts anything unchanged).
// Nulls and unknowns convert to a null or unknown of the target type when the types are
// compatible. The error is the reason text, without a final period.
std::expected<Value, std::string> convert(const Value& v, Type target);

// What a configuration field needs: the reasons of the field types, on top of `convert`
// ("null value is not allowed", "value must be known",
//  "value must be a whole number, between -2147483648 and 2147483647", ...).
std::expected<std::string, std::string> toStringField(const Value& v);
std::expected<std::int32_t, std::string> toInt32Field(const Value& v);
std::expected<double, std::string> toDoubleField(const Value& v);
std::expected<bool, std::string> toBoolField(const Value& v);

}  // namespace platform::hcl
