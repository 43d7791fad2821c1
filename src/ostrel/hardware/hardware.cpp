#include "ostrel/hardware/hardware.h"

#include <utility>

#include "platform/text/quote.h"

namespace ostrel::hardware {

std::string PinNotFound::Error() const {
  std::string message = "invalid ";
  if (!Alias.empty()) {
    message += Alias;
    message += ' ';
  }
  message += "pin ";
  platform::text::appendQuoted(message, Name);
  return message;
}

platform::Error pinNotFoundError(PinNotFound p) {
  std::string message = p.Error();
  return platform::Error::with(std::move(message), std::move(p));
}

platform::Result<platform::host::Pin*> LookupPin(std::string_view name) {
  // An unset pin in the configuration means no pin, whatever names the layer holds.
  platform::host::Pin* pin = name.empty() ? nullptr : platform::host::pinByName(name);
  if (pin == nullptr) return platform::fail(pinNotFoundError({"", std::string(name)}));
  return pin;
}

}  // namespace ostrel::hardware
