// Positions, ranges and diagnostics of configuration text, and their printed forms.
//
// A diagnostic names what went wrong (summary), explains it (detail) and points at the text
// it is about (subject). A list of diagnostics prints as its first one followed by a count of
// the others, which is the text users see when a file is rejected.
#pragma once

#include <cstddef>
#include <initializer_list>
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

// The diagnostics of a file or of a step, in the order found. A file can hold a fault on every
// line, so only the first kKept are kept whole and the rest are counted: memory stays small
// however broken the file, and the text still says how many there were. A position in the
// list ("anything since?") is taken as total(), which counts both. A plain value.
class Diagnostics {
 public:
  static constexpr std::size_t kKept = 64;

  using value_type = Diagnostic;
  using iterator = std::vector<Diagnostic>::iterator;
  using const_iterator = std::vector<Diagnostic>::const_iterator;

  Diagnostics() = default;
  Diagnostics(std::initializer_list<Diagnostic> diags);

  // Keeps `d` while there is room, or counts it.
  void push_back(Diagnostic d);
  // Everything `other` holds or counts, after what is here.
  void append(Diagnostics other);
  // What was added after total() was `mark`.
  Diagnostics since(std::size_t mark) const;
  // True when an error was added after total() was `mark`.
  bool errorsSince(std::size_t mark) const;

  // Every diagnostic added, kept or counted.
  std::size_t total() const { return kept_.size() + omitted_; }
  // Those only counted.
  std::size_t omitted() const { return omitted_; }

  // The kept diagnostics.
  std::size_t size() const { return kept_.size(); }
  bool empty() const { return kept_.empty(); }
  iterator begin() { return kept_.begin(); }
  iterator end() { return kept_.end(); }
  const_iterator begin() const { return kept_.begin(); }
  const_iterator end() const { return kept_.end(); }
  const Diagnostic& front() const { return kept_.front(); }
  const Diagnostic& operator[](std::size_t i) const { return kept_[i]; }

 private:
  friend bool hasErrors(const Diagnostics& diags);

  std::vector<Diagnostic> kept_;
  std::size_t omitted_ = 0;
  std::size_t omittedErrors_ = 0;
};

bool hasErrors(const Diagnostics& diags);

// Adds an error about `subject`, seen within `context` where one is given.
void addError(Diagnostics& diags, std::string summary, std::string detail, Range subject,
              std::optional<Range> context = std::nullopt);

// "no diagnostics", the one diagnostic's text, or
// "<first>, and <n-1> other diagnostic(s)", n counting the omitted ones too.
std::string diagnosticsText(const Diagnostics& diags);

}  // namespace platform::hcl
