// Golden pictures for the screens' tests: a bitmap compared with a PBM file in testdata/ beside
// the tests, lit pixels white and dark ones black as on the panel. With OSTREL_UPDATE_GOLDEN=1
// in the environment the files are written instead (tools/update-goldens), so that a change of
// look is made on purpose and reviewed as pictures. Test use only; single-threaded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ostrel/pixel/pixel.h"

namespace ostrel::visual::testing {

// The picture as text, '#' a lit pixel and '.' a dark one, a line per row.
inline std::string art(const pixel::VerticalLSB& b) {
  std::string out;
  for (int y = b.Rect.Min.Y; y < b.Rect.Max.Y; ++y) {
    for (int x = b.Rect.Min.X; x < b.Rect.Max.X; ++x) out += b.BitAt(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

// A binary PBM (P4) of the picture: 1 bits are black, so lit pixels are written as 0.
inline std::string toPBM(const pixel::VerticalLSB& b) {
  const int w = b.Rect.Dx();
  std::string out = "P4\n" + std::to_string(w) + " " + std::to_string(b.Rect.Dy()) + "\n";
  for (int y = b.Rect.Min.Y; y < b.Rect.Max.Y; ++y) {
    for (int x0 = 0; x0 < w; x0 += 8) {
      std::uint8_t byte = 0;
      for (int i = 0; i < 8; ++i) {
        const int x = b.Rect.Min.X + x0 + i;
        const bool black = x0 + i >= w || !b.BitAt(x, y);
        if (black) byte = static_cast<std::uint8_t>(byte | (0x80 >> i));
      }
      out += static_cast<char>(byte);
    }
  }
  return out;
}

// The picture of a P4 file, or nothing when the text is not one.
inline std::optional<pixel::VerticalLSB> fromPBM(const std::string& text) {
  std::istringstream in(text);
  std::string magic;
  int w = 0;
  int h = 0;
  if (!(in >> magic >> w >> h) || magic != "P4" || w <= 0 || h <= 0) return std::nullopt;
  in.get();  // the single white-space character before the bits
  const std::string bits((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int rowBytes = (w + 7) / 8;
  if (bits.size() != static_cast<std::size_t>(rowBytes * h)) return std::nullopt;
  pixel::VerticalLSB b = pixel::NewVerticalLSB({{0, 0}, {w, h}});
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto byte =
          static_cast<std::uint8_t>(bits[static_cast<std::size_t>(y * rowBytes + x / 8)]);
      b.SetBit(x, y, ((byte >> (7 - x % 8)) & 1) == 0);
    }
  }
  return b;
}

// In the folder CTest names, or else beside this file, so that the test also finds its pictures
// when run by hand.
inline std::filesystem::path goldenPath(const std::string& name) {
  const char* dir = std::getenv("OSTREL_TEST_DATA");
  const std::filesystem::path folder =
      dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(__FILE__).parent_path();
  return folder / "testdata" / (name + ".pbm");
}

// Compares the picture with testdata/<name>.pbm, or writes that file when asked to.
inline void expectGolden(const pixel::VerticalLSB& picture, const std::string& name) {
  const std::filesystem::path path = goldenPath(name);
  const char* update = std::getenv("OSTREL_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << toPBM(picture);
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path << " is missing; tools/update-goldens makes it. The picture:\n"
                  << art(picture);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<pixel::VerticalLSB> golden = fromPBM(text);
  ASSERT_TRUE(golden) << path << " is not a binary PBM";
  EXPECT_EQ(art(picture), art(*golden)) << name << ": the picture differs from " << path;
}

}  // namespace ostrel::visual::testing
