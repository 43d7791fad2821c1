#include "ostrel/hardware/display/rotation.h"

#include <string>

#include "platform/text/quote.h"

namespace ostrel::hardware::display {
namespace {

// Lower case as Unicode defines it, as far as the accepted texts can tell: ASCII capitals,
// and U+0130 (capital I with dot above), the one capital outside ASCII whose lower case is a
// letter of an accepted text ("rİght" is "right").
std::string lowerCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (text.substr(i, 2) == "\xC4\xB0") {
      out += 'i';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string_view String(Rotation r) {
  switch (r) {
    case Rotation::None:
      return "none";
    case Rotation::R90:
      return "90\u00B0";
    case Rotation::R180:
      return "180\u00B0";
    case Rotation::R270:
      return "270\u00B0";
  }
  return "invalid";
}

platform::Result<Rotation> ParseRotation(std::string_view text) {
  const std::string lower = lowerCase(text);
  if (lower.empty() || lower == "no" || lower == "none") return Rotation::None;
  if (lower == "90" || lower == "cw" || lower == "right") return Rotation::R90;
  if (lower == "180" || lower == "flip") return Rotation::R180;
  if (lower == "270" || lower == "ccw" || lower == "left") return Rotation::R270;
  return platform::fail("invalid rotation " + platform::text::quote(text));
}

}  // namespace ostrel::hardware::display
