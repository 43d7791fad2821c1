#include "ostrel/audio/open_file.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "ostrel/audio/reader.h"
#include "platform/log/log.h"
#include "platform/text/frequency.h"

namespace ostrel::audio {
namespace {

using platform::text::Frequency;

// The configured rate cut toward zero to whole hertz. Rates beyond what a frequency holds
// (about 9.2e12 Hz, far past any sound card) are held at its limit rather than wrapping.
Frequency wholeHertz(double rate) {
  constexpr std::int64_t kMaxHertz =
      std::numeric_limits<std::int64_t>::max() / Frequency::kMicroHertzPerHertz;
  if (rate >= static_cast<double>(kMaxHertz)) return Frequency::hertz(kMaxHertz);
  return Frequency::hertz(static_cast<std::int64_t>(std::trunc(rate)));
}

// The sample format of the block's rate, channels and bits, checked in that order.
platform::Result<Format> formatOf(const config::Audio& block) {
  // Written as "not above zero" so that a rate that is no number at all fails too.
  if (!(block.Rate > 0)) return platform::fail("audio rate not configured");
  if (block.Channels < 1) return platform::fail("audio chanels not configured");
  if (block.Bits == 0) return platform::fail("audio bits not configured");
  Format format;
  switch (block.Bits) {
    case 8:
      format.bytes = 1;
      break;
    case 16:
      format.bytes = 2;
      break;
    case 32:
      format.bytes = 4;
      break;
    default:
      return platform::fail("audio bits should be 8, 16 or 32, got " + std::to_string(block.Bits));
  }
  return format;
}

}  // namespace

platform::Status checkFile(const config::Audio& block) {
  const platform::Result<Format> format = formatOf(block);
  if (!format) return platform::fail(format.error());
  return {};
}

platform::Result<std::unique_ptr<Stream>> openFile(const config::Audio& block) {
  const platform::Result<Format> format = formatOf(block);
  if (!format) return platform::fail(format.error());
  const Frequency rate = wholeHertz(block.Rate);
  platform::log::root().debug(
      "open audio driver",
      {{"type", block.Type}, {"bits", block.Bits}, {"channels", block.Channels}, {"rate", rate}});
  return Open(block.Path, *format, block.Channels, rate);
}

}  // namespace ostrel::audio
