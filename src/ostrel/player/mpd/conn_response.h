// What the lines answering a command mean in MPD's protocol: "key: value" content lines, the
// closing "OK", and an "ACK" error line, which closes the answer as well. Kept apart from the
// sockets so that the parsing can be tested and fuzzed on its own. Pure functions; thread-safe.
#pragma once

#include <cstddef>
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

// The bounds of one response, far above any real answer: a status has under 40 lines, a current
// song a few dozen, an idle answer one line per subsystem, and the other commands this system
// sends are answered by "OK" alone. A server that never ends its answer must not take the
// board's memory, nor keep a loop reading for ever.
inline constexpr std::size_t kMaxResponseLines = 4096;
inline constexpr std::size_t kMaxResponseBytes = std::size_t{1024} * 1024;

// Counts the content lines of one response against those bounds.
class ResponseSize {
 public:
  // Counts `line`, its line end not counted. When the line would take the response past a
  // bound it is not counted, and the error says which: "mpd: response longer than 4096 lines"
  // or "mpd: response longer than 1048576 bytes". The reader gives the response up there.
  std::optional<platform::Error> add(std::string_view line);

 private:
  std::size_t lines_ = 0;
  std::size_t bytes_ = 0;  // never above kMaxResponseBytes, so no count can overflow
};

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
