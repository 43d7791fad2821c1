#include "ostrel/player/player.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/text/duration.h"
#include "platform/text/quote.h"

namespace ostrel::player {
namespace {

// Reads a decimal integer strictly: an optional sign and digits, within the range of an int (32
// bits on the board). The messages keep the wording that log readers already know from MPD
// tooling: `strconv.Atoi: parsing "f": invalid syntax`, `... value out of range`.
platform::Result<int> parseInt(std::string_view text) {
  const auto failure = [text](std::string_view reason) {
    std::string message = "strconv.Atoi: parsing ";
    platform::text::appendQuoted(message, text);
    message += ": ";
    message += reason;
    return platform::fail(std::move(message));
  };
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty()) return failure("invalid syntax");
  // The magnitude of the most negative int is one more than the largest positive one.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1U : 0U);
  std::uint64_t magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return failure("invalid syntax");
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    // Reported as soon as the digits read so far overflow, even if a bad character follows.
    if (magnitude > limit) return failure("value out of range");
  }
  const auto value = static_cast<std::int64_t>(magnitude);
  return static_cast<int>(negative ? -value : value);
}

std::unexpected<platform::Error> malformed(std::string_view text) {
  std::string message = "player: malformed MPD audio format ";
  platform::text::appendQuoted(message, text);
  return platform::fail(std::move(message));
}

}  // namespace

std::string AudioFormat::String() const {
  std::string out = Encoding.empty() ? std::string("PCM") : Encoding;
  out += ' ';
  out += SampleRate.text();
  out += ' ';
  out += std::to_string(Bits);
  out += "-bits ";
  out += std::to_string(Channels);
  out += "ch ";
  out += std::to_string(BitRate);
  out += " bits/s";
  return out;
}

std::string Track::String() const {
  std::string out = Artist;
  out += " - ";
  out += Title;
  out += " (";
  out += std::to_string(Track);
  out += " on ";
  out += Album;
  out += ", ";
  out += platform::text::durationText(Duration);
  out += ')';
  return out;
}

std::string trackText(const std::shared_ptr<const Track>& track) {
  return track ? track->String() : "nil";
}

std::string Status::String() const {
  std::string out = "source=";
  out += Source.String();
  out += " output=";
  out += Output.String();
  out += " elapsed=";
  out += platform::text::durationText(Elapsed);
  out += " play=";
  out += Playing ? "true" : "false";
  return out;
}

// Callers keep whatever was filled before a failure (a rate without bits, say), so each field is
// stored as soon as it has been read.
ParsedAudioFormat ParseMPDAudioFormat(std::string_view text) {
  ParsedAudioFormat parsed;
  AudioFormat& format = parsed.format;

  const std::size_t rateEnd = text.find(':');
  if (rateEnd == std::string_view::npos) {
    parsed.error = malformed(text).error();
    return parsed;
  }
  const platform::Result<Frequency> rate = platform::text::parseFrequency(text.substr(0, rateEnd));
  if (!rate) {
    parsed.error = rate.error();
    return parsed;
  }
  format.SampleRate = *rate;

  const std::string_view rest = text.substr(rateEnd + 1);
  const std::size_t bitsEnd = rest.find(':');
  if (bitsEnd == std::string_view::npos) {
    parsed.error = malformed(rest).error();
    return parsed;
  }
  const platform::Result<int> bits = parseInt(rest.substr(0, bitsEnd));
  if (!bits) {
    parsed.error = bits.error();
    return parsed;
  }
  format.Bits = *bits;

  const platform::Result<int> channels = parseInt(rest.substr(bitsEnd + 1));
  if (!channels) {
    parsed.error = channels.error();
    return parsed;
  }
  format.Channels = *channels;
  return parsed;
}

}  // namespace ostrel::player
