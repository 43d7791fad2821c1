#include "platform/text/errno_text.h"

#include <string.h>

#include <system_error>

namespace platform::text {
namespace {

bool isUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

bool isLower(char c) {
  return c >= 'a' && c <= 'z';
}

}  // namespace

std::string lowerInitial(std::string message) {
  if (!message.empty() && isUpper(message[0])) {
    message[0] = static_cast<char>(message[0] - 'A' + 'a');
  }
  return message;
}

std::string errnoText(int err) {
  char buf[128];
  // The GNU strerror_r, which returns the text (in `buf` or a static string).
  return lowerInitial(::strerror_r(err, buf, sizeof buf));
}

Error pathError(std::string_view op, std::string_view path, int err) {
  const std::error_code code(err, std::generic_category());
  std::string reason = code.message();
  // "No such file or directory" reads lower case after a colon; acronyms ("RFS ...") stay.
  if (reason.size() > 1 && isUpper(reason[0]) && isLower(reason[1])) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  std::string message(op);
  message += ' ';
  message += path;
  message += ": ";
  message += reason;
  return Error::with(std::move(message), code);
}

}  // namespace platform::text
