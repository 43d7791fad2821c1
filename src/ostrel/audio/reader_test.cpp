#include "ostrel/audio/reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ostrel/audio/pace.h"
#include "ostrel/audio/pipe_for_test.h"
#include "ostrel/audio/registry.h"
#include "ostrel/audio/temp_dir_for_test.h"
#include "platform/log/log_capture_for_test.h"

namespace ostrel::audio {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using platform::text::Frequency;
using Clock = std::chrono::steady_clock;
using testing::bytesOf;
using testing::kPipeDeadline;
using testing::takeSamples;
using testing::takeWithin;
using testing::writeAll;
using testing::writerOf;

std::vector<Block> takeAll(const platform::sync::Chan<Block>& samples) {
  std::vector<Block> blocks;
  while (std::optional<Block> block = samples.take()) blocks.push_back(std::move(*block));
  return blocks;
}

Block joined(const std::vector<Block>& blocks) {
  Block all;
  for (const Block& b : blocks) all.insert(all.end(), b.begin(), b.end());
  return all;
}

// The descriptors this process has open, leaving out the one that lists them.
std::set<int> openFds() {
  std::set<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::stoi(entry->d_name);
    if (fd != ::dirfd(dir)) fds.insert(fd);
  }
  ::closedir(dir);
  return fds;
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  // The named pipe at `fifo` opened as 16-bit samples at 8 kHz, and a writer of it (-1 if
  // none).
  static std::pair<platform::Result<std::unique_ptr<Stream>>, int> openPipe(
      const std::string& fifo, std::int32_t channels = 1) {
    int writer = -1;
    std::thread writing([&] { writer = writerOf(fifo); });
    auto stream = Open(fifo, Format{2}, channels, Frequency::hertz(8000));
    writing.join();
    return {std::move(stream), writer};
  }

  // A named pipe of the test's directory opened as 16-bit samples at 8 kHz in `channels`, with
  // a writer of it, and its reading started: fifo_, stream_, writer_ and samples_.
  void readPipe(std::int32_t channels) {
    fifo_ = dir_.fifo("input.fifo");
    ASSERT_FALSE(fifo_.empty());
    auto [stream, writer] = openPipe(fifo_, channels);
    ASSERT_TRUE(stream.has_value()) << stream.error().message();
    ASSERT_GE(writer, 0);
    stream_ = std::move(*stream);
    writer_ = writer;
    samples_.emplace(stream_->Samples());
  }

  platform::log::testing::LogCapture log_;
  testing::TempDir dir_;
  std::string fifo_;
  std::unique_ptr<Stream> stream_;
  int writer_ = -1;
  std::optional<platform::sync::Chan<Block>> samples_;
};

TEST_F(ReaderTest, SamplesBecomeSigned16BitBlocksOfWholeFrames) {
  const struct {
    const char* name;
    std::int32_t bits;
    std::int32_t channels;
    Bytes input;
    Block want;
  } cases[] = {
      {"8-bit unsigned, scaled up", 8, 1, {0x00, 0x80, 0xff, 0x7f}, {-32768, 0, 32512, -256}},
      {"16-bit as is, a partial sample left out",
       16,
       1,
       {0x34, 0x12, 0xff, 0xff, 0x00, 0x80, 0xff, 0x7f, 0x01},
       {0x1234, -1, -32768, 32767}},
      {"32-bit, the top 16 bits",
       32,
       1,
       {0x78, 0x56, 0x34, 0x12, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x80, 0xaa, 0xbb},
       {0x1234, -1, -32768}},
      {"stereo, a partial frame left out", 16, 2, {0x01, 0x00, 0x02, 0x00, 0x03, 0x00}, {1, 2}},
      {"no input", 16, 2, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file("input.pcm", c.input);
    auto stream = New({"file", path, "", 8000, c.channels, c.bits});
    ASSERT_TRUE(stream.has_value()) << stream.error().message();
    // The queue ends by itself at the end of the file.
    EXPECT_EQ(joined(takeAll((*stream)->Samples())), c.want);
    EXPECT_TRUE((*stream)->Halt().has_value());
  }
}

TEST_F(ReaderTest, LongInputComesInBlocksOfWholeFramesInOrder) {
  constexpr std::int32_t kChannels = 3;
  constexpr std::size_t kSamples = std::size_t{2000} * kChannels;
  Bytes input;
  Block want;
  for (std::size_t i = 0; i < kSamples; ++i) {
    const auto sample = static_cast<std::uint16_t>(i * 7);
    input.push_back(static_cast<std::uint8_t>(sample));
    input.push_back(static_cast<std::uint8_t>(sample >> 8));
    want.push_back(static_cast<std::int16_t>(sample));
  }
  // 2000 frames at 20 kHz: read at the rate, in chunks of about 20 ms, in a tenth of a second.
  auto stream = Open(dir_.file("input.pcm", input), Format{2}, kChannels, Frequency::hertz(20000));
  ASSERT_TRUE(stream.has_value()) << stream.error().message();

  const std::vector<Block> blocks = takeAll((*stream)->Samples());
  EXPECT_GT(blocks.size(), 1U);
  for (const Block& b : blocks) {
    EXPECT_EQ(b.size() % kChannels, 0U);
    EXPECT_LE(b.size(), static_cast<std::size_t>(Reader::kBlockSamples));
  }
  EXPECT_EQ(joined(blocks), want);
}

TEST_F(ReaderTest, SamplesOfAShapeThatCannotBeConvertedEndAtOnce) {
  const std::string path = dir_.file("input.pcm", Bytes(64, 0x11));
  const struct {
    Format format;
    std::int32_t channels;
  } cases[] = {{{0}, 2}, {{5}, 2}, {{2}, 0}, {{2}, Reader::kBlockSamples + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.format.bytes) + " bytes " + std::to_string(c.channels));
    auto stream = Open(path, c.format, c.channels, Frequency::hertz(8000));
    ASSERT_TRUE(stream.has_value()) << stream.error().message();
    EXPECT_TRUE(takeAll((*stream)->Samples()).empty());
  }
}

// How far the queue was used before Halt: never asked for, read to its end, or left full with
// the reading thread waiting to put more.
enum class Use { never, drained, unread };

TEST_F(ReaderTest, HaltClosesTheSourceOnceAndLeavesNothingOpen) {
  const std::string small = dir_.file("small.pcm", Bytes(100, 0));
  const std::string large =
      dir_.file("large.pcm", Bytes((Reader::kQueueRoom + 3) * Reader::kBlockSamples * 2, 0));
  const struct {
    const char* name;
    std::string path;
    Use use;
  } cases[] = {
      {"never sampled", small, Use::never},
      {"sampled to the end", small, Use::drained},
      {"sampled, never taken", large, Use::unread},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<int> before = openFds();
    auto stream = Open(c.path, Format{2}, 1, Frequency::hertz(8000));
    ASSERT_TRUE(stream.has_value()) << stream.error().message();
    std::set<int> opened = openFds();
    for (int fd : before) opened.erase(fd);
    ASSERT_EQ(opened.size(), 1U);
    const int source = *opened.begin();

    if (c.use == Use::drained) takeAll((*stream)->Samples());
    if (c.use == Use::unread) {
      ASSERT_TRUE((*stream)->Samples().take().has_value());
    }

    EXPECT_TRUE((*stream)->Halt().has_value());
    EXPECT_EQ(::fcntl(source, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(openFds(), before);
    EXPECT_TRUE((*stream)->Halt().has_value());
    // After a halt the queue only gives what was already waiting in it, then ends.
    EXPECT_LE(takeAll((*stream)->Samples()).size(), Reader::kQueueRoom);
  }
}

TEST_F(ReaderTest, HaltEndsAReadingThreadWaitingOnAnIdlePipe) {
  const std::string fifo = dir_.fifo("input.fifo");
  ASSERT_FALSE(fifo.empty());
  auto [stream, writer] = openPipe(fifo);
  ASSERT_TRUE(stream.has_value()) << stream.error().message();
  ASSERT_GE(writer, 0);

  // One block through the pipe shows the reading thread at work; it then waits for more.
  const Bytes block(std::size_t{Reader::kBlockSamples} * 2, 0x01);
  ASSERT_EQ(::write(writer, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  const platform::sync::Chan<Block> samples = (*stream)->Samples();
  const std::optional<Block> first = samples.take();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), static_cast<std::size_t>(Reader::kBlockSamples));

  // The writer stays open, so only Halt can end the wait.
  EXPECT_TRUE((*stream)->Halt().has_value());
  EXPECT_FALSE(samples.take().has_value());
  ::close(writer);
}

TEST_F(ReaderTest, APipeWhoseWriterLeftWaitsForTheNextWriter) {
  const std::string fifo = dir_.fifo("input.fifo");
  ASSERT_FALSE(fifo.empty());
  auto [stream, writer] = openPipe(fifo);
  ASSERT_TRUE(stream.has_value()) << stream.error().message();
  ASSERT_GE(writer, 0);
  const platform::sync::Chan<Block> samples = (*stream)->Samples();

  const Bytes first{0x01, 0x00, 0x02, 0x00};
  ASSERT_EQ(::write(writer, first.data(), first.size()), 4);
  ::close(writer);
  EXPECT_EQ(samples.take(), (Block{1, 2}));

  // A player started again opens the pipe anew; its samples come on the same queue.
  writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const Bytes second{0x03, 0x00};
  ASSERT_EQ(::write(writer, second.data(), second.size()), 2);
  EXPECT_EQ(samples.take(), Block{3});
  ::close(writer);

  EXPECT_TRUE((*stream)->Halt().has_value());
  EXPECT_FALSE(samples.take().has_value());
}

TEST_F(ReaderTest, APipeRemovedAndMadeAgainIsReadAgain) {
  const struct {
    const char* name;
    bool removedWhileWritten;  // else once its writer has left
    bool writerStays;          // the old pipe's writer stays on it, silent
  } cases[] = {
      {"removed and made again after its writer left", false, false},
      {"removed while written, made again once its writer left", true, false},
      {"made again while the old pipe's writer stays on it", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fifo = dir_.fifo("input.fifo");
    ASSERT_FALSE(fifo.empty());
    log_.forget();
    const std::set<int> before = openFds();
    auto [stream, writer] = openPipe(fifo);
    ASSERT_TRUE(stream.has_value()) << stream.error().message();
    ASSERT_GE(writer, 0);
    const platform::sync::Chan<Block> samples = (*stream)->Samples();
    ASSERT_TRUE(writeAll(writer, bytesOf({1})));
    EXPECT_EQ(takeWithin(samples), Block{1});

    // A player stopped removes its pipe; started again, it makes a new one at the same path.
    if (!c.removedWhileWritten) ::close(std::exchange(writer, -1));
    ASSERT_EQ(::unlink(fifo.c_str()), 0);
    if (c.removedWhileWritten && !c.writerStays) {
      ::close(std::exchange(writer, -1));
      // The path names nothing for a while; the reader keeps looking.
      EXPECT_TRUE(
          log_.waitFor({"audio pipe gone, looking for it again", "no such file or directory"}, 1,
                       kPipeDeadline));
    }
    ASSERT_EQ(dir_.fifo("input.fifo"), fifo);
    const int next = writerOf(fifo);
    ASSERT_GE(next, 0) << "the new pipe was never opened";
    ASSERT_TRUE(writeAll(next, bytesOf({2, 3})));
    EXPECT_EQ(takeWithin(samples), (Block{2, 3}));
    EXPECT_EQ(log_.lines("audio pipe opened again").size(), 1U);

    ::close(next);
    if (writer >= 0) ::close(writer);
    EXPECT_TRUE((*stream)->Halt().has_value());
    // The pipes the reader opened on its own went with the Halt too.
    EXPECT_EQ(openFds(), before);
    ASSERT_EQ(::unlink(fifo.c_str()), 0);
  }
}

TEST_F(ReaderTest, AWriterLeavingMidFrameLeavesTheNextWritersFramesWhole) {
  ASSERT_NO_FATAL_FAILURE(readPipe(2));

  // 1024 stereo frames and one byte more: 4097 bytes, then the writer is killed.
  const Block first(2048, 7);
  Bytes cut = bytesOf(first);
  cut.push_back(0x55);
  ASSERT_TRUE(writeAll(writer_, cut));
  ::close(writer_);
  // A player started again comes after the old one has gone, and so after the reader saw it go.
  ASSERT_TRUE(
      log_.waitFor({"audio writer left in the middle of a frame", "dropped=1"}, 1, kPipeDeadline));

  Block second;
  for (std::int16_t i = 0; i < 500; ++i) {
    second.push_back(static_cast<std::int16_t>(1000 + i));
    second.push_back(static_cast<std::int16_t>(-1000 - i));
  }
  const int next = writerOf(fifo_);
  ASSERT_GE(next, 0);
  ASSERT_TRUE(writeAll(next, bytesOf(second)));
  Block want = first;
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(takeSamples(*samples_, want.size()), want);
  ::close(next);
  EXPECT_TRUE(stream_->Halt().has_value());
}

TEST_F(ReaderTest, APipeQuietForAWhileGoesOnWhereItStopped) {
  // Longer than the reader waits before it takes a pipe for quiet (half a second), when it
  // gives back the memory its reads took.
  constexpr auto kPause = 1200ms;
  const struct {
    const char* name;
    Bytes before;  // stereo frames of four bytes
    Bytes after;
  } cases[] = {
      {"quiet after whole frames", {0x01, 0x00, 0x02, 0x00}, {0x03, 0x00, 0x04, 0x00}},
      {"quiet in the middle of a frame", {0x01, 0x00, 0x02}, {0x00, 0x03, 0x00, 0x04, 0x00}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fifo = dir_.fifo("quiet" + std::to_string(n++) + ".fifo");
    ASSERT_FALSE(fifo.empty());
    auto [stream, writer] = openPipe(fifo, 2);
    ASSERT_TRUE(stream.has_value()) << stream.error().message();
    ASSERT_GE(writer, 0);
    const platform::sync::Chan<Block> samples = (*stream)->Samples();

    ASSERT_TRUE(writeAll(writer, c.before));
    Block got;
    if (c.before.size() % 4 == 0) got = takeSamples(samples, c.before.size() / 2);
    std::this_thread::sleep_for(kPause);
    ASSERT_TRUE(writeAll(writer, c.after));
    const Block rest = takeSamples(samples, 4 - got.size());
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, (Block{1, 2, 3, 4}));

    ::close(writer);
    EXPECT_TRUE((*stream)->Halt().has_value());
  }
}

TEST_F(ReaderTest, AFloodedPipeGivesWholeFramesInOrderUpToTheNewest) {
  ASSERT_NO_FATAL_FAILURE(readPipe(2));

  // Frame i carries i in its two channels (15 bits each), so that each frame tells where it
  // stood. 80,000 frames are 40 blocks' worth, five times what the pipe holds at once.
  constexpr std::int32_t kFrames = 80'000;
  Block frames;
  for (std::int32_t i = 0; i < kFrames; ++i) {
    frames.push_back(static_cast<std::int16_t>(i & 0x7fff));
    frames.push_back(static_cast<std::int16_t>(i >> 15));
  }
  const Bytes bytes = bytesOf(frames);
  ::fcntl(writer_, F_SETFL, ::fcntl(writer_, F_GETFL) | O_NONBLOCK);

  // Written as fast as the pipe takes it; the blocks are looked at as they come.
  std::int32_t last = -1;
  std::size_t blocks = 0;
  const auto look = [&](const Block& b) {
    ++blocks;
    EXPECT_FALSE(b.empty());
    EXPECT_LE(b.size(), static_cast<std::size_t>(Reader::kBlockSamples));
    EXPECT_EQ(b.size() % 2, 0U);
    for (std::size_t f = 0; f + 1 < b.size(); f += 2) {
      const std::int32_t at = b[f] + (std::int32_t{b[f + 1]} << 15);
      // Frames of one block follow one another; later blocks hold later frames.
      if (f > 0) {
        EXPECT_EQ(at, last + 1);
      } else {
        EXPECT_GT(at, last);
      }
      last = at;
    }
  };
  const auto deadline = Clock::now() + kPipeDeadline;
  for (std::size_t at = 0; at < bytes.size() && Clock::now() < deadline;) {
    const ssize_t n = ::write(writer_, bytes.data() + at, bytes.size() - at);
    if (n > 0) at += static_cast<std::size_t>(n);
    while (std::optional<Block> block = samples_->tryTake()) look(*block);
    if (n <= 0) std::this_thread::sleep_for(100us);
  }
  // The newest frame comes, whatever was left out on the way.
  while (last < kFrames - 1) {
    std::optional<Block> block = takeWithin(*samples_);
    if (!block) break;
    look(*block);
  }
  EXPECT_EQ(last, kFrames - 1);
  EXPECT_GT(blocks, 1U);
  ::close(writer_);
  EXPECT_TRUE(stream_->Halt().has_value());
}

TEST_F(ReaderTest, AFileAboveTheTopRateIsReadAtTheTopRateWithOneWarning) {
  const std::int64_t top = Pace::kTopRate.microHertz() / Frequency::kMicroHertzPerHertz;
  // A quarter of a second at the top rate, a quarter of a millisecond at the configured one.
  const auto frames = static_cast<std::size_t>(top / 4);
  const std::string path = dir_.file("fast.pcm", Bytes(frames * 2, 0));
  const Clock::time_point start = Clock::now();
  auto stream = Open(path, Format{2}, 1, Frequency::hertz(1'000'000'000));
  ASSERT_TRUE(stream.has_value()) << stream.error().message();
  EXPECT_EQ(joined(takeAll((*stream)->Samples())).size(), frames);
  // Frames never fall due sooner than the top rate brings them, so this bounds the time from
  // below whatever the machine.
  EXPECT_GE(Clock::now() - start, 250ms);
  (*stream)->Samples();
  EXPECT_TRUE((*stream)->Halt().has_value());
  EXPECT_EQ(log_.lines("level=warning"),
            std::vector<std::string>{
                R"(level=warning msg="audio rate above any sound card's; the file is read at )"
                R"(the top rate" rate=1GHz top=768kHz type=file)"});

  // At the top rate itself, nothing to say.
  log_.forget();
  auto atTop = Open(dir_.file("top.pcm", Bytes(64, 0)), Format{2}, 1, Pace::kTopRate);
  ASSERT_TRUE(atTop.has_value()) << atTop.error().message();
  EXPECT_EQ(joined(takeAll((*atTop)->Samples())).size(), 32U);
  EXPECT_TRUE((*atTop)->Halt().has_value());
  EXPECT_TRUE(log_.lines("level=warning").empty());
}

}  // namespace
}  // namespace ostrel::audio
