// Sending one command on a ready connection and reading its response up to the closing line:
// "OK" on success, or an "ACK" line, which fails the command at once. Each step is logged at
// trace with the fields protocol, loop, command and id. Used by one thread per connection at a
// time; `Command` may be handed between threads.
#pragma once

#include <string>
#include <string_view>

#include "ostrel/player/mpd/conn.h"
#include "ostrel/player/mpd/conn_response.h"
#include "platform/error/error.h"
#include "platform/sync/chan.h"

namespace ostrel::player::mpd {

// One command queued for the main connection. `Text` is the complete command line (build
// arguments with commandArgument); `Err` has no room, and the loop that runs the command puts
// exactly one answer on it, success or the command's error, waiting until it is taken.
struct Command {
  std::string Text;
  platform::sync::Chan<platform::Status> Err{0};
};

// Sends `command` and reads its response, dropping the content lines. Errors: the write error
// (after a warning "command failed"), the read error (after a warning "command response read
// failed"), or ackError of the server's ACK line. A response past the bounds of ResponseSize,
// or still going on after the connection's wholeResponse time ("mpd: response took longer
// than 30s"), fails like a read, and the connection is closed.
platform::Status sendCommand(clientConn& conn, std::string_view command);

// As sendCommand, with the map variants of its messages, and returns the response's key and
// value pairs (see splitPair; a later key wins).
platform::Result<KeyValues> sendMapCommand(clientConn& conn, std::string_view command);

}  // namespace ostrel::player::mpd
