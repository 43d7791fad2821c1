#include "ostrel/player/mpd/conn_password.h"

namespace ostrel::player::mpd {
namespace {

// MPD reads a word without quotes up to the next character at or below the space; a quote
// would start a quoted word, and the backslash is quoted too so that the value reads back
// the same whichever way MPD takes it.
bool needsQuotes(std::string_view value) {
  if (value.empty()) return true;
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || c == '"' || c == '\'' || c == '\\') return true;
  }
  return false;
}

}  // namespace

std::string commandArgument(std::string_view value) {
  if (!needsQuotes(value)) return std::string(value);
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

platform::Status validatePassword(std::string_view password) {
  if (password.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return platform::fail(
        "mpd: the password holds a line break or NUL character, which MPD cannot receive");
  }
  return {};
}

platform::Result<std::string> passwordCommand(std::string_view password) {
  if (platform::Status valid = validatePassword(password); !valid) {
    return platform::fail(valid.error());
  }
  return "password " + commandArgument(password);
}

}  // namespace ostrel::player::mpd
