// A configuration file for the tests of the optional blocks: the smallest valid file, of 25
// lines, with the blocks under test after it, from line 26.
#pragma once

#include <string>

namespace ostrel::config {

inline std::string minimalConfigWith(const std::string& blocks) {
  return "display {\n"
         "  left {\n    type = \"ssd1306\"\n    size = \"128x64\"\n  }\n"
         "  right {\n    type = \"ssd1306\"\n    size = \"128x64\"\n  }\n"
         "  color {\n    type = \"ssd1306\"\n    size = \"128x64\"\n  }\n"
         "}\n"
         "input {\n  encoder {\n    type = \"rotary\"\n  }\n}\n"
         "audio {\n  type = \"file\"\n}\n"
         "player {\n  type = \"\"\n}\n" +
         blocks;
}

}  // namespace ostrel::config
