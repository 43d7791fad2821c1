#include "ostrel/audio/registry.h"

#include <utility>

#include "ostrel/audio/open_file.h"
#include "platform/log/log.h"
#include "platform/registry/registry.h"
#include "platform/text/quote.h"

namespace ostrel::audio {
namespace {

// What a type is registered with.
struct Type {
  Opener Open;
  Checker Check;  // may be empty
};

platform::registry::Registry<Type>& types() {
  static auto* const r = new platform::registry::Registry<Type>([](std::string_view name) {
    return "audio type " + platform::text::quote(name) + " already registered";
  });
  return *r;
}

void registerFileTypes() noexcept {
  Register("file", openFile, checkFile);
  Register("fifo", openFile, checkFile);
}

// The type of the block, or New's error for a name nobody registered.
platform::Result<Type> typeOf(const config::Audio& block) {
  Type type = types().find(block.Type);
  if (!type.Open) {
    NotFound notFound{block.Type};
    std::string message = notFound.Error();
    return platform::fail(platform::Error::with(std::move(message), std::move(notFound)));
  }
  return type;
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
  Register(name, std::move(opener), nullptr);
}

void Register(const std::string& name, Opener opener, Checker check) {
  platform::log::root().debug("register audio driver", {{"type", name}});
  types().add(name, {std::move(opener), std::move(check)});
}

platform::Result<std::unique_ptr<Stream>> New(const config::Audio& block) {
  platform::log::root().debug("load audio driver", {{"type", block.Type}});
  const platform::Result<Type> type = typeOf(block);
  if (!type) return platform::fail(type.error());
  return type->Open(block);
}

platform::Status Check(const config::Audio& block) {
  const platform::Result<Type> type = typeOf(block);
  if (!type) return platform::fail(type.error());
  return type->Check ? type->Check(block) : platform::Status();
}

}  // namespace ostrel::audio
