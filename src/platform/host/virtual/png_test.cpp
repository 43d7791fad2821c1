#include "platform/host/virtual/png.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/virtual/png_reader_for_test.h"

namespace platform::host::virt {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(ChecksumTest, KnownValues) {
  EXPECT_EQ(crc32(bytesOf("")), 0x00000000U);
  EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926U);
  EXPECT_EQ(crc32(bytesOf("IEND")), 0xAE426082U);  // the CRC every PNG ends with
  EXPECT_EQ(adler32(bytesOf("")), 0x00000001U);
  EXPECT_EQ(adler32(bytesOf("Wikipedia")), 0x11E60398U);
  // Long enough to need the sums reduced on the way.
  std::vector<std::uint8_t> ff(100000, 0xFF);
  EXPECT_EQ(adler32(ff), 0x149A302CU);
}

std::vector<std::uint8_t> gradient(int width, int height) {
  std::vector<std::uint8_t> px;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) px.push_back(static_cast<std::uint8_t>(x * 3 + y * 5));
  }
  return px;
}

TEST(PngTest, SmallPictureDecodesToTheSamePixels) {
  const auto px = gradient(3, 2);
  const auto d = testing_png::decode(encodeGreyscalePNG(3, 2, px));
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.width, 3);
  EXPECT_EQ(d.height, 2);
  EXPECT_EQ(d.pixels, px);
  EXPECT_EQ(d.storedBlocks, 1);
}

TEST(PngTest, DataLongerThanOneStoredBlockSpansSeveral) {
  // 300 rows of 301 bytes (filter byte included) need two stored blocks of at most 65535.
  const auto px = gradient(300, 300);
  const auto d = testing_png::decode(encodeGreyscalePNG(300, 300, px));
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.storedBlocks, 2);
  EXPECT_EQ(d.pixels, px);
}

TEST(PngTest, WriteReplacesTheFileWhole) {
  const std::string dir = ::testing::TempDir() + "png_test_write";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/p.png";

  ASSERT_TRUE(writeGreyscalePNG(path, 4, 4, gradient(4, 4)));
  struct stat first {};
  ASSERT_EQ(::stat(path.c_str(), &first), 0);
  ASSERT_TRUE(writeGreyscalePNG(path, 2, 1, gradient(2, 1)));
  struct stat second {};
  ASSERT_EQ(::stat(path.c_str(), &second), 0);
  // A new file took the name: a reader holding the old one never sees it change under it.
  EXPECT_NE(first.st_ino, second.st_ino);

  const auto d = testing_png::decodeFile(path);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.width, 2);
  EXPECT_EQ(d.height, 1);
  // Nothing but the picture is left in the directory.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1);
  std::filesystem::remove_all(dir);
}

TEST(PngTest, WriteIntoAMissingDirectoryFailsNamingThePath) {
  const std::string path = ::testing::TempDir() + "png_test_missing/dir/p.png";
  const Status done = writeGreyscalePNG(path, 1, 1, std::vector<std::uint8_t>{0});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "write " + path + ": no such file or directory");
}

}  // namespace
}  // namespace platform::host::virt
