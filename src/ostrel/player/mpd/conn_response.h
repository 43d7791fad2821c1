// What the lines answering a command mean in MPD's protocol: "key: value" content lines, the
// closing "OK", and an "ACK" error line, which closes the answer as well. Kept apart from the
// sockets so that the parsing can be tested and fuzzed on its own. Pure functions; thread-safe.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace ostrel::player::mpd {

// The key and value pairs of one response, e.g. from "status".
using KeyValues = std::map<std::string, std::string>;

enum class ResponseLine {
  content,  // anything before the end of the response
  ok,       // "OK": the command succeeded and its response is complete
  ack,      // "ACK [error@position] {command} message": the command failed; nothing follows
};

ResponseLine classifyResponseLine(std::string_view line);

struct Pair {
  std::string_view key;
  std::string_view value;
};

// Splits a content line at its first ": ". The key is what comes before it and must not be
// empty; the value is everything after it, further colons included. No pair otherwise.
std::optional<Pair> splitPair(std::string_view line);

// Stores the pair of a content line, replacing an earlier value of the same key; a line
// without a pair is skipped.
void addPair(KeyValues& pairs, std::string_view line);

// The detail of the error a server's ACK line makes.
struct ServerError {
  std::string line;
};

// "mpd: " followed by the ACK line, e.g. "mpd: ACK [50@0] {play} No such song".
platform::Error ackError(std::string_view line);

// The error number of an ACK line ("ACK [4@0] {status} ..." gives 4); none for a line without
// one.
std::optional<int> ackCode(std::string_view line);

// The error number of a command the connection lacks the permission for, as when the server
// wants a password first.
inline constexpr int kAckPermission = 4;

}  // namespace ostrel::player::mpd
