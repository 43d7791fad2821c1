#include "ostrel/player/mpd/conn_response.h"

#include <charconv>
#include <string>

namespace ostrel::player::mpd {

ResponseLine classifyResponseLine(std::string_view line) {
  if (line == "OK") return ResponseLine::ok;
  if (line == "ACK" || line.starts_with("ACK ")) return ResponseLine::ack;
  return ResponseLine::content;
}

std::optional<Pair> splitPair(std::string_view line) {
  const std::size_t at = line.find(": ");
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  return Pair{line.substr(0, at), line.substr(at + 2)};
}

void addPair(KeyValues& pairs, std::string_view line) {
  const std::optional<Pair> pair = splitPair(line);
  if (!pair) return;
  pairs.insert_or_assign(std::string(pair->key), std::string(pair->value));
}

std::optional<platform::Error> ResponseSize::add(std::string_view line) {
  if (lines_ == kMaxResponseLines) {
    return platform::Error("mpd: response longer than " + std::to_string(kMaxResponseLines) +
                           " lines");
  }
  if (line.size() > kMaxResponseBytes - bytes_) {
    return platform::Error("mpd: response longer than " + std::to_string(kMaxResponseBytes) +
                           " bytes");
  }
  ++lines_;
  bytes_ += line.size();
  return std::nullopt;
}

platform::Error ackError(std::string_view line) {
  return platform::Error::with("mpd: " + std::string(line), ServerError{std::string(line)});
}

std::optional<int> ackCode(std::string_view line) {
  constexpr std::string_view kStart = "ACK [";
  if (!line.starts_with(kStart)) return std::nullopt;
  const std::string_view rest = line.substr(kStart.size());
  int code = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), code);
  if (ec != std::errc() || end == rest.data() + rest.size() || *end != '@') return std::nullopt;
  return code;
}

}  // namespace ostrel::player::mpd
