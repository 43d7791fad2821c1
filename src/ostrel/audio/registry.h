// The registry of audio source types: type names (matched exactly, letter case included) to
// the constructors that open a source from the configuration's audio block. Filled while the
// program initialises, before main, and only read afterwards; every operation is thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ostrel/audio/stream.h"
#include "ostrel/config/config.h"
#include "platform/error/error.h"

namespace ostrel::audio {

using Opener = std::function<platform::Result<std::unique_ptr<Stream>>(const config::Audio&)>;
// What a check of the configuration runs for a type: every test its Opener makes of the block
// before it opens the source, with the Opener's own errors.
using Checker = std::function<platform::Status(const config::Audio&)>;

// The error for a type name nobody registered: "audio driver %q can not be found". Carried as
// the detail of the error New returns.
struct NotFound {
  std::string Type;
  std::string Error() const;
};

// Adds a type. A name registered twice is a programming error: the program stops at once with
// "audio type %q already registered" on standard error.
void Register(const std::string& name, Opener opener);
// The same, with the type's check; a type registered without one is checked by its name only.
void Register(const std::string& name, Opener opener, Checker check);

// The source that the block's `type` opens from the whole block, or its error unchanged.
// "file" and "fifo" are always registered.
platform::Result<std::unique_ptr<Stream>> New(const config::Audio& block);

// What New would refuse of the block short of opening its source: a type nobody registered
// (New's error) or what the type's check refuses.
platform::Status Check(const config::Audio& block);

}  // namespace ostrel::audio
