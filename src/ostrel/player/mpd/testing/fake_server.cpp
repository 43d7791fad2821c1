#include "ostrel/player/mpd/testing/fake_server.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/text/quote.h"

namespace ostrel::player::mpd::testing {

platform::Result<std::string> Session::readLine() {
  platform::Result<std::string> line = conn_.readLine();
  if (line) server_.record(index_, *line);
  return line;
}

bool Session::expect(std::string_view line) {
  const platform::Result<std::string> got = readLine();
  if (got && *got == line) return true;
  server_.mismatch(index_, "expected " + platform::text::quote(line) + ", got " +
                               (got ? platform::text::quote(*got) : got.error().message()));
  return false;
}

bool Session::send(std::string_view line) {
  return conn_.writeLine(line).has_value();
}

bool Session::sendLongLine(std::size_t bytes) {
  return send(std::string(bytes, 'x'));
}

void Session::hangUp() {
  conn_.close();
}

Step send(std::string line) {
  return [line = std::move(line)](Session& s) { return s.send(line); };
}

Step expect(std::string line) {
  return [line = std::move(line)](Session& s) { return s.expect(line); };
}

Step sendLongLine(std::size_t bytes) {
  return [bytes](Session& s) { return s.sendLongLine(bytes); };
}

Step hangUp() {
  return [](Session& s) {
    s.hangUp();
    return false;
  };
}

std::string distinctKey(std::size_t i) {
  return "key" + std::to_string(i) + ": value";
}

Step delay(std::chrono::milliseconds length) {
  return [length](Session&) {
    std::this_thread::sleep_for(length);
    return true;
  };
}

Step stream(Lines lines, std::chrono::milliseconds gap) {
  return [lines = std::move(lines), gap](Session& s) {
    for (std::size_t i = 0;; ++i) {
      if (i > 0 && gap > std::chrono::milliseconds(0)) std::this_thread::sleep_for(gap);
      if (!s.send(lines(i))) return false;
    }
  };
}

Step answerAll(std::map<std::string, std::vector<std::string>> answers) {
  return answerAll(std::move(answers), "", nullptr);
}

Step answerAll(std::map<std::string, std::vector<std::string>> answers, std::string streamed,
               Lines lines) {
  return [answers = std::move(answers), streamed = std::move(streamed),
          endless = stream(std::move(lines))](Session& s) {
    for (;;) {
      const platform::Result<std::string> command = s.readLine();
      if (!command) return false;
      if (!streamed.empty() && *command == streamed) return endless(s);
      const auto found = answers.find(*command);
      if (found == answers.end()) {
        if (!s.send("ACK [5@0] {} unknown command " + platform::text::quote(*command))) {
          return false;
        }
        continue;
      }
      for (const std::string& line : found->second) {
        if (!s.send(line)) return false;
      }
    }
  };
}

Handler follow(Script script) {
  return [script = std::move(script)](Session& s) {
    for (const Step& step : script) {
      if (!step(s)) return;
    }
  };
}

platform::Result<std::unique_ptr<FakeServer>> FakeServer::start(std::vector<Handler> handlers) {
  if (handlers.empty()) return platform::fail("fake MPD: no handler");
  platform::Result<platform::net::Listener> listener =
      platform::net::Listener::listen("127.0.0.1:0", 16);
  if (!listener) return platform::fail(listener.error());
  std::unique_ptr<FakeServer> server(new FakeServer(std::move(*listener), std::move(handlers)));
  server->acceptor_ = std::thread([s = server.get()] { s->acceptLoop(); });
  return server;
}

FakeServer::FakeServer(platform::net::Listener listener, std::vector<Handler> handlers)
    : listener_(std::move(listener)), handlers_(std::move(handlers)) {}

FakeServer::~FakeServer() {
  stop();
}

void FakeServer::acceptLoop() {
  for (;;) {
    platform::Result<platform::net::LineConn> conn = listener_.accept();
    if (!conn) return;  // closed by stop()
    std::size_t index = 0;
    {
      const std::lock_guard lock(mutex_);
      if (stopped_ || conns_.size() >= kMaxConnections) {
        conn->close();
        continue;
      }
      index = conns_.size();
      conns_.push_back(*conn);
      received_.emplace_back();
      ended_.push_back(false);
    }
    changed_.notify_all();
    sessions_.emplace_back(
        [this, index, c = std::move(*conn)]() mutable { serve(index, std::move(c)); });
  }
}

void FakeServer::serve(std::size_t index, platform::net::LineConn conn) {
  Session session(*this, index, std::move(conn));
  handlers_[std::min(index, handlers_.size() - 1)](session);
  // Silence until the client leaves: what it still sends is recorded.
  while (session.readLine()) {
  }
  session.hangUp();
  {
    const std::lock_guard lock(mutex_);
    ended_[index] = true;
  }
  changed_.notify_all();
}

void FakeServer::record(std::size_t index, std::string line) {
  const std::lock_guard lock(mutex_);
  received_[index].push_back(std::move(line));
}

void FakeServer::mismatch(std::size_t index, std::string text) {
  const std::lock_guard lock(mutex_);
  mismatches_.push_back("connection " + std::to_string(index) + ": " + std::move(text));
}

std::size_t FakeServer::accepted() const {
  const std::lock_guard lock(mutex_);
  return conns_.size();
}

std::vector<std::string> FakeServer::received(std::size_t index) const {
  const std::lock_guard lock(mutex_);
  return index < received_.size() ? received_[index] : std::vector<std::string>{};
}

std::vector<std::string> FakeServer::mismatches() const {
  const std::lock_guard lock(mutex_);
  return mismatches_;
}

bool FakeServer::waitAccepted(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return conns_.size() >= count; });
}

bool FakeServer::waitEnded(std::size_t index, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return index < ended_.size() && ended_[index]; });
}

void FakeServer::dropAll() {
  const std::lock_guard lock(mutex_);
  for (const platform::net::LineConn& conn : conns_) conn.close();
}

void FakeServer::stop() {
  {
    const std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  listener_.close();
  if (acceptor_.joinable()) acceptor_.join();
  dropAll();
  for (std::thread& session : sessions_) session.join();
  sessions_.clear();
}

}  // namespace ostrel::player::mpd::testing
