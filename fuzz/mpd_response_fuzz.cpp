// Feeds arbitrary bytes, in chunks of a size the input picks, through the line splitting of a
// connection and the parsing of MPD response lines, and checks the result against a plain
// reference split of the whole input. Nothing may crash, read out of bounds, lose or invent a
// line, or let a line past the limit through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/player/mpd/conn_response.h"
#include "platform/net/line_buffer.h"
#include "platform/net/line_conn.h"

namespace {

namespace mpd = ostrel::player::mpd;

void check(bool ok) {
  if (!ok) std::abort();
}

// The lines of `bytes` split all at once, up to the first one over the limit; `tooLong` tells
// whether there is such a line, counting an unfinished last line that already exceeds it.
struct Reference {
  std::vector<std::string> lines;
  bool tooLong = false;
};

Reference referenceSplit(std::string_view bytes, std::size_t maxLine) {
  Reference ref;
  std::size_t start = 0;
  for (std::size_t end = bytes.find('\n'); end != std::string_view::npos;
       end = bytes.find('\n', start)) {
    std::string_view line = bytes.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > maxLine) {
      ref.tooLong = true;
      return ref;
    }
    ref.lines.emplace_back(line);
    start = end + 1;
  }
  ref.tooLong = bytes.size() - start > maxLine + 1;
  return ref;
}

void checkResponseLine(const std::string& line, mpd::KeyValues& pairs) {
  switch (mpd::classifyResponseLine(line)) {
    case mpd::ResponseLine::ok:
      check(line == "OK");
      pairs.clear();
      return;
    case mpd::ResponseLine::ack: {
      const platform::Error err = mpd::ackError(line);
      check(err.message() == "mpd: " + line);
      check(err.as<mpd::ServerError>() != nullptr && err.as<mpd::ServerError>()->line == line);
      pairs.clear();
      return;
    }
    case mpd::ResponseLine::content:
      break;
  }
  const std::optional<mpd::Pair> pair = mpd::splitPair(line);
  if (pair) {
    check(!pair->key.empty());
    check(pair->key.find(": ") == std::string_view::npos);
    check(std::string(pair->key) + ": " + std::string(pair->value) == line);
  } else {
    const std::size_t at = line.find(": ");
    check(at == std::string::npos || at == 0);
  }
  mpd::addPair(pairs, line);
  if (pair) check(pairs.at(std::string(pair->key)) == pair->value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the chunk size and whether the limit is the real one or a tiny one
  // that the input can easily reach.
  const std::size_t chunk = data[0] % 64U + 1U;
  const std::size_t maxLine =
      (data[0] & 0x80U) != 0 ? platform::net::LineConn::kMaxLine : (data[0] >> 3U) % 16U;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  platform::net::LineBuffer buffer(maxLine);
  std::vector<std::string> lines;
  mpd::KeyValues pairs;
  bool tooLong = false;
  for (std::size_t at = 0; at < bytes.size() && !tooLong; at += chunk) {
    buffer.append(bytes.substr(at, chunk));
    for (;;) {
      auto next = buffer.next();
      if (!next) {
        check(next.error().max == maxLine);
        check(buffer.pending() == 0);
        tooLong = true;
        break;
      }
      if (!*next) break;
      check((*next)->size() <= maxLine);
      check((*next)->find('\n') == std::string::npos);
      checkResponseLine(**next, pairs);
      lines.push_back(std::move(**next));
    }
  }

  const Reference ref = referenceSplit(bytes, maxLine);
  check(tooLong == ref.tooLong);
  check(lines == ref.lines);
  return 0;
}
