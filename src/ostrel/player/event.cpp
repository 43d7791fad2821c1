#include "ostrel/player/event.h"

#include <string_view>

namespace ostrel::player {
namespace {

// "<kind> player=<name> time=<time text>", the start every event's printed form shares.
std::string head(std::string_view kind, const Event& event) {
  std::string out(kind);
  out += " player=";
  out += event.Player()->Name();
  out += " time=";
  out += event.Time().text();
  return out;
}

}  // namespace

std::string ConnectedEvent::String() const {
  return head("connected", *this);
}

std::string DisconnectedEvent::String() const {
  return head("disconnected", *this);
}

std::string PlayEvent::String() const {
  return head("play", *this) + " track=" + trackText(Track);
}

std::string StatusEvent::String() const {
  // An event without a status prints it the way an absent value is printed in log lines.
  return head("status", *this) + " status=" + (Status ? Status->String() : "<nil>");
}

}  // namespace ostrel::player
