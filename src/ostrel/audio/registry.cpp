#include "ostrel/audio/registry.h"

#include <utility>

#include "ostrel/audio/open_file.h"
#include "platform/log/log.h"
#include "platform/registry/registry.h"
#include "platform/text/quote.h"

namespace ostrel::audio {
namespace {

platform::registry::Registry<Opener>& types() {
  static auto* const r = new platform::registry::Registry<Opener>([](std::string_view name) {
    return "audio type " + platform::text::quote(name) + " already registered";
  });
  return *r;
}

void registerFileTypes() noexcept {
  Register("file", openFile);
  Register("fifo", openFile);
}

// Lives in the file that holds New, so that the linker keeps it whenever sources can be made.
const platform::registry::Registration kFileRegistered(registerFileTypes);

}  // namespace

std::string NotFound::Error() const {
  std::string message = "audio driver ";
  platform::text::appendQuoted(message, Type);
  message += " can not be found";
  return message;
}

void Register(const std::string& name, Opener opener) {
  platform::log::root().debug("register audio driver", {{"type", name}});
  types().add(name, std::move(opener));
}

platform::Result<std::unique_ptr<Stream>> New(const config::Audio& block) {
  platform::log::root().debug("load audio driver", {{"type", block.Type}});
  const Opener opener = types().find(block.Type);
  if (!opener) {
    NotFound notFound{block.Type};
    std::string message = notFound.Error();
    return platform::fail(platform::Error::with(std::move(message), std::move(notFound)));
  }
  return opener(block);
}

}  // namespace ostrel::audio
