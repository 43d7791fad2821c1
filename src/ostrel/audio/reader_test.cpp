#include "ostrel/audio/reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "ostrel/audio/registry.h"
#include "ostrel/audio/temp_dir_for_test.h"

namespace ostrel::audio {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::text::Frequency;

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

  // The named pipe at `fifo` opened as 16-bit mono at 8 kHz, and a writer of it (-1 if none).
  static std::pair<platform::Result<std::unique_ptr<Stream>>, int> openPipe(
      const std::string& fifo) {
    int writer = -1;
    std::thread writing([&] { writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC); });
    auto stream = Open(fifo, Format{2}, 1, Frequency::hertz(8000));
    writing.join();
    return {std::move(stream), writer};
  }

  testing::TempDir dir_;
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

}  // namespace
}  // namespace ostrel::audio
