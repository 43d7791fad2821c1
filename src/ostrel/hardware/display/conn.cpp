#include "ostrel/hardware/display/conn.h"

#include <string>

#include "platform/text/quote.h"

namespace ostrel::hardware::display {

platform::Error InvalidMode(std::string_view mode) {
  return platform::Error("invalid display mode " + platform::text::quote(mode));
}

}  // namespace ostrel::hardware::display
