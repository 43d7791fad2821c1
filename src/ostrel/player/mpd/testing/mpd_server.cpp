#include "ostrel/player/mpd/testing/mpd_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace ostrel::player::mpd::testing {
namespace {

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::Status;

// Generous: a loaded CI machine may take a while to start a server.
constexpr auto kStartDeadline = std::chrono::seconds(20);

Error systemError(std::string_view what) {
  return Error(std::string(what) + ": " + std::strerror(errno));
}

bool onSearchPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (true) {
    const std::size_t end = dirs.find(':');
    const std::string dir(dirs.substr(0, end));
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" += program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (end == std::string_view::npos) return false;
    dirs.remove_prefix(end + 1);
  }
}

// Starts `argv` with its standard output and error going to `outputFd`.
Result<pid_t> spawn(const std::vector<std::string>& argv, int outputFd) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return platform::fail(argv[0] + ": " + std::strerror(rc));
  return pid;
}

int waitExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Runs a program to its end and returns its output; a failure carries that output.
Result<std::string> run(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return platform::fail(systemError("pipe"));
  Result<pid_t> pid = spawn(argv, fds[1]);
  ::close(fds[1]);
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  if (!pid) return platform::fail(pid.error());
  const int status = waitExit(*pid);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& a : argv) command += a + " ";
    return platform::fail(command + "failed: " + output);
  }
  return output;
}

Result<std::string> makeTempFolder(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" += prefix;
  pattern += "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return platform::fail(systemError("mkdtemp"));
  return pattern;
}

// The tracks are made once per process and shared by every server, which only reads them.
struct TrackFolder {
  std::string path;
  std::optional<Error> error;

  TrackFolder() {
    Result<std::string> folder = makeTempFolder("ostrel-mpd-tracks-");
    if (!folder) {
      error = folder.error();
      return;
    }
    path = *folder;
    if (Status made = makeTracks(); !made) error = made.error();
  }
  TrackFolder(const TrackFolder&) = delete;
  TrackFolder& operator=(const TrackFolder&) = delete;
  ~TrackFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }

  Status makeTracks() const {
    const auto sine = [this](std::string_view name, std::string_view seconds,
                             std::string_view pitch) {
      // No comment tag, so that an untagged track really has none.
      return run({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", "--comment", "", "-D",
                  path + "/" += name, "synth", std::string(seconds), "sine", std::string(pitch)});
    };
    for (const Result<std::string>& made :
         {sine(MpdServer::kTaggedA, "10", "440"), sine(MpdServer::kTaggedB, "10", "660"),
          sine(MpdServer::kUntagged, "3", "880")}) {
      if (!made) return platform::fail(made.error());
    }
    Result<std::string> tagged =
        run({"metaflac", "--set-tag=ARTIST=Artist A", "--set-tag=TITLE=Title A",
             "--set-tag=ALBUM=Album", "--set-tag=TRACKNUMBER=3/12", "--set-tag=DATE=2019-03-25",
             "--set-tag=GENRE=Rock;Pop", path + "/" += MpdServer::kTaggedA});
    if (!tagged) return platform::fail(tagged.error());
    tagged = run({"metaflac", "--set-tag=ARTIST=Artist B", "--set-tag=TITLE=Title B",
                  "--set-tag=ALBUM=Album", "--set-tag=TRACKNUMBER=4", "--set-tag=DATE=2019",
                  path + "/" += MpdServer::kTaggedB});
    if (!tagged) return platform::fail(tagged.error());
    return {};
  }
};

const TrackFolder& trackFolder() {
  static const TrackFolder folder;
  return folder;
}

// A port nobody listens on right now; the server binds it a moment later.
Result<std::uint16_t> freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return platform::fail(systemError("socket"));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    Error err = systemError("bind");
    ::close(fd);
    return platform::fail(err);
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

// True once a connection to the port reads MPD's greeting.
bool greets(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    char buffer[64] = {};
    const ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, 0);
    ok = n >= 7 && std::string_view(buffer, static_cast<std::size_t>(n)).starts_with("OK MPD ");
  }
  ::close(fd);
  return ok;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string missingPrograms() {
  std::string missing;
  for (const std::string_view program : {"mpd", "mpc", "sox", "metaflac"}) {
    if (onSearchPath(program)) continue;
    if (!missing.empty()) missing += ", ";
    missing += program;
  }
  return missing;
}

MpdServer::MpdServer(std::string folder, std::uint16_t port, std::string password)
    : folder_(std::move(folder)), port_(port), password_(std::move(password)) {}

Result<std::unique_ptr<MpdServer>> MpdServer::start(const Options& options) {
  const TrackFolder& tracks = trackFolder();
  if (tracks.error) return platform::fail(*tracks.error);
  Result<std::string> folder = makeTempFolder("ostrel-mpd-");
  if (!folder) return platform::fail(folder.error());
  Result<std::uint16_t> port = freePort();
  if (!port) return platform::fail(port.error());
  std::unique_ptr<MpdServer> server(new MpdServer(*folder, *port, options.password));

  // MPD removes a fifo it made itself when it exits, which a reader would notice; so it gets
  // one made here.
  const std::string fifo = *folder + "/fifo";
  if (::mkfifo(fifo.c_str(), 0666) != 0) return platform::fail(systemError("mkfifo"));
  fs::create_directory(*folder + "/playlists");

  std::ofstream conf(*folder + "/mpd.conf");
  conf << "music_directory \"" << tracks.path << "\"\n"
       << "playlist_directory \"" << *folder << "/playlists\"\n"
       << "db_file \"" << *folder << "/mpd.db\"\n"
       << "log_file \"" << *folder << "/mpd.log\"\n"
       << "pid_file \"" << *folder << "/mpd.pid\"\n"
       << "state_file \"" << *folder << "/state\"\n"
       << "bind_to_address \"127.0.0.1\"\n"
       << "port \"" << *port << "\"\n"
       << "zeroconf_enabled \"no\"\n"
       << "auto_update \"no\"\n"
       << "input {\n  plugin \"curl\"\n  enabled \"no\"\n}\n"
       << "audio_output {\n  type \"null\"\n  name \"null\"\n  mixer_type \"software\"\n}\n"
       << "audio_output {\n  type \"fifo\"\n  name \"fifo\"\n  path \"" << fifo
       << "\"\n  format \"44100:16:2\"\n}\n";
  if (!options.password.empty()) {
    conf << "password \"" << options.password << "@read,add,control,admin\"\n";
  }
  conf.close();
  if (!conf) return platform::fail("writing mpd.conf failed");

  if (Status launched = server->launch(); !launched) return platform::fail(launched.error());
  if (Result<std::string> updated = server->mpc({"update", "--wait"}); !updated) {
    return platform::fail(updated.error());
  }
  return server;
}

Status MpdServer::launch() {
  const std::string outputPath = folder_ + "/mpd.out";
  const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (output < 0) return platform::fail(systemError("open " + outputPath));
  Result<pid_t> pid = spawn({"mpd", "--no-daemon", folder_ + "/mpd.conf"}, output);
  ::close(output);
  if (!pid) return platform::fail(pid.error());
  pid_ = *pid;

  const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  while (!greets(port_)) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return platform::fail("mpd ended during start-up: " + log());
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill();
      return platform::fail("mpd did not answer on its port: " + log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

MpdServer::~MpdServer() {
  kill();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string MpdServer::addr() const {
  return "127.0.0.1:" + std::to_string(port_);
}

void MpdServer::kill() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  waitExit(pid_);
  pid_ = -1;
}

Status MpdServer::restart() {
  kill();
  return launch();
}

Result<std::string> MpdServer::mpc(std::initializer_list<std::string_view> args) const {
  std::string host = "127.0.0.1";
  if (!password_.empty()) host = password_ + "@" + host;
  std::vector<std::string> argv{"mpc", "-h", host, "-p", std::to_string(port_)};
  for (const std::string_view a : args) argv.emplace_back(a);
  return run(argv);
}

Status MpdServer::queueAll() const {
  // Added one by one: "add /" would follow the database's order, not this one.
  Result<std::string> done = mpc({"clear"});
  if (done) done = mpc({"add", kTaggedA});
  if (done) done = mpc({"add", kTaggedB});
  if (done) done = mpc({"add", kUntagged});
  if (done) done = mpc({"repeat", "on"});
  if (!done) return platform::fail(done.error());
  return {};
}

std::string MpdServer::log() const {
  return readFile(folder_ + "/mpd.out") + readFile(folder_ + "/mpd.log");
}

}  // namespace ostrel::player::mpd::testing
