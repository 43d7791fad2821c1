// The smallest file the configuration accepts, 25 lines, for the tests of an optional block,
// which goes after it from line 26. Test use only.
#pragma once

#include <string>

namespace ostrel::config::testing {

inline std::string minimalFile() {
  return "display {\n"
         "  left {\n    type = \"ssd1306\"\n    size = \"128x64\"\n  }\n"
         "  right {\n    type = \"ssd1306\"\n    size = \"128x64\"\n  }\n"
         "  color {\n    type = \"ssd1306\"\n    size = \"128x64\"\n  }\n"
         "}\n"
         "input {\n  encoder {\n    type = \"rotary\"\n  }\n}\n"
         "audio {\n  type = \"file\"\n}\n"
         "player {\n  type = \"\"\n}\n";
}

}  // namespace ostrel::config::testing
