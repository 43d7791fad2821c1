// The constructor of the "file" and "fifo" audio types, for the registry of this package only.
// Thread-safe.
#pragma once

#include <memory>

#include "ostrel/audio/stream.h"
#include "ostrel/config/config.h"
#include "platform/error/error.h"

namespace ostrel::audio {

// Checks the block's rate, channels and bits, in that order, then opens its path as a Reader
// with the rate cut to whole hertz. The block's host is not read.
platform::Result<std::unique_ptr<Stream>> openFile(const config::Audio& block);

// What openFile checks before it opens the path, with its errors; the path is not touched.
platform::Status checkFile(const config::Audio& block);

}  // namespace ostrel::audio
