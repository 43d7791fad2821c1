// The value of the literal text of a string or heredoc token: backslash escapes (quoted
// strings only) and the "$${" / "%%{" escapes of template sequence openers, with a
// diagnostic at each bad escape. Pure functions; thread-safe.
#pragma once

#include <string>

#include "platform/hcl/diagnostic.h"
#include "platform/hcl/token.h"

namespace platform::hcl {

// Decodes a `quotedLit` or `stringLit` token. A bad escape is reported and kept as written
// (an unknown selector keeps the character after the backslash).
std::string decodeLiteral(const Token& token, const std::string& filename, Diagnostics& diags);

}  // namespace platform::hcl
