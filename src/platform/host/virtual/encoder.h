// The virtual board's rotary encoder with its push switch, wired as the example configuration
// names it: channel A on GPIO5 (the `cw` pin), channel B on GPIO6 (`ccw`), the switch on
// GPIO13 (`sw`), each pulled up, so that all three read high at rest, the switch closing to
// ground. Turned and pressed by the program's user (the keyboard, a named pipe), it makes the
// edges a real encoder makes, one line at a time with time stamps on the monotonic clock, and
// hands them to the watches that requested its lines, as the kernel does: one queue per watch,
// in order, kept while nobody reads (the oldest dropped beyond kQueuedEdges). The other lines of
// the header can be watched as well and stay high.
//
//   auto watch = encoder.watch({5, 6, 13}, "GPIO5, GPIO6, GPIO13");
//   encoder.turn(3);     // three detents clockwise
//   encoder.press(1);
//
// Thread-safe: one lock guards the watches, the levels and the record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/error.h"
#include "platform/host/host.h"

namespace platform::host::virt {

class Encoder {
 public:
  static constexpr int kChannelA = 5;
  static constexpr int kChannelB = 6;
  static constexpr int kSwitch = 13;
  // Edges a watch keeps while nobody reads.
  static constexpr std::size_t kQueuedEdges = 1024;
  // How far apart the edges of a turn lie, and how long a press holds the switch closed.
  static constexpr std::chrono::milliseconds kEdgeGap{2};
  static constexpr std::chrono::milliseconds kPressLength{60};

  Encoder() = default;
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // A watch of `lines` (0 to 27, each once; `names` for errors and the log), which must not be
  // watched already. The record keeps its lines, and the watch listener hears of it.
  Result<std::unique_ptr<EdgeWatch>> watch(const std::vector<int>& lines, const std::string& names);

  // Detents clockwise (A first), or anticlockwise for a negative count; presses of the switch.
  void turn(int detents);
  void press(int times);

  // Whether a live watch holds the line.
  bool watched(int line) const;
  // The lines of every watch made since the board started, in order, live or not.
  std::vector<std::vector<int>> requests() const;

  // Told after each watch is made (the terminal view starts reading the keyboard then).
  void setWatchListener(std::function<void()> listener);

  struct Queue;

 private:
  // Sets `line` to `level` at the next time stamp, telling the watches that hold it.
  void changeLocked(int line, Level level, std::chrono::milliseconds after);
  std::chrono::nanoseconds stampLocked(std::chrono::milliseconds after);

  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<Queue>> watches_;
  std::vector<std::vector<int>> requests_;
  std::vector<Level> levels_ = std::vector<Level>(28, Level::High);
  std::chrono::nanoseconds lastStamp_{0};
  std::function<void()> listener_;
};

}  // namespace platform::host::virt
