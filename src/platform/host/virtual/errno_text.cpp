#include "platform/host/virtual/errno_text.h"

#include <cstring>

namespace platform::host::virt {

std::string errnoText(int err) {
  char buf[128];
  std::string text = ::strerror_r(err, buf, sizeof buf);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace platform::host::virt
