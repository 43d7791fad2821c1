#include "platform/net/errors.h"

namespace platform::net {

// Never destroyed: threads still blocked in a read when the process ends may return these.
const Error& eofError() {
  static const Error* const err = new Error("EOF");
  return *err;
}

const Error& closedError() {
  static const Error* const err = new Error("use of closed network connection");
  return *err;
}

Error timeoutError() {
  return Error::with("i/o timeout", Timeout{});
}

Error opError(std::string_view op, std::string_view addr, const Error& cause) {
  std::string context(op);
  context += " tcp";
  if (!addr.empty()) {
    context += ' ';
    context += addr;
  }
  return Error::wrap(context, cause);
}

}  // namespace platform::net
