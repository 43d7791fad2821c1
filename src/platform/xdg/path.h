// Path joining with lexical cleaning, so that searched file names read the way a person would
// write them ("ostrel.conf", not "./ostrel.conf"). Pure functions; thread-safe.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform::xdg {

// The shortest path naming the same file by lexical rules alone: doubled and trailing
// separators go, "." elements go, "x/.." pairs go, ".." at the root stays at the root.
// An empty path is ".".
std::string clean(std::string_view path);

// The non-empty parts joined with "/" and cleaned; "" when every part is empty.
// join({".", "ostrel.conf"}) and join({"", "ostrel.conf"}) are both "ostrel.conf".
std::string join(std::initializer_list<std::string_view> parts);

}  // namespace platform::xdg
