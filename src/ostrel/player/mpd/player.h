// The MPD player: follows a Music Player Daemon over two connections, polls its status once a
// second and reports connected, disconnected and status events; the Volumio player wraps it.
// Thread-safe: every operation may be called from any thread. The destructor ends and joins the
// player's threads, so it must not run while another call is under way.
//
//   auto player = Player::New("musicbox", "");          // resolves musicbox:6600
//   auto events = (*player)->Events();                   // starts the connection thread
//   while (auto event = events->take()) log((*event)->String());
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ostrel/player/event.h"
#include "ostrel/player/mpd/conn.h"
#include "ostrel/player/mpd/conn_command.h"
#include "ostrel/player/player.h"
#include "platform/error/error.h"
#include "platform/log/log.h"
#include "platform/net/canceller.h"
#include "platform/sync/cancellation_token.h"
#include "platform/sync/chan.h"

namespace ostrel::player::mpd {

class Player final : public player::Player {
 public:
  // A player for `host` ("musicbox", "musicbox:6601", ":6601"; empty is "localhost:6600"),
  // which must resolve. A password that no command line can carry is refused here rather than
  // at every connection attempt.
  static platform::Result<std::unique_ptr<Player>> New(std::string_view host,
                                                       std::string_view password);
  // What New refuses short of the network: the address in the form it dials, with a port in
  // range, and the password; each with New's own error. Nothing is looked up.
  static platform::Status Check(std::string_view host, std::string_view password);

  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  // Stops the connection threads wherever they wait (a put of an event nobody takes, a dial, a
  // read, a pause) and joins them; none waits out a time limit. A host name lookup under way
  // is the exception: it takes as long as the system's resolver does.
  ~Player() override;

  // Starts a connection thread reporting on a new event queue without room: one
  // DisconnectedEvent, then per connection a ConnectedEvent, a StatusEvent every second and a
  // DisconnectedEvent at its end.
  platform::Result<platform::sync::Chan<EventPtr>> Events() override;
  // Ends the running main loop, if any (the thread then reconnects), and returns the error the
  // last main loop ended with, if it is still pending.
  platform::Status Halt() override;
  std::string Name() const override { return name_; }
  // Playback commands run by the main loop; they fail with "mpd: not connected" while no
  // connection is up, or with the server's error. They wait for the main loop, which waits
  // for each event to be taken: call them from a thread other than the one taking events.
  platform::Status Next() override;
  platform::Status Pause() override;
  platform::Status Play() override;
  platform::Status Previous() override;
  platform::Status Seek(Duration position) override;
  // The status of the last poll of the current connection; none while not connected.
  std::shared_ptr<const player::Status> Status() const override;
  std::string Type() const override { return "mpd"; }
  // Served by the main loop between its polls (controls.cpp): "setvol", "pause 1", "pause 0" or
  // "play", "next", "previous", "stop".
  void Request(Action action) override;
  void ChangeVolume(int change) override;

  // The server address, "host:port".
  const std::string& addr() const { return addr_; }

 private:
  // A stop request for the main loop.
  struct Stop {};

  // One connection thread started by Events, with its event queue.
  struct Follower {
    platform::sync::Chan<EventPtr> events{0};
    std::thread thread;
    // Whether the lack of permission for the status polls has been reported since the last
    // poll that succeeded. The connection thread's own.
    bool refusalReported = false;
  };

  // What the controls asked since the main loop last looked.
  struct Asked {
    // Far more than anyone turns between two answers; a flood of requests is dropped beyond.
    static constexpr std::size_t kMaxActions = 16;
    static constexpr int kMaxVolumeChange = 200;
    int volume = 0;  // percent, within ±kMaxVolumeChange
    std::vector<Action> actions;
    bool empty() const { return volume == 0 && actions.empty(); }
  };

  // What the main loop knows of the server's state for the controls: from the last poll, and
  // the commands it has sent since. The main loop's own.
  struct Known {
    std::optional<int> volume;  // -1: the server has no volume
    std::optional<bool> playing;
    bool paused = false;
    bool warnedNoVolume = false;
    void learn(const player::Status& status);
  };

  // What the main loop of one connection waits on, remade at each connection.
  struct Queues {
    platform::sync::Chan<Command> commands;
    platform::sync::Chan<platform::Error> errors;
    platform::sync::Chan<Stop> quit;
  };

  Player(std::string addr, std::string password, platform::net::Canceller hangUp);

  // The connection cycle (cycle.cpp): connect, follow, report, reconnect, until destroyed.
  void run(Follower& follower);
  platform::Result<OpenConn> open(std::string_view connName, const ConnLimits& limits) const;
  bool pause(std::chrono::milliseconds length,
             const platform::sync::CancellationToken* ending = nullptr) const;
  bool send(const Follower& follower, EventPtr event) const;

  // The main loop (main_loop.cpp): polls every second, runs commands, ends on a stop request.
  platform::Status mainLoop(clientConn& conn, Follower& follower);
  platform::Result<bool> poll(clientConn& conn, Follower& follower,
                              const platform::log::Logger& log);
  void reportRefusal(Follower& follower, const platform::Error& error,
                     const platform::log::Logger& log) const;
  platform::Status runCommand(clientConn& conn, Command& command);

  // The controls (controls.cpp): what was asked, sent one command at a time. A command the
  // server refuses is logged and the loop goes on; any other failure ends it.
  void ask(const std::function<void(Asked&)>& add);
  platform::Status serveControls(clientConn& conn, Known& known);
  platform::Status changeVolume(clientConn& conn, Known& known, int change);
  platform::Status act(clientConn& conn, Known& known, Action action);
  platform::Status learnState(clientConn& conn, Known& known);
  platform::Result<bool> control(clientConn& conn, const std::string& command);

  // The idle loop (idle.cpp), on its own thread: logs the server's change notices until its
  // connection fails or `ending` is set.
  void idleLoop(clientConn conn, platform::sync::CancellationToken ending) const;
  platform::Status idleChanged(std::string_view subsystem) const;

  Queues queues() const;
  void remakeQueues();
  void closeQueues();
  platform::Status submit(std::string command);

  const std::string name_;
  const std::string addr_;
  const std::string password_;

  // Set once, by the destructor: every wait of the player's threads watches one of them, the
  // token in a Select, the canceller in a dial, read or write of a connection.
  platform::sync::CancellationToken stopping_;
  const platform::net::Canceller hangUp_;

  mutable std::mutex mutex_;
  Queues queues_;                                     // guarded by mutex_
  bool connected_ = false;                            // guarded by mutex_
  std::shared_ptr<const player::Status> status_;      // guarded by mutex_
  std::vector<std::unique_ptr<Follower>> followers_;  // guarded by mutex_
  Asked asked_;                                       // guarded by mutex_
  // A mark that something was asked: the main loop wakes for it between its polls.
  const platform::sync::Chan<Stop> controlsDue_{1};
};

}  // namespace ostrel::player::mpd
