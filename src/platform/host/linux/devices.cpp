#include "platform/host/linux/devices.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace platform::host::linux_ {
namespace {

// "0.1" -> {0, 1} when it holds exactly `count` numbers written as the kernel writes them:
// plain digits, no leading zero.
std::optional<std::vector<int>> parseNumbers(std::string_view text, std::size_t count) {
  std::vector<int> numbers;
  while (numbers.size() < count) {
    if (!numbers.empty()) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    int n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || (text.front() == '0' && end - text.data() > 1)) return std::nullopt;
    numbers.push_back(n);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  }
  if (!text.empty()) return std::nullopt;
  return numbers;
}

}  // namespace

Result<std::vector<DeviceFile>> findDevices(Sys& sys, std::string_view prefix, std::size_t count) {
  auto names = sys.listDirectory("/dev");
  if (!names) return fail(sysError("list /dev", names.error()));
  std::vector<DeviceFile> found;
  for (const std::string& name : *names) {
    if (!name.starts_with(prefix)) continue;
    if (auto numbers = parseNumbers(std::string_view(name).substr(prefix.size()), count)) {
      found.push_back({"/dev/" + name, std::move(*numbers)});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const DeviceFile& a, const DeviceFile& b) { return a.numbers < b.numbers; });
  return found;
}

}  // namespace platform::host::linux_
