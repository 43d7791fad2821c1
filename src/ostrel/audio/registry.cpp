#include "ostrel/audio/registry.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <shared_mutex>
#include <utility>

#include "ostrel/audio/open_file.h"
#include "platform/log/log.h"
#include "platform/text/quote.h"

namespace ostrel::audio {
namespace {

struct Registry {
  std::shared_mutex mutex;
  std::map<std::string, Opener, std::less<>> types;
};

// Made on first use, so that types registering from other files find it whatever the order of
// static initialisation; never destroyed, so that nothing at exit can outlive it.
Registry& registry() {
  static Registry* const r = new Registry();
  return *r;
}

Opener lookup(const std::string& name) {
  Registry& r = registry();
  const std::shared_lock lock(r.mutex);
  const auto it = r.types.find(name);
  return it == r.types.end() ? Opener() : it->second;
}

// Registration runs before main, where nothing could handle a clash of names.
[[noreturn]] void abortDuplicate(const std::string& name) {
  std::string message = "audio type ";
  platform::text::appendQuoted(message, name);
  message += " already registered\n";
  // Nothing is done if the write fails: the abort follows anyway.
  [[maybe_unused]] const ssize_t written = ::write(2, message.data(), message.size());
  std::abort();
}

// Lives in the file that holds New, so that the linker keeps it whenever sources can be made.
[[maybe_unused]] const bool kFileRegistered = []() noexcept {
  Register("file", openFile);
  Register("fifo", openFile);
  return true;
}();

}  // namespace

std::string NotFound::Error() const {
  std::string message = "audio driver ";
  platform::text::appendQuoted(message, Type);
  message += " can not be found";
  return message;
}

void Register(const std::string& name, Opener opener) {
  platform::log::root().debug("register audio driver", {{"type", name}});
  Registry& r = registry();
  const std::unique_lock lock(r.mutex);
  if (!r.types.try_emplace(name, std::move(opener)).second) abortDuplicate(name);
}

platform::Result<std::unique_ptr<Stream>> New(const config::Audio& block) {
  platform::log::root().debug("load audio driver", {{"type", block.Type}});
  const Opener opener = lookup(block.Type);
  if (!opener) {
    NotFound notFound{block.Type};
    std::string message = notFound.Error();
    return platform::fail(platform::Error::with(std::move(message), std::move(notFound)));
  }
  return opener(block);
}

}  // namespace ostrel::audio
