// Feeds arbitrary bytes to the MPD player as a server's answers to "status" and "currentsong"
// (the lines up to the first "OK" answer the first, the rest the second), and each line to the
// audio format parser on its own. Nothing may crash, hang or read out of bounds, and the
// records must print whatever they were filled with.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ostrel/player/mpd/conn_response.h"
#include "ostrel/player/mpd/status.h"
#include "ostrel/player/player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace mpd = ostrel::player::mpd;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mpd::KeyValues status;
  mpd::KeyValues song;
  mpd::KeyValues* answer = &status;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    const ostrel::player::ParsedAudioFormat format = ostrel::player::ParseMPDAudioFormat(line);
    (void)format.format.String();
    if (format.error) (void)format.error->message();

    if (mpd::classifyResponseLine(line) == mpd::ResponseLine::content) {
      mpd::addPair(*answer, line);
    } else {
      answer = &song;
    }
  }
  const auto parsed = mpd::parseStatus(nullptr, status, song);
  (void)parsed->String();
  (void)parsed->Track->String();
  (void)parsed->Track->Date.text();
  return 0;
}
