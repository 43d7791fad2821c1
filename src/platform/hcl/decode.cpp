#include "platform/hcl/decode.h"

#include <algorithm>
#include <expected>
#include <string>
#include <utility>

#include "platform/hcl/convert.h"
#include "platform/text/duration.h"
#include "platform/text/quote.h"
#include "platform/unicode/unicode.h"

namespace platform::hcl {
namespace {

std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < s.size();) {
    const unicode::Decoded d = unicode::decodeUtf8(s, at);
    out.push_back(d.rune);
    at += d.length;
  }
  return out;
}

// Single-character insertions, deletions and substitutions between two names, counted over
// code points so that a letter outside ASCII is one edit.
std::size_t editDistance(std::string_view a, std::string_view b) {
  const std::vector<char32_t> x = codePoints(a);
  const std::vector<char32_t> y = codePoints(b);
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0U : 1U)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// The first candidate at most two edits away from `given`, or nothing.
std::string_view nameSuggestion(std::string_view given,
                                const std::vector<std::string_view>& candidates) {
  for (std::string_view candidate : candidates) {
    if (editDistance(given, candidate) < 3) return candidate;
  }
  return {};
}

// The detail of an unexpected attribute or block, and whether it suggests a name.
struct Unexpected {
  std::string detail;
  bool suggests = false;
};

Unexpected unsupportedArgument(const Attribute& attr, const Body& body, const BodySchema& schema) {
  std::vector<std::string_view> candidates;
  for (const auto& expected : schema.attributes()) {
    if (findAttribute(body, expected.name) == nullptr) candidates.push_back(expected.name);
  }
  Unexpected u{"An argument named " + text::quote(attr.name) + " is not expected here.", true};
  if (std::string_view close = nameSuggestion(attr.name, candidates); !close.empty()) {
    u.detail += " Did you mean " + text::quote(close) + "?";
  } else if (schema.hasBlockType(attr.name)) {
    u.detail += " Did you mean to define a block of type " + text::quote(attr.name) + "?";
  } else {
    u.suggests = false;
  }
  return u;
}

Unexpected unsupportedBlock(const Block& block, const BodySchema& schema) {
  const std::vector<std::string_view> candidates(schema.blockTypes().begin(),
                                                 schema.blockTypes().end());
  Unexpected u{"Blocks of type " + text::quote(block.type) + " are not expected here.", true};
  if (std::string_view close = nameSuggestion(block.type, candidates); !close.empty()) {
    u.detail += " Did you mean " + text::quote(close) + "?";
  } else if (schema.hasAttribute(block.type)) {
    u.detail += " Did you mean to define argument " + text::quote(block.type) +
                "? If so, use the equals sign to assign it a value.";
  } else {
    u.suggests = false;
  }
  return u;
}

Diagnostic error(std::string summary, std::string detail, Range subject) {
  return Diagnostic{Severity::error, std::move(summary), std::move(detail), std::move(subject),
                    std::nullopt};
}

template <typename T>
bool decodeWith(const Expression& expr, T& field, Diagnostics& diags,
                std::expected<T, std::string> (*convertForField)(const Value&)) {
  auto converted = convertForField(expr.evaluate(diags));
  if (!converted) {
    Diagnostic d =
        error("Unsuitable value type", "Unsuitable value: " + converted.error(), expr.startRange());
    d.context = expr.range();
    diags.push_back(std::move(d));
    return false;
  }
  field = std::move(*converted);
  return true;
}

}  // namespace

void BodySchema::addAttribute(std::string name, Presence presence) {
  auto at =
      std::upper_bound(attributes_.begin(), attributes_.end(), name,
                       [](const std::string& n, const AttributeName& a) { return n < a.name; });
  attributes_.insert(at, AttributeName{std::move(name), presence});
}

void BodySchema::addBlockType(std::string type) {
  blockTypes_.insert(std::upper_bound(blockTypes_.begin(), blockTypes_.end(), type),
                     std::move(type));
}

bool BodySchema::hasAttribute(std::string_view name) const {
  return std::any_of(attributes_.begin(), attributes_.end(),
                     [name](const AttributeName& a) { return a.name == name; });
}

bool BodySchema::hasBlockType(std::string_view type) const {
  return std::find(blockTypes_.begin(), blockTypes_.end(), type) != blockTypes_.end();
}

void checkBody(const Body& body, const BodySchema& schema, Diagnostics& diags) {
  // What is unexpected is worked out first: a misspelt name with its fix leads, so that
  // "Missing required argument" for the name it meant does not hide the fix.
  Diagnostics suggested;
  Diagnostics unsuggested;
  for (const Attribute& attr : body.attributes) {
    if (schema.hasAttribute(attr.name)) continue;
    Unexpected u = unsupportedArgument(attr, body, schema);
    (u.suggests ? suggested : unsuggested)
        .push_back(error("Unsupported argument", std::move(u.detail), attr.nameRange));
  }
  for (const Block& block : body.blocks) {
    if (schema.hasBlockType(block.type)) continue;
    Unexpected u = unsupportedBlock(block, schema);
    (u.suggests ? suggested : unsuggested)
        .push_back(error("Unsupported block type", std::move(u.detail), block.typeRange));
  }

  diags.append(std::move(suggested));
  for (const auto& expected : schema.attributes()) {
    if (expected.presence == Presence::required && findAttribute(body, expected.name) == nullptr) {
      diags.push_back(error("Missing required argument",
                            "The argument " + text::quote(expected.name) +
                                " is required, but no definition was found.",
                            body.missingItemRange()));
    }
  }
  for (const Block& block : body.blocks) {
    if (block.labels.empty() || !schema.hasBlockType(block.type)) continue;
    Diagnostic d =
        error("Extraneous label for " + block.type,
              "No labels are expected for " + block.type + " blocks.", block.labelRanges.front());
    d.context = rangeBetween(block.typeRange, block.openBraceRange);
    diags.push_back(std::move(d));
  }
  diags.append(std::move(unsuggested));
}

const Attribute* findAttribute(const Body& body, std::string_view name) {
  auto at = std::find_if(body.attributes.begin(), body.attributes.end(),
                         [name](const Attribute& a) { return a.name == name; });
  return at == body.attributes.end() ? nullptr : &*at;
}

const Block* singleBlock(const Body& body, std::string_view type, Diagnostics& diags,
                         Presence presence) {
  const Block* first = nullptr;
  for (const Block& block : body.blocks) {
    // A labelled block was already reported by checkBody and counts as absent.
    if (block.type != type || !block.labels.empty()) continue;
    if (first == nullptr) {
      first = &block;
      continue;
    }
    std::string typeName(type);
    diags.push_back(error("Duplicate " + typeName + " block",
                          "Only one " + typeName + " block is allowed. Another was defined at " +
                              rangeText(first->defRange()) + ".",
                          block.defRange()));
    return nullptr;
  }
  if (first == nullptr && presence == Presence::required) {
    std::string typeName(type);
    diags.push_back(error("Missing " + typeName + " block", "A " + typeName + " block is required.",
                          body.missingItemRange()));
  }
  return first;
}

bool decodeField(const Expression& expr, std::string& field, Diagnostics& diags) {
  return decodeWith(expr, field, diags, &toStringField);
}

bool decodeField(const Expression& expr, std::int32_t& field, Diagnostics& diags) {
  return decodeWith(expr, field, diags, &toInt32Field);
}

bool decodeField(const Expression& expr, double& field, Diagnostics& diags) {
  return decodeWith(expr, field, diags, &toDoubleField);
}

bool decodeField(const Expression& expr, bool& field, Diagnostics& diags) {
  return decodeWith(expr, field, diags, &toBoolField);
}

bool decodeBounded(const Expression& expr, std::int32_t& field, std::int32_t min, std::int32_t max,
                   Diagnostics& diags) {
  std::int32_t value = 0;
  if (!decodeField(expr, value, diags)) return false;
  if (value >= min && value <= max) {
    field = value;
    return true;
  }
  Diagnostic d = error("Unsuitable value type",
                       "Unsuitable value: value must be a whole number, between " +
                           std::to_string(min) + " and " + std::to_string(max),
                       expr.startRange());
  d.context = expr.range();
  diags.push_back(std::move(d));
  return false;
}

bool decodeChoice(const Expression& expr, std::string& field,
                  const std::vector<std::string>& accepted, Diagnostics& diags) {
  std::string value;
  if (!decodeField(expr, value, diags)) return false;
  if (std::find(accepted.begin(), accepted.end(), value) != accepted.end()) {
    field = std::move(value);
    return true;
  }
  std::string detail = "The value " + text::quote(value) + " is not expected here; it must be ";
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    if (i > 0) detail += i + 1 == accepted.size() ? " or " : ", ";
    detail += text::quote(accepted[i]);
  }
  detail += ".";
  const std::vector<std::string_view> candidates(accepted.begin(), accepted.end());
  if (std::string_view close = nameSuggestion(value, candidates); !close.empty()) {
    detail += " Did you mean " + text::quote(close) + "?";
  }
  diags.push_back(error("Unsupported value", std::move(detail), expr.range()));
  return false;
}

bool decodeDuration(const Expression& expr, std::chrono::nanoseconds& field, Diagnostics& diags) {
  std::string value;
  if (!decodeField(expr, value, diags)) return false;
  const std::optional<std::chrono::nanoseconds> span = text::parseDuration(value);
  if (span && *span > std::chrono::nanoseconds::zero()) {
    field = *span;
    return true;
  }
  std::string detail = "The value " + text::quote(value) +
                       (span ? " is not longer than zero" : " is not a duration") +
                       "; write a number and its unit, as \"90s\", \"2m\" or \"1h30m\".";
  diags.push_back(error("Invalid duration", std::move(detail), expr.range()));
  return false;
}

}  // namespace platform::hcl
