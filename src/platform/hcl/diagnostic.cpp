#include "platform/hcl/diagnostic.h"

#include <algorithm>

namespace platform::hcl {

Range rangeBetween(const Range& a, const Range& b) {
  return Range{a.filename, a.start, b.end};
}

std::string rangeText(const Range& r) {
  std::string out =
      r.filename + ":" + std::to_string(r.start.line) + "," + std::to_string(r.start.column) + "-";
  if (r.start.line != r.end.line) out += std::to_string(r.end.line) + ",";
  out += std::to_string(r.end.column);
  return out;
}

std::string Diagnostic::text() const {
  std::string where = subject ? rangeText(*subject) : std::string("<nil>");
  return where + ": " + summary + "; " + detail;
}

bool hasErrors(const Diagnostics& diags) {
  return std::any_of(diags.begin(), diags.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::error; });
}

void addError(Diagnostics& diags, std::string summary, std::string detail, Range subject,
              std::optional<Range> context) {
  diags.push_back(Diagnostic{Severity::error, std::move(summary), std::move(detail),
                             std::move(subject), std::move(context)});
}

std::string diagnosticsText(const Diagnostics& diags) {
  if (diags.empty()) return "no diagnostics";
  std::string out = diags.front().text();
  if (diags.size() > 1) {
    out += ", and " + std::to_string(diags.size() - 1) + " other diagnostic(s)";
  }
  return out;
}

}  // namespace platform::hcl
