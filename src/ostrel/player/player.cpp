#include "ostrel/player/player.h"

#include <utility>

#include "platform/text/duration.h"
#include "platform/text/integer.h"
#include "platform/text/quote.h"

namespace ostrel::player {
namespace {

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

std::string_view actionName(Action action) {
  switch (action) {
    case Action::toggle:
      return "toggle";
    case Action::next:
      return "next";
    case Action::previous:
      return "previous";
    case Action::stop:
      return "stop";
  }
  return "unknown";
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
  const auto failed = [&parsed](platform::Error error) {
    parsed.error = std::move(error);
    return parsed;
  };

  const std::size_t rateEnd = text.find(':');
  if (rateEnd == std::string_view::npos) return failed(malformed(text).error());
  const platform::Result<Frequency> rate = platform::text::parseFrequency(text.substr(0, rateEnd));
  if (!rate) return failed(rate.error());
  format.SampleRate = *rate;

  const std::string_view rest = text.substr(rateEnd + 1);
  const std::size_t bitsEnd = rest.find(':');
  if (bitsEnd == std::string_view::npos) return failed(malformed(rest).error());
  const platform::Result<int> bits = platform::text::parseInt(rest.substr(0, bitsEnd));
  if (!bits) return failed(bits.error());
  format.Bits = *bits;

  const platform::Result<int> channels = platform::text::parseInt(rest.substr(bitsEnd + 1));
  if (!channels) return failed(channels.error());
  format.Channels = *channels;
  return parsed;
}

}  // namespace ostrel::player
