// The double-quoted form of text with backslash escapes, as messages and log lines write a
// name or value that may hold anything: `"a\"b"`, `"tab\there"`, `"\xff"`.
// Pure function; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// Double quotes around `s`; `"` and `\` are escaped, as are control characters (\a \b \f \n
// \r \t \v, others as \x00), invalid UTF-8 bytes (\xff) and non-printable characters
// (\u00ad, \U000e0001). Printable non-ASCII characters are kept as they are.
std::string quote(std::string_view s);

// Appends the quoted form of `s` to `out`.
void appendQuoted(std::string& out, std::string_view s);

}  // namespace platform::text
