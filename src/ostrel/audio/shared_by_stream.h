// One object per stream, shared by all who hold it and made anew once none does: the tap of a
// stream, what the spectra of a stream share. Thread-safe.
//
//   static SharedByStream<Tap>& all = *new SharedByStream<Tap>;  // lives as long as any tap
//   std::shared_ptr<Tap> tap = *all.of(stream, [&] { return make(stream); });
//   ~Tap() { all.forget(stream); }
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "ostrel/audio/stream.h"
#include "platform/error/error.h"

namespace ostrel::audio {

template <class T>
class SharedByStream {
 public:
  // The object of `stream` while anyone holds it; otherwise the one `make` gives (a
  // Result<std::shared_ptr<T>>), kept for the next caller when it was made.
  template <class Make>
  platform::Result<std::shared_ptr<T>> of(const Stream& stream, Make make) {
    const std::lock_guard lock(mutex_);
    if (auto found = byStream_.find(&stream); found != byStream_.end()) {
      if (std::shared_ptr<T> held = found->second.lock()) return held;
    }
    platform::Result<std::shared_ptr<T>> made = make();
    if (made) byStream_[&stream] = *made;
    return made;
  }

  // For the destructor of the object of `stream`: its entry goes, unless another was made since.
  void forget(const Stream& stream) {
    const std::lock_guard lock(mutex_);
    const auto entry = byStream_.find(&stream);
    if (entry != byStream_.end() && entry->second.expired()) byStream_.erase(entry);
  }

 private:
  std::mutex mutex_;
  std::map<const Stream*, std::weak_ptr<T>> byStream_;
};

}  // namespace ostrel::audio
