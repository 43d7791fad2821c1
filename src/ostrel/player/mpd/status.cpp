#include "ostrel/player/mpd/status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/player/mpd/values.h"

namespace ostrel::player::mpd {
namespace {

// An absent key reads as the empty text, which then fails to parse like any other bad value.
std::string_view valueOf(const KeyValues& answer, const std::string& key) {
  const auto it = answer.find(key);
  return it == answer.end() ? std::string_view() : std::string_view(it->second);
}

std::vector<std::string> splitGenres(std::string_view text) {
  std::vector<std::string> genres;
  for (;;) {
    const std::size_t end = text.find(';');
    genres.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return genres;
    text.remove_prefix(end + 1);
  }
}

// MPD counts the bit rate in kilobits per second; the records count bits per second.
std::int64_t bitRate(std::string_view kilobits) {
  constexpr std::int64_t kBitsPerKilobit = 1000;
  return std::int64_t{parseInt(kilobits).value_or(0)} * kBitsPerKilobit;
}

}  // namespace

std::pair<std::shared_ptr<const Track>, AudioFormat> parseTrack(const KeyValues& song) {
  auto track = std::make_shared<Track>();
  track->Genre = splitGenres(valueOf(song, "Genre"));
  track->Artist = valueOf(song, "Artist");
  track->Title = valueOf(song, "Title");
  track->Album = valueOf(song, "Album");
  track->Label = valueOf(song, "Label");
  track->Path = valueOf(song, "file");
  track->Track = parseInt(valueOf(song, "Track")).value_or(0);
  track->Disc = parseInt(valueOf(song, "Disc")).value_or(0);
  track->Date = parseDate(valueOf(song, "Date")).value_or(platform::text::Time());
  track->Duration = parseSpan(valueOf(song, "duration"));
  // Whatever part of the format did read is kept; the rest stays zero.
  AudioFormat format = ParseMPDAudioFormat(valueOf(song, "Format")).format;
  return {std::move(track), std::move(format)};
}

std::shared_ptr<const Status> parseStatus(const player::Player* player, const KeyValues& status,
                                          const KeyValues& song) {
  auto result = std::make_shared<Status>();
  result->Player = player;

  AudioFormat stream = ParseMPDAudioFormat(valueOf(status, "audio")).format;
  stream.BitRate = bitRate(valueOf(status, "bitrate"));

  result->Elapsed = parseSpan(valueOf(status, "elapsed"));
  result->Volume = parseInt(valueOf(status, "volume")).value_or(0);

  const std::string_view state = valueOf(status, "state");
  result->Playing = state == "play" || state == "pause";
  result->Paused = state == "pause";
  result->Repeat = valueOf(status, "repeat") == "1";
  result->Shuffle = valueOf(status, "random") == "1";

  auto [track, songFormat] = parseTrack(song);
  result->Track = std::move(track);
  result->Source = std::move(stream);
  result->Output = std::move(songFormat);
  return result;
}

}  // namespace ostrel::player::mpd
