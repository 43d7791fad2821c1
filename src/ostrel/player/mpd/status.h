// Turns MPD's answers to "status" and "currentsong" into the player records the rest of the
// daemon reads. Values that do not read are dropped and leave their field zero, so a strange
// answer never fails a poll. Pure functions; thread-safe.
#pragma once

#include <memory>
#include <utility>

#include "ostrel/player/mpd/conn_response.h"
#include "ostrel/player/player.h"

namespace ostrel::player::mpd {

// The status from the answers to "status" and "currentsong". Source is the stream as it is
// decoded now ("audio" with "bitrate", converted from kbit/s to bits/s); Output is the
// current song's "Format".
std::shared_ptr<const Status> parseStatus(const player::Player* player, const KeyValues& status,
                                          const KeyValues& song);

// The track from the answer to "currentsong", never absent, and the song's "Format".
std::pair<std::shared_ptr<const Track>, AudioFormat> parseTrack(const KeyValues& song);

}  // namespace ostrel::player::mpd
