// Positions, ranges and diagnostics of configuration text, and their printed forms.
//
// A diagnostic names what went wrong (summary), explains it (detail) and points at the text
// it is about (subject). A list of diagnostics prints as its first one followed by a count of
// the others, which is the text users see when a file is rejected.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform::hcl {

// Line and column count from 1; columns count grapheme clusters. Byte is a 0-based offset.
struct Pos {
  int line = 1;
  int column = 1;
  std::size_t byte = 0;

  friend bool operator==(const Pos&, const Pos&) = default;
};

// Start is inclusive and end exclusive; a zero-length range has start == end.
struct Range {
  std::string filename;
  Pos start;
  Pos end;

  friend bool operator==(const Range&, const Range&) = default;
};

// {a.filename, a.start, b.end}
Range rangeBetween(const Range& a, const Range& b);

// "file:3,12-15" on one line, "file:1,8-2,1" across lines.
std::string rangeText(const Range& r);

enum class Severity { error, warning };

struct Diagnostic {
  Severity severity = Severity::error;
  std::string summary;
  std::string detail;
  std::optional<Range> subject;
  std::optional<Range> context;

  // "<subject>: <summary>; <detail>", with "<nil>" for a missing subject.
  std::string text() const;
};

using Diagnostics = std::vector<Diagnostic>;

bool hasErrors(const Diagnostics& diags);

// Adds an error about `subject`, seen within `context` where one is given.
void addError(Diagnostics& diags, std::string summary, std::string detail, Range subject,
              std::optional<Range> context = std::nullopt);

// "no diagnostics", the one diagnostic's text, or
// "<first>, and <n-1> other diagnostic(s)".
std::string diagnosticsText(const Diagnostics& diags);

}  // namespace platform::hcl
