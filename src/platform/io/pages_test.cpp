#include "platform/io/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <vector>

namespace platform::io {
namespace {

std::size_t pageSize() {
  return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// How many of the pages under `bytes` the process holds in memory now.
std::size_t resident(std::span<std::uint8_t> bytes) {
  const std::size_t page = pageSize();
  std::vector<unsigned char> held((bytes.size() + page - 1) / page);
  if (::mincore(bytes.data(), bytes.size(), held.data()) != 0) return ~std::size_t{0};
  return static_cast<std::size_t>(
      std::count_if(held.begin(), held.end(), [](unsigned char h) { return (h & 1) != 0; }));
}

bool allZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(Pages, PagesAreTakenWhenWrittenAndGivenBackByRelease) {
  // Residence is looked at before the bytes are read: reading an untouched page maps the
  // kernel's page of zeros there, which mincore counts too.
  constexpr std::size_t kSize = 64 * 1024 + 100;  // not a whole number of pages
  Pages room = Pages::map(kSize);
  ASSERT_TRUE(room.valid());
  const std::span<std::uint8_t> bytes = room.bytes();
  ASSERT_EQ(bytes.size(), kSize);
  EXPECT_EQ(resident(bytes), 0U);

  std::fill(bytes.begin(), bytes.begin() + 5000, std::uint8_t{0x5a});
  bytes.back() = 1;
  // The pages under the first 5000 bytes, and the last (two and one with pages of 4 KiB).
  const std::size_t head = 4999 / pageSize() + 1;
  EXPECT_EQ(resident(bytes), head + ((kSize - 1) / pageSize() >= head ? 1 : 0));
  EXPECT_EQ(bytes[4999], 0x5a);
  EXPECT_EQ(bytes[5000], 0);

  room.release();
  EXPECT_EQ(resident(bytes), 0U);
  EXPECT_TRUE(allZero(bytes));
  // Still the buffer's own: written again, it holds what it is given.
  bytes[kSize / 2] = 7;
  EXPECT_EQ(bytes[kSize / 2], 7);
}

TEST(Pages, OneOwnerAtATime) {
  Pages first = Pages::map(100);
  ASSERT_TRUE(first.valid());
  std::uint8_t* const data = first.bytes().data();
  data[0] = 9;

  Pages second(std::move(first));
  EXPECT_FALSE(first.valid());
  EXPECT_TRUE(first.bytes().empty());
  first.release();  // nothing to give back
  EXPECT_EQ(second.bytes().data(), data);
  EXPECT_EQ(second.bytes()[0], 9);

  Pages third = Pages::map(10);
  third = std::move(second);  // unmaps what it held
  EXPECT_EQ(third.bytes().data(), data);
  EXPECT_EQ(third.bytes().size(), 100U);
}

TEST(Pages, NoRoomAtAllIsNotValid) {
  errno = 0;
  const Pages none = Pages::map(0);
  EXPECT_FALSE(none.valid());
  EXPECT_EQ(errno, EINVAL);
  EXPECT_TRUE(none.bytes().empty());
}

}  // namespace
}  // namespace platform::io
