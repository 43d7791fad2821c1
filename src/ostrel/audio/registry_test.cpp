#include "ostrel/audio/registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ostrel/audio/pipe_for_test.h"
#include "ostrel/audio/temp_dir_for_test.h"
#include "platform/log/log_capture_for_test.h"

namespace ostrel::audio {
namespace {

using Lines = std::vector<std::string>;
using platform::text::Frequency;

const platform::Error& openerFailure() {
  static const platform::Error err("test opener failed");
  return err;
}

// A type whose opener fails with one known error, and remembers the block it was given.
config::Audio& lastBlock() {
  static config::Audio block;
  return block;
}
const bool kRegistered = []() noexcept {
  Register("test-failing",
           [](const config::Audio& block) -> platform::Result<std::unique_ptr<Stream>> {
             lastBlock() = block;
             return platform::fail(openerFailure());
           });
  return true;
}();

// Captures log lines (without time stamps) at the most detailed level, in a directory of input
// files of its own.
class AudioNewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kRegistered);
    ASSERT_FALSE(dir_.path().empty());
    input_ = dir_.file("input.pcm", {0, 0, 0, 0});
  }

  Lines lines() const { return log_.lines(); }
  // Later calls of lines() leave out what has been written so far.
  void forgetLines() { log_.forget(); }

  platform::log::testing::LogCapture log_;
  testing::TempDir dir_;
  std::string input_;
};

TEST_F(AudioNewTest, FileAndFifoOpenThePathWithTheRateInWholeHertz) {
  const struct {
    std::string type;
    double rate;
    std::int64_t hertz;
    std::string rateText;
  } cases[] = {
      {"file", 44100.9, 44100, "44.100kHz"},
      {"fifo", 48000, 48000, "48kHz"},
      {"fifo", 0.5, 0, "0Hz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + " " + c.rateText);
    forgetLines();
    auto got = New({c.type, input_, "ignored.host", c.rate, 2, 16});
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ((*got)->Type(), "file");
    EXPECT_EQ((*got)->Channels(), 2);
    EXPECT_EQ((*got)->SampleRate(), Frequency::hertz(c.hertz));
    EXPECT_TRUE((*got)->Halt().has_value());
    EXPECT_EQ(lines(), (Lines{
                           "level=debug msg=\"load audio driver\" type=" + c.type,
                           "level=debug msg=\"open audio driver\" bits=16 channels=2 rate=" +
                               c.rateText + " type=" + c.type,
                       }));
  }
}

TEST_F(AudioNewTest, TheBlockIsCheckedInOrderAndTheFirstFailureReturned) {
  const struct {
    double rate;
    std::int32_t channels;
    std::int32_t bits;
    std::string error;
  } cases[] = {
      {0, 0, 0, "audio rate not configured"},
      {-44100, 2, 16, "audio rate not configured"},
      {0, 2, 24, "audio rate not configured"},
      {44100, 0, 0, "audio chanels not configured"},
      {44100, -2, 16, "audio chanels not configured"},
      {44100, 0, 24, "audio chanels not configured"},
      {44100, 2, 0, "audio bits not configured"},
      {44100, 2, 24, "audio bits should be 8, 16 or 32, got 24"},
      {44100, 2, -8, "audio bits should be 8, 16 or 32, got -8"},
      {44100, 2, 64, "audio bits should be 8, 16 or 32, got 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The path can be opened, so only the checks stand between the block and a stream.
    const auto got = New({"file", input_, "", c.rate, c.channels, c.bits});
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.error);
    // A check of the configuration refuses the same, with the same words.
    const platform::Status checked = Check({"fifo", "", "", c.rate, c.channels, c.bits});
    EXPECT_EQ(checked ? "" : checked.error().message(), c.error);
  }
  for (const std::string& line : lines()) EXPECT_EQ(line.find("open audio driver"), line.npos);
}

TEST_F(AudioNewTest, APathThatCannotBeOpenedGivesTheSystemsOpenError) {
  const struct {
    std::string path;
    std::string reason;
    std::errc code;
  } cases[] = {
      {dir_.path() + "/missing.pcm", "no such file or directory",
       std::errc::no_such_file_or_directory},
      {"", "no such file or directory", std::errc::no_such_file_or_directory},
      // A directory opens, but is no source of samples.
      {dir_.path(), "is a directory", std::errc::is_a_directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto got = New({"fifo", c.path, "", 44100, 2, 16});
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "open " + c.path + ": " + c.reason);
    const std::error_code* code = got.error().as<std::error_code>();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(*code, c.code);
    // A check does not open the path: a pipe may come later.
    EXPECT_TRUE(Check({"fifo", c.path, "", 44100, 2, 16}));
  }
}

TEST_F(AudioNewTest, TypeNamesMatchExactly) {
  const struct {
    std::string type;
    std::string error;
  } cases[] = {
      {"alsa", R"(audio driver "alsa" can not be found)"},
      {"File", R"(audio driver "File" can not be found)"},
      {"fifo ", R"(audio driver "fifo " can not be found)"},
      {"", R"(audio driver "" can not be found)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const auto got = New({c.type, input_, "", 44100, 2, 16});
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.error);
    const NotFound* notFound = got.error().as<NotFound>();
    ASSERT_NE(notFound, nullptr);
    EXPECT_EQ(notFound->Type, c.type);
    const platform::Status checked = Check({c.type, input_, "", 44100, 2, 16});
    EXPECT_EQ(checked ? "" : checked.error().message(), c.error);
  }
  EXPECT_EQ(lines().front(), R"(level=debug msg="load audio driver" type=alsa)");
}

TEST_F(AudioNewTest, TheOpenerGetsTheWholeBlockAndItsErrorComesBackUnchanged) {
  const config::Audio block{"test-failing", "/run/snd.fifo", "mixer.local", 22050.5, 6, 32};
  const auto got = New(block);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().same(openerFailure()));
  EXPECT_EQ(lastBlock(), block);
}

TEST_F(AudioNewTest, ANamedPipeWithoutAWriterOpensAtOnceAndTheWriterWhoComesIsRead) {
  const std::string fifo = dir_.fifo("input.fifo");
  ASSERT_FALSE(fifo.empty());
  std::atomic<bool> returned{false};
  platform::Result<std::unique_ptr<Stream>> got = platform::fail("New was not called");
  std::thread opening([&] {
    got = New({"fifo", fifo, "", 44100, 2, 16});
    returned = true;
  });

  // Nobody writes: New must come back by itself. The deadline only keeps a broken build from
  // hanging the suite; a writer then lets the waiting open go.
  const auto deadline = std::chrono::steady_clock::now() + testing::kPipeDeadline;
  while (!returned && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool atOnce = returned;
  if (!atOnce) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  opening.join();
  EXPECT_TRUE(atOnce) << "New waited for a writer";
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ((*got)->Type(), "file");
  EXPECT_EQ(lines(), (Lines{
                         "level=debug msg=\"load audio driver\" type=fifo",
                         "level=debug msg=\"open audio driver\" bits=16 channels=2 rate=44.100kHz "
                         "type=fifo",
                     }));

  // The reading starts while nobody writes, as before a player first plays; the writer who
  // comes later is read.
  const platform::sync::Chan<Block> samples = (*got)->Samples();
  const int writer = testing::writerOf(fifo);
  ASSERT_GE(writer, 0);
  EXPECT_TRUE(testing::writeAll(writer, testing::bytesOf({1, 2, 3, 4})));
  EXPECT_EQ(testing::takeWithin(samples), (Block{1, 2, 3, 4}));
  ::close(writer);
  EXPECT_TRUE((*got)->Halt().has_value());
}

using AudioNewDeathTest = AudioNewTest;

TEST_F(AudioNewDeathTest, ATypeRegisteredTwiceStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Register("file", nullptr), R"(^audio type "file" already registered)");
  EXPECT_DEATH(Register("fifo", nullptr), R"(^audio type "fifo" already registered)");
  EXPECT_DEATH(Register("test-failing", nullptr),
               R"(^audio type "test-failing" already registered)");
}

}  // namespace
}  // namespace ostrel::audio
