// The syntax tree of a configuration file in HCL native syntax, and the parser that builds it.
//
//   ParseResult parsed = parseConfig(text, "ostrel.conf");
//   if (hasErrors(parsed.diagnostics)) ...;
//   for (const Attribute& a : parsed.body.attributes) a.expr->evaluate(diags);
//
// A tree is built once and only read afterwards; reading is thread-safe.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hcl/diagnostic.h"
#include "platform/hcl/value.h"

namespace platform::hcl {

class Expression {
 public:
  virtual ~Expression() = default;

  // The value of the expression with no variables and no functions defined. Problems are
  // appended to `diags`; what could not be evaluated comes back as an unknown value.
  virtual Value evaluate(Diagnostics& diags) const = 0;

  // The whole expression.
  virtual Range range() const = 0;

  // Where a problem with the expression's value is reported: for a quoted string the text
  // between the quotes, for `-x` the operator, for `a + b` the start of `a`, and so on.
  virtual Range startRange() const = 0;
};

struct Attribute {
  std::string name;
  std::unique_ptr<Expression> expr;
  Range nameRange;
  Range equalsRange;
  Range range;  // from the name to the end of the expression
};

struct Body;

struct Block {
  std::string type;
  std::vector<std::string> labels;  // decoded, without quotes
  Range typeRange;
  std::vector<Range> labelRanges;  // quotes included
  Range openBraceRange;
  Range closeBraceRange;
  std::unique_ptr<Body> body;

  // From the start of the type name to the end of the last label (the type alone when
  // there are no labels).
  Range defRange() const;
};

struct Body {
  std::vector<Attribute> attributes;  // source order; each name at most once
  std::vector<Block> blocks;          // source order
  // Starts at the first token of the file, at a multi-line block's "{", or at a one-line
  // block's attribute.
  Range range;

  // The zero-length range at the start of `range`, where missing items are reported.
  Range missingItemRange() const { return Range{range.filename, range.start, range.start}; }
};

struct ParseResult {
  Body body;
  Diagnostics diagnostics;  // lexer diagnostics first, then the parser's, in order found
};

// Parses a whole file. `filename` appears in every range, exactly as given. A body is
// always returned, holding whatever could be recovered.
ParseResult parseConfig(std::string_view text, const std::string& filename);

}  // namespace platform::hcl
