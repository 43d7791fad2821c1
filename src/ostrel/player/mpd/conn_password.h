// Putting a value into an MPD command line, and the password command in particular. MPD splits
// a command line into words at spaces and reads a word in double quotes with backslash escapes,
// so a value with spaces or quotes must be quoted; a line break cannot be sent at all, since it
// would end the command and start another. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace ostrel::player::mpd {

// The value as one word of a command line: unchanged when MPD reads it so ("secret"), otherwise
// in double quotes with a backslash before `"` and `\` ("\"my secret\""). An empty value gives
// "\"\"".
std::string commandArgument(std::string_view value);

// Refuses a password that no command line can carry: one holding a line break or a NUL
// character. The error does not show the password.
platform::Status validatePassword(std::string_view password);

// "password secret", or "password \"two words\"", for a password that validatePassword accepts.
platform::Result<std::string> passwordCommand(std::string_view password);

}  // namespace ostrel::player::mpd
