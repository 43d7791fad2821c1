#include "platform/log/log.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <thread>
#include <vector>

namespace platform::log {
namespace {

// 2026-12-15 20:32:20 UTC.
text::Time fixedClock() {
  return text::Time::fromUnix(1797366740, 0, {"UTC", 0}, std::chrono::seconds(3));
}

constexpr std::string_view kStamp = "time=\"2026-12-15T20:32:20Z\" ";

// Points the process-wide logger at an in-memory file with a fixed clock, and puts the
// standard output and the info level back afterwards.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd_ = ::memfd_create("log", 0);
    ASSERT_GE(fd_, 0);
    setOutput({fd_, false, fixedClock});
    setLevel(Level::info);
  }
  void TearDown() override {
    setOutput(standardOutput());
    setLevel(Level::info);
    ::close(fd_);
  }

  std::string written() const {
    std::string all;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    while ((n = ::pread(fd_, buf, sizeof buf, at)) > 0) {
      all.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    return all;
  }

  int fd_ = -1;
};

TEST_F(LogTest, FieldsAreSortedBytewiseAndLaterKeysWin) {
  const Logger child = root().with({{"type", "mpd"}, {"loop", "idle"}}).with("type", "volumio");
  child.info("x", {{"b", 2}, {"B", true}, {"_", "u"}, {"loop", "main"}, {"a", "1"}});
  EXPECT_EQ(written(),
            std::string(kStamp) + "level=info msg=x B=true _=u a=1 b=2 loop=main type=volumio\n");
}

// Past the handful of fields that lines usually carry, the order is the same.
TEST_F(LogTest, ManyFieldsAreSortedLikeAFew) {
  const Logger child = root().with({{"k", "fixed"}, {"z", "last"}});
  child.info("many", {{"t", 1},
                      {"s", 2},
                      {"r", 3},
                      {"q", 4},
                      {"p", 5},
                      {"o", 6},
                      {"n", 7},
                      {"m", 8},
                      {"l", 9},
                      {"k", "call"},
                      {"j", 11},
                      {"i", 12},
                      {"h", 13},
                      {"g", 14},
                      {"f", 15},
                      {"e", 16},
                      {"d", 17},
                      {"c", 18}});
  EXPECT_EQ(written(), std::string(kStamp) +
                           "level=info msg=many c=18 d=17 e=16 f=15 g=14 h=13 i=12 j=11 k=call "
                           "l=9 m=8 n=7 o=6 p=5 q=4 r=3 s=2 t=1 z=last\n");
}

TEST_F(LogTest, ValuesPrintInTheirOwnForms) {
  root().info("values", {{"error", Error("open /x: no such file")},
                         {"fps", std::chrono::nanoseconds(66'666'666)},
                         {"n", -3},
                         {"rate", text::Frequency::hertz(44100)}});
  EXPECT_EQ(written(), std::string(kStamp) +
                           "level=info msg=values error=\"open /x: no such file\" "
                           "fps=66.666666ms n=-3 rate=44.100kHz\n");
}

TEST_F(LogTest, ChildLoggersDoNotChangeTheirParent) {
  const Logger parent = root().with("type", "controller");
  const Logger child = parent.with("type", "mpd");
  parent.info("p");
  child.info("c");
  root().info("r");
  EXPECT_EQ(written(), std::string(kStamp) + "level=info msg=p type=controller\n" +
                           std::string(kStamp) + "level=info msg=c type=mpd\n" +
                           std::string(kStamp) + "level=info msg=r\n");
}

TEST_F(LogTest, LevelFilterDropsLinesAboveTheLevel) {
  const struct {
    Level configured;
    std::string_view want;
  } cases[] = {
      {Level::warning, "level=error level=warning "},
      {Level::info, "level=error level=warning level=info "},
      {Level::debug, "level=error level=warning level=info level=debug "},
      {Level::trace, "level=error level=warning level=info level=debug level=trace "},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(::ftruncate(fd_, 0), 0);
    setLevel(c.configured);
    EXPECT_EQ(level(), c.configured);
    root().error("");
    root().warning("");
    root().info("");
    root().debug("");
    root().trace("");
    const std::string lines = written();
    std::string levels;
    for (std::size_t at = 0; (at = lines.find("level=", at)) != std::string::npos;) {
      const std::size_t end = lines.find('\n', at);
      levels += lines.substr(at, end - at) + " ";
      at = end;
    }
    EXPECT_EQ(levels, c.want) << levelName(c.configured);
    EXPECT_EQ(enabled(Level::debug), c.configured >= Level::debug);
  }
}

TEST_F(LogTest, TerminalFormCountsSecondsSinceStart) {
  setOutput({fd_, true, fixedClock});
  root().with("type", "mpd").warning("reconnect");
  EXPECT_EQ(written(), "\x1b[33mWARN\x1b[0m[0003] reconnect" + std::string(35, ' ') +
                           " \x1b[33mtype\x1b[0m=mpd\n");
}

// Lines longer than a pipe writes atomically, from several threads at once, must still come
// out whole: each line is one run of a single thread's letter.
TEST(LogConcurrency, LinesFromManyThreadsNeverInterleave) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  setOutput({fds[1], false, fixedClock});

  std::string received;
  std::thread reader([&] {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
      received.append(buf, static_cast<std::size_t>(n));
  });

  constexpr int kThreads = 8;
  constexpr int kLines = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      const std::string payload(10000, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) root().info("", {{"v", payload}});
    });
  }
  for (auto& w : writers) w.join();
  setOutput(standardOutput());
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);

  const std::regex line(R"(time="[^"]+" level=info v=([a-h])\1{9999})");
  std::size_t count = 0;
  std::size_t at = 0;
  for (std::size_t end; (end = received.find('\n', at)) != std::string::npos; at = end + 1) {
    ASSERT_TRUE(std::regex_match(received.begin() + static_cast<std::ptrdiff_t>(at),
                                 received.begin() + static_cast<std::ptrdiff_t>(end), line))
        << "line " << count << " is broken";
    ++count;
  }
  EXPECT_EQ(at, received.size());
  EXPECT_EQ(count, static_cast<std::size_t>(kThreads * kLines));
}

TEST(LogFatal, WritesItsLineAndEndsWithStatusOneWithoutTeardown) {
  // Earlier tests ran threads; a fresh process for the death is the safe way.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setOutput({2, false, fixedClock});
        setLevel(Level::panic);  // fatal lines are written whatever the level
        // Teardown through exit() would run this handler and change the status.
        std::atexit([] { ::_exit(3); });
        root().fatal("configuration file contains errors", {{"error", "bad"}});
      },
      ::testing::ExitedWithCode(1),
      "^time=\"2026-12-15T20:32:20Z\" level=fatal msg=\"configuration file contains errors\" "
      "error=bad\n$");
}

}  // namespace
}  // namespace platform::log
