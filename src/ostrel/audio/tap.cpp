#include "ostrel/audio/tap.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "ostrel/audio/shared_by_stream.h"
#include "platform/log/log.h"
#include "platform/sync/select.h"
#include "platform/text/errno_text.h"

namespace ostrel::audio {
namespace {

// The taps alive, by the stream they read, so that two screens showing one stream share it
// rather than each taking half of its blocks.
SharedByStream<Tap>& taps() {
  // Never destroyed: a tap may still go while the process ends.
  static auto* const all = new SharedByStream<Tap>;
  return *all;
}

// Each frame of `frames` as the mean of its channels, rounded toward zero, into `mono`. Mono
// and stereo, the sources there are, go the short way.
void mixToMono(std::span<const std::int16_t> frames, std::size_t channels,
               std::span<std::int16_t> mono) {
  if (channels == 1) {
    std::copy(frames.begin(), frames.end(), mono.begin());
    return;
  }
  if (channels == 2) {
    // Through pointers and four frames a turn: every sample of the stream passes here.
    const std::int16_t* in = frames.data();
    std::int16_t* out = mono.data();
#pragma GCC unroll 4
    for (std::int16_t* const end = out + mono.size(); out != end; ++out, in += 2) {
      *out = static_cast<std::int16_t>((in[0] + in[1]) / 2);
    }
    return;
  }
  const auto divisor = static_cast<std::int32_t>(channels);
  for (std::size_t f = 0; f < mono.size(); ++f) {
    std::int32_t sum = 0;
    for (std::size_t c = 0; c < channels; ++c) sum += frames[f * channels + c];
    mono[f] = static_cast<std::int16_t>(sum / divisor);
  }
}

}  // namespace

std::shared_ptr<Tap> Tap::Of(Stream& stream) {
  return *taps().of(stream, [&]() -> platform::Result<std::shared_ptr<Tap>> {
    return std::shared_ptr<Tap>(new Tap(stream));
  });
}

Tap::Tap(Stream& stream) : stream_(&stream) {
  ring_ = platform::io::Pages::map(kCapacity * sizeof(std::int16_t));
  if (!ring_.valid()) {
    const int err = errno;
    platform::log::root().debug("audio tap unavailable",
                                {{"error", "mmap: " + platform::text::errnoText(err)}});
    return;
  }
  // Whole pages, so aligned for any sample; nothing but samples is ever kept there.
  samples_ = {reinterpret_cast<std::int16_t*>(ring_.bytes().data()), kCapacity};
  const std::int32_t channels = stream.Channels();
  if (channels < 1) return;
  try {
    thread_ = std::thread([this, samples = stream.Samples(), channels] {
      ::pthread_setname_np(::pthread_self(), "audio tap");
      platform::sync::Select loop;
      bool done = false;
      loop.onCancel(stop_, [&] { done = true; });
      loop.onTake(samples, [&](std::optional<Block> block) {
        if (block) {
          push(*block, static_cast<std::size_t>(channels));
        } else {
          done = true;
        }
      });
      while (!done) loop.wait();
    });
  } catch (const std::system_error& e) {
    platform::log::root().debug("audio tap unavailable", {{"error", e.what()}});
  }
}

Tap::~Tap() {
  stop_.cancel();
  if (thread_.joinable()) thread_.join();
  taps().forget(*stream_);
}

void Tap::push(const Block& block, std::size_t channels) {
  if (!keeping_.load(std::memory_order_relaxed)) return;
  const std::size_t frames = block.size() / channels;
  // Of a block longer than the ring only its end can stay, and only that is mixed.
  const std::size_t keep = std::min(frames, kCapacity);
  mono_.resize(keep);
  mixToMono(std::span(block).subspan((frames - keep) * channels, keep * channels), channels, mono_);
  const std::lock_guard lock(mutex_);
  written_ += frames - keep;
  // The ring from the next sample to its end, then from its start.
  const std::size_t at = static_cast<std::size_t>(written_ % kCapacity);
  const std::size_t first = std::min(keep, kCapacity - at);
  std::copy_n(mono_.begin(), first, samples_.begin() + static_cast<std::ptrdiff_t>(at));
  std::copy(mono_.begin() + static_cast<std::ptrdiff_t>(first), mono_.end(), samples_.begin());
  written_ += keep;
}

std::uint64_t Tap::latest(std::span<std::int16_t> out) const {
  const std::size_t n = std::min(out.size(), kCapacity);
  std::span<std::int16_t> tail = out.last(n);
  std::fill(out.begin(), out.end() - static_cast<std::ptrdiff_t>(n), std::int16_t{0});
  const std::lock_guard lock(mutex_);
  const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(written_, n));
  std::fill(tail.begin(), tail.end() - static_cast<std::ptrdiff_t>(have), std::int16_t{0});
  for (std::size_t i = 0; i < have; ++i) {
    tail[n - have + i] = samples_[(written_ - have + i) % kCapacity];
  }
  return written_;
}

std::span<std::int16_t> Tap::since(std::uint64_t& heard, std::span<std::int16_t> out) const {
  const std::size_t room = std::min(out.size(), kCapacity);
  const std::lock_guard lock(mutex_);
  const std::uint64_t fresh = written_ - std::min(heard, written_);
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(fresh, room));
  const auto from = static_cast<std::size_t>((written_ - n) % kCapacity);
  const std::size_t head = std::min(n, kCapacity - from);
  std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(from), head, out.begin());
  std::copy_n(samples_.begin(), n - head, out.begin() + static_cast<std::ptrdiff_t>(head));
  heard = written_;
  return out.first(n);
}

}  // namespace ostrel::audio
