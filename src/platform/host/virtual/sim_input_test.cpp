#include "platform/host/virtual/sim_input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/virtual/terminal_view.h"
#include "platform/log/log_capture_for_test.h"

namespace platform::host::virt {
namespace {

using Command = SimInput::Command;
using Kind = SimInput::Command::Kind;
using namespace std::chrono_literals;

TEST(SimInputTest, ReadsACommandAndItsCountAndNothingElse) {
  const struct {
    const char* line;
    std::optional<Command> want;
  } cases[] = {
      {"cw", Command{Kind::cw, 1}},
      {"ccw 3", Command{Kind::ccw, 3}},
      {"  press   2 \r", Command{Kind::press, 2}},
      {"cw 100", Command{Kind::cw, 100}},
      {"cw 101", std::nullopt},
      {"cw 0", std::nullopt},
      {"cw -1", std::nullopt},
      {"cw 3x", std::nullopt},
      {"cw 99999999999999999999", std::nullopt},
      {"cw 2 3", std::nullopt},
      {"CW", std::nullopt},
      {"turn", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SimInput::parse(c.line), c.want) << '"' << c.line << '"';
}

// Commands as the reader's thread hands them over.
struct Heard {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Command> commands;

  SimInput::Handler handler() {
    return [this](const Command& c) {
      const std::lock_guard lock(mutex);
      commands.push_back(c);
      changed.notify_all();
    };
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return commands.size() >= count; });
  }
};

TEST(SimInputTest, APipeIsReadLineByLineWhileWritersComeAndGo) {
  const platform::log::testing::LogCapture log;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("sim-input-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string pipe = (dir / "input").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  Heard heard;
  {
    auto input = SimInput::start(pipe, "TEST_INPUT", heard.handler());
    ASSERT_TRUE(input) << input.error().message();
    const auto write = [&](const std::string& text) {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ::close(fd);
    };
    write("cw 3\nbogus\n" + std::string(200, 'x') + "\npr");
    write("ess\n");  // another writer finishes the line
    ASSERT_TRUE(heard.waitFor(2));
    write("ccw\n");
    ASSERT_TRUE(heard.waitFor(3));
    EXPECT_EQ(heard.commands,
              (std::vector<Command>{{Kind::cw, 3}, {Kind::press, 1}, {Kind::ccw, 1}}));
    EXPECT_EQ(
        log.matching({"level=warning", "msg=\"TEST_INPUT: line not understood\"", "line=bogus"})
            .size(),
        1U)
        << log.text();
    EXPECT_EQ(log.matching({"level=warning", "msg=\"TEST_INPUT: line too long\""}).size(), 1U);
    // Destroyed while it waits for a writer, it ends at once.
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(SimInput::start((dir / "none").string(), "TEST_INPUT", heard.handler())
                .error()
                .message()
                .rfind("TEST_INPUT: " + (dir / "none").string() + ": no such file", 0),
            0U);
}

TEST(KeyDecoderTest, ArrowsEnterAndSpaceAndNothingElse) {
  const struct {
    const char* bytes;
    std::vector<Key> want;
  } cases[] = {
      {"\033[C\033[D", {Key::right, Key::left}},
      {"\033OC\033OD", {Key::right, Key::left}},
      {"\r \n", {Key::press, Key::press, Key::press}},
      {"\033[A\033[B", {}},         // up and down
      {"\033[1;5C", {Key::right}},  // with Ctrl
      {"abc\033[3~q", {}},          // letters and Delete
      {"\033\033[C", {}},           // an escape that is no sequence eats the next
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (const char* p = c.bytes; *p != '\0'; ++p) {
      if (auto key = decoder.feed(*p)) keys.push_back(*key);
    }
    EXPECT_EQ(keys, c.want) << c.bytes + 1;
  }
}

}  // namespace
}  // namespace platform::host::virt
