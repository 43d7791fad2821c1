// Display blocks for tests, written with the setting names of the configuration file:
//   block({{"type", "ssd1306"}, {"addr", "3c"}, {"flip", "true"}})
// Pure helper; thread-safe.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "ostrel/config/config.h"

namespace ostrel::hardware::display::testing {

inline config::DisplayConfig block(
    std::initializer_list<std::pair<std::string_view, std::string_view>> settings) {
  config::DisplayConfig b;
  for (const auto& [key, value] : settings) {
    const std::string v(value);
    if (key == "type")
      b.Type = v;
    else if (key == "mode")
      b.Mode = v;
    else if (key == "size")
      b.Size = v;
    else if (key == "bus")
      b.Bus = v;
    else if (key == "addr")
      b.Address = v;
    else if (key == "frequency")
      b.Freq = v;
    else if (key == "reset")
      b.Reset = v;
    else if (key == "dc")
      b.DC = v;
    else if (key == "cs")
      b.CS = v;
    else if (key == "bl")
      b.BL = v;
    else if (key == "host")
      b.Host = v;
    else if (key == "port")
      b.Port = v;
    else if (key == "rotate")
      b.Rotate = v;
    else if (key == "flip")
      b.Flip = v == "true";
    else if (key == "offset")
      b.Offset = std::stoi(v);
    else if (key == "contrast")
      b.Contrast = std::stoi(v);
    else
      ADD_FAILURE() << "no display setting " << key;
  }
  return b;
}

}  // namespace ostrel::hardware::display::testing
