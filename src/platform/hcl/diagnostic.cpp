#include "platform/hcl/diagnostic.h"

#include <algorithm>
#include <utility>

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

namespace {

bool isError(const Diagnostic& d) {
  return d.severity == Severity::error;
}

}  // namespace

Diagnostics::Diagnostics(std::initializer_list<Diagnostic> diags) {
  for (const Diagnostic& d : diags) push_back(d);
}

void Diagnostics::push_back(Diagnostic d) {
  if (kept_.size() < kKept) {
    kept_.push_back(std::move(d));
    return;
  }
  ++omitted_;
  if (isError(d)) ++omittedErrors_;
}

void Diagnostics::append(Diagnostics other) {
  for (Diagnostic& d : other.kept_) push_back(std::move(d));
  omitted_ += other.omitted_;
  omittedErrors_ += other.omittedErrors_;
}

Diagnostics Diagnostics::since(std::size_t mark) const {
  Diagnostics out;
  for (std::size_t i = mark; i < kept_.size(); ++i) out.kept_.push_back(kept_[i]);
  // Of the counted ones only their number is known, and of their kinds only the totals.
  out.omitted_ = total() - std::max(mark, kept_.size());
  out.omittedErrors_ = std::min(omittedErrors_, out.omitted_);
  return out;
}

bool Diagnostics::errorsSince(std::size_t mark) const {
  for (std::size_t i = mark; i < kept_.size(); ++i) {
    if (isError(kept_[i])) return true;
  }
  // A counted one is taken for an error when any counted one was.
  return total() > std::max(mark, kept_.size()) && omittedErrors_ > 0;
}

bool hasErrors(const Diagnostics& diags) {
  return diags.omittedErrors_ > 0 || std::any_of(diags.begin(), diags.end(), isError);
}

void addError(Diagnostics& diags, std::string summary, std::string detail, Range subject,
              std::optional<Range> context) {
  diags.push_back(Diagnostic{Severity::error, std::move(summary), std::move(detail),
                             std::move(subject), std::move(context)});
}

std::string diagnosticsText(const Diagnostics& diags) {
  if (diags.empty()) return "no diagnostics";
  std::string out = diags.front().text();
  if (diags.total() > 1) {
    out += ", and " + std::to_string(diags.total() - 1) + " other diagnostic(s)";
  }
  return out;
}

}  // namespace platform::hcl
