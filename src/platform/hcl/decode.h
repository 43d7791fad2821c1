// The steps of decoding a configuration body into a fixed record: checking the body's items
// against the names the record expects, finding the one block of a type, and turning an
// attribute's value into a field, each problem reported as a positioned diagnostic.
// `RecordSchema` (record.h) puts these steps together. Stateless functions; thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hcl/diagnostic.h"
#include "platform/hcl/syntax.h"

namespace platform::hcl {

enum class Presence { optional, required };

// The attribute names and block types a record expects in a body. Blocks take no labels. Both
// lists are kept in byte-wise order, which fixes the order of "Missing required argument"
// diagnostics and which name a suggestion picks. Not thread-safe while being filled.
class BodySchema {
 public:
  struct AttributeName {
    std::string name;
    Presence presence = Presence::optional;
  };

  void addAttribute(std::string name, Presence presence);
  void addBlockType(std::string type);

  const std::vector<AttributeName>& attributes() const { return attributes_; }
  const std::vector<std::string>& blockTypes() const { return blockTypes_; }
  bool hasAttribute(std::string_view name) const;
  bool hasBlockType(std::string_view type) const;

 private:
  std::vector<AttributeName> attributes_;
  std::vector<std::string> blockTypes_;
};

// Checks the items of `body` against `schema` and appends, in this order: "Unsupported
// argument" for each unexpected attribute and "Unsupported block type" for each unexpected
// block that comes with a suggestion (a close name, or the other kind of item of that name),
// so that a misspelt name leads with its fix; "Missing required argument" for each absent
// required attribute (schema order); "Extraneous label for <type>" for each expected block
// that has labels (such a block counts as absent); then the unexpected attributes and blocks
// without a suggestion. Each group in source order, attributes before blocks.
void checkBody(const Body& body, const BodySchema& schema, Diagnostics& diags);

// The attribute of `body` named `name`, or nullptr.
const Attribute* findAttribute(const Body& body, std::string_view name);

// The one unlabelled block of `type` in `body`. Appends "Missing <type> block" when there is
// none (at the start of `body`; not for an optional block) and "Duplicate <type> block" when
// there are several (at the second); nullptr in both cases.
const Block* singleBlock(const Body& body, std::string_view type, Diagnostics& diags,
                         Presence presence = Presence::required);

// Evaluates `expr` and stores its value, converted to the field's type, in `field`. When the
// value does not fit, appends "Unsuitable value type" (at the expression's start, the whole
// expression as context), leaves `field` unchanged and returns false. Problems of the
// evaluation itself are appended as they come.
bool decodeField(const Expression& expr, std::string& field, Diagnostics& diags);
bool decodeField(const Expression& expr, std::int32_t& field, Diagnostics& diags);
bool decodeField(const Expression& expr, double& field, Diagnostics& diags);
bool decodeField(const Expression& expr, bool& field, Diagnostics& diags);

// As decodeField for a whole number, and the number must then lie from `min` to `max`.
// Otherwise appends "Unsuitable value type" at the expression, its detail naming the bounds as
// the whole-number fields do, leaves `field` unchanged and returns false.
bool decodeBounded(const Expression& expr, std::int32_t& field, std::int32_t min, std::int32_t max,
                   Diagnostics& diags);

// As decodeField for text, and the text must then be one of `accepted` (matched exactly).
// Otherwise appends "Unsupported value" at the expression, its detail naming the accepted values
// in their order and suggesting one that is at most two edits away, leaves `field` unchanged
// and returns false.
bool decodeChoice(const Expression& expr, std::string& field,
                  const std::vector<std::string>& accepted, Diagnostics& diags);

// As decodeField for text, and the text must then be a span of time longer than zero in the
// duration form ("90s", "2m", "1h30m"; platform/text/duration.h). Otherwise appends "Invalid
// duration" at the expression, its detail showing the form, leaves `field` unchanged and returns
// false.
bool decodeDuration(const Expression& expr, std::chrono::nanoseconds& field, Diagnostics& diags);

}  // namespace platform::hcl
