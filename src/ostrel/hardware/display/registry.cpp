#include "ostrel/hardware/display/registry.h"

#include <utility>

#include "platform/log/log.h"
#include "platform/registry/registry.h"
#include "platform/text/quote.h"

namespace ostrel::hardware::display {
namespace {

platform::registry::Registry<Opener>& drivers() {
  static auto* const r = new platform::registry::Registry<Opener>([](std::string_view name) {
    return "driver " + std::string(name) + " is already registered";
  });
  return *r;
}

}  // namespace

void Register(const std::string& name, Opener opener) {
  platform::log::root().trace("register display driver", {{"type", name}});
  drivers().add(name, std::move(opener));
}

platform::Result<std::unique_ptr<Display>> Load(const config::DisplayConfig& block) {
  platform::log::root().debug("load display driver", {{"type", block.Type}});
  const Opener open = drivers().find(block.Type);
  if (!open) {
    return platform::fail("display driver " + platform::text::quote(block.Type) + " is unknown");
  }
  return open(block);
}

}  // namespace ostrel::hardware::display
