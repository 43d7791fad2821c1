// What the rest of the daemon knows of a music player: the `Player` interface each player type
// implements, and the records that describe what is playing (`Status`, `Track`, `AudioFormat`)
// with their printed forms. Records are plain values, shared read-only once handed over
// (events carry them between threads), so they are safe to read from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"
#include "platform/sync/chan.h"
#include "platform/text/frequency.h"
#include "platform/text/time.h"

namespace platform::raster {
class Image;
}

namespace ostrel::player {

using Duration = std::chrono::nanoseconds;
using platform::text::Frequency;
using platform::text::Time;

class Player;
class Event;
using EventPtr = std::shared_ptr<const Event>;

// The format of a PCM stream. Prints as "PCM 44.100kHz 16-bits 2ch 1411000 bits/s".
struct AudioFormat {
  std::string Encoding;  // empty means PCM
  Frequency SampleRate;
  int Bits = 0;
  int Channels = 0;
  std::int64_t BitRate = 0;  // printed with the unit bits/s

  std::string String() const;
  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// One track. Prints as "Artist - Title (3 on Album, 3m35.3s)".
struct Track {
  std::string Artist;
  std::string Title;
  std::string Album;
  std::string Label;
  Time Date;  // the zero time when the player gives none
  int Track = 0;
  int Disc = 0;
  player::Duration Duration{0};
  std::string Format;
  std::vector<std::string> Genre;
  std::string Path;
  std::shared_ptr<const platform::raster::Image> Image;  // cover art, when a player has it

  std::string String() const;
};

// The printed form of a possibly absent track: "nil" when absent.
std::string trackText(const std::shared_ptr<const Track>& track);

// The state of a player. Prints as "source=%s output=%s elapsed=%s play=%t".
struct Status {
  const player::Player* Player = nullptr;  // the player it belongs to; outlives the status
  AudioFormat Source;
  AudioFormat Output;
  player::Duration Elapsed{0};
  double ElapsedPercentage = 0;
  bool Playing = false;
  bool Paused = false;
  bool Repeat = false;
  bool Shuffle = false;
  int Volume = 0;
  bool Muted = false;
  std::shared_ptr<const player::Track> Track;

  std::string String() const;
};

// What the panel's controls ask a player to do.
enum class Action { toggle, next, previous, stop };

// "toggle", "next", "previous", "stop".
std::string_view actionName(Action action);

// A music player being followed. Implementations say in their comments which operations are
// thread-safe; `Events` and `Halt` are called from the controller's thread.
class Player {
 public:
  virtual ~Player() = default;

  // Starts following the player; events arrive on the returned queue (called once).
  virtual platform::Result<platform::sync::Chan<EventPtr>> Events() = 0;
  // Asks the player to stop what it is doing; returns a pending error of the player, if any.
  virtual platform::Status Halt() = 0;
  // The display name used in the printed forms of events.
  virtual std::string Name() const = 0;
  virtual platform::Status Next() = 0;
  virtual platform::Status Pause() = 0;
  virtual platform::Status Play() = 0;
  virtual platform::Status Previous() = 0;
  virtual platform::Status Seek(Duration position) = 0;
  // The player's current status, when it has one.
  virtual std::shared_ptr<const player::Status> Status() const = 0;
  // The registered type name ("mpd", "volumio").
  virtual std::string Type() const = 0;

  // The panel's controls: asked without waiting, from any thread, and served by the player in
  // its own time, actions in order; changes of the volume (in percent) that come faster than the
  // player serves them add up. What comes while the player is not connected is dropped. A player
  // type without such controls ignores them.
  virtual void Request(Action action) { (void)action; }
  virtual void ChangeVolume(int change) { (void)change; }
};

// Reads MPD's "44100:16:2". On failure the fields filled so far come back with the error.
struct ParsedAudioFormat {
  AudioFormat format;
  std::optional<platform::Error> error;
};
ParsedAudioFormat ParseMPDAudioFormat(std::string_view text);

}  // namespace ostrel::player
