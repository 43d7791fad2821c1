#include "platform/registry/registry.h"

#include <unistd.h>

#include <cstdlib>

namespace platform::registry {

void stopOnDuplicate(const std::string& line) {
  const std::string message = line + "\n";
  // Nothing is done if the write fails: the abort follows anyway.
  [[maybe_unused]] const ssize_t written = ::write(2, message.data(), message.size());
  std::abort();
}

}  // namespace platform::registry
