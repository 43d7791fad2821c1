// What the MPD player's poll costs beside the network, once a second on the board: turning a
// realistic answer to "status" and "currentsong" (a tagged FLAC track playing) into the status
// record, from the ready maps and from the raw lines, with the allocations of each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_counter.h"
#include "ostrel/player/mpd/conn_response.h"
#include "ostrel/player/mpd/status.h"

namespace {

namespace mpd = ostrel::player::mpd;

// What MPD 0.23 answers while it plays a tagged FLAC track.
const std::vector<std::string_view> kStatusLines{
    "volume: 100",       "repeat: 0",          "random: 0",     "single: 0",
    "consume: 0",        "partition: default", "playlist: 3",   "playlistlength: 12",
    "mixrampdb: 0",      "state: play",        "song: 4",       "songid: 5",
    "time: 73:215",      "elapsed: 73.412",    "bitrate: 912",  "duration: 215.300",
    "audio: 44100:16:2", "nextsong: 5",        "nextsongid: 6", "OK"};
const std::vector<std::string_view> kSongLines{
    "file: Music/Some Artist/Some Album (2019)/05 - A Rather Long Track Title.flac",
    "Last-Modified: 2024-05-01T10:00:00Z",
    "Format: 44100:16:2",
    "Artist: Some Artist",
    "AlbumArtist: Some Artist",
    "Title: A Rather Long Track Title",
    "Album: Some Album",
    "Track: 5",
    "Disc: 1",
    "Date: 2019-03-25",
    "Genre: Rock;Pop",
    "Label: Some Records",
    "Time: 215",
    "duration: 215.300",
    "Pos: 4",
    "Id: 5",
    "OK"};

mpd::KeyValues answer(const std::vector<std::string_view>& lines) {
  mpd::KeyValues pairs;
  for (const std::string_view line : lines) {
    if (mpd::classifyResponseLine(line) == mpd::ResponseLine::content) mpd::addPair(pairs, line);
  }
  return pairs;
}

void BM_ParseStatus(benchmark::State& state) {
  const mpd::KeyValues status = answer(kStatusLines);
  const mpd::KeyValues song = answer(kSongLines);
  bench::runCounted(state, "poll", [&] { return mpd::parseStatus(nullptr, status, song); });
}
BENCHMARK(BM_ParseStatus);

void BM_ParseAnswerLines(benchmark::State& state) {
  bench::runCounted(state, "poll", [] {
    const mpd::KeyValues status = answer(kStatusLines);
    const mpd::KeyValues song = answer(kSongLines);
    return mpd::parseStatus(nullptr, status, song);
  });
}
BENCHMARK(BM_ParseAnswerLines);

// The printed status, as the controller logs every status event at trace.
void BM_StatusText(benchmark::State& state) {
  const auto status = mpd::parseStatus(nullptr, answer(kStatusLines), answer(kSongLines));
  bench::runCounted(state, "poll", [&] { return status->String(); });
}
BENCHMARK(BM_StatusText);

}  // namespace

BENCHMARK_MAIN();
