#include "ostrel/audio/path_error.h"

#include <string>
#include <system_error>

namespace ostrel::audio {

platform::Error pathError(std::string_view op, std::string_view path, int code) {
  const std::error_code ec(code, std::generic_category());
  std::string reason = ec.message();
  // "No such file or directory" reads lower case after a colon; acronyms ("RPC ...") stay.
  if (reason.size() > 1 && reason[0] >= 'A' && reason[0] <= 'Z' && reason[1] >= 'a' &&
      reason[1] <= 'z') {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  std::string message(op);
  message += ' ';
  message += path;
  message += ": ";
  message += reason;
  return platform::Error::with(std::move(message), ec);
}

}  // namespace ostrel::audio
