// A private Music Player Daemon for tests: Debian's `mpd` on a free loopback port with its own
// configuration, database, a "null" and a "fifo" output, and a music folder of three short FLAC
// tracks (two tagged, one untagged), driven with `mpc`. Not thread-safe: one test thread drives
// a server.
//
//   if (std::string missing = missingPrograms(); !missing.empty()) GTEST_SKIP() << missing;
//   auto server = MpdServer::start();
//   ASSERT_TRUE(server) << server.error().message();
//   (*server)->mpc({"play"});
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace ostrel::player::mpd::testing {

// The programs the real-server tests need that are not on the search path ("mpd, sox"), or
// empty when all are there.
std::string missingPrograms();

class MpdServer {
 public:
  struct Options {
    // When set, every client must send it first; it then has every permission.
    std::string password;
  };

  // The tracks of the music folder, in the order `queueAll` adds them: "tagged-a.flac"
  // (Artist A, Title A, Album, track 3/12, 2019-03-25, Rock;Pop), "tagged-b.flac" and
  // "untagged.flac".
  static constexpr std::string_view kTaggedA = "tagged-a.flac";
  static constexpr std::string_view kTaggedB = "tagged-b.flac";
  static constexpr std::string_view kUntagged = "untagged.flac";

  // Writes the configuration, makes the tracks (once per process), starts the server, waits
  // until it greets and has read its music folder.
  static platform::Result<std::unique_ptr<MpdServer>> start(const Options& options);
  static platform::Result<std::unique_ptr<MpdServer>> start() { return start(Options{}); }

  MpdServer(const MpdServer&) = delete;
  MpdServer& operator=(const MpdServer&) = delete;
  // Kills the server and removes its folder.
  ~MpdServer();

  // "127.0.0.1:<port>".
  std::string addr() const;
  std::uint16_t port() const { return port_; }

  // Ends the server at once with SIGKILL, as a crash would, and waits for it.
  void kill();
  // Starts it again on the same port and waits until it greets.
  platform::Status restart();

  // Runs mpc against this server (with the password, if any) and returns what it printed.
  platform::Result<std::string> mpc(std::initializer_list<std::string_view> args) const;

  // Clears the queue, adds the three tracks in their order and turns repeat on, so that
  // playback goes on for as long as a test needs.
  platform::Status queueAll() const;

  // The server's own log, for the messages of failing tests.
  std::string log() const;

 private:
  MpdServer(std::string folder, std::uint16_t port, std::string password);
  platform::Status launch();

  std::string folder_;
  std::uint16_t port_;
  std::string password_;
  pid_t pid_ = -1;
};

}  // namespace ostrel::player::mpd::testing
