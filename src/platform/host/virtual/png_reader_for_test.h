// A reader of the PNG files this folder writes, for tests: it checks the signature, the
// chunk CRCs, the IHDR fields of 8-bit greyscale, the zlib header and Adler-32, and inflates
// stored deflate blocks (the only kind the encoder makes). Not thread-safe; test use only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/virtual/png.h"

namespace platform::host::virt::testing_png {

struct Decoded {
  std::string error;  // empty when the file is a valid greyscale PNG
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row by row, filter bytes removed
  int storedBlocks = 0;
  std::string description;  // the text of a tEXt chunk with the keyword "Description"
};

inline std::uint32_t bigEndian32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

inline Decoded decode(std::span<const std::uint8_t> png) {
  Decoded d;
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || !std::equal(png.begin(), png.begin() + 8, kSignature)) {
    d.error = "bad signature";
    return d;
  }
  std::vector<std::uint8_t> idat;
  std::vector<std::string> order;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t len = bigEndian32(png, at);
    if (at + 12 + len > png.size()) {
      d.error = "chunk runs past the end";
      return d;
    }
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const auto typeAndBody = png.subspan(at + 4, 4 + len);
    if (crc32(typeAndBody) != bigEndian32(png, at + 8 + len)) {
      d.error = "bad CRC in " + type;
      return d;
    }
    const auto body = png.subspan(at + 8, len);
    order.push_back(type);
    if (type == "IHDR") {
      if (len != 13) {
        d.error = "IHDR length";
        return d;
      }
      d.width = static_cast<int>(bigEndian32(body, 0));
      d.height = static_cast<int>(bigEndian32(body, 4));
      if (body[8] != 8 || body[9] != 0 || body[10] != 0 || body[11] != 0 || body[12] != 0) {
        d.error = "not 8-bit greyscale, deflate, no interlace";
        return d;
      }
    } else if (type == "IDAT") {
      idat.insert(idat.end(), body.begin(), body.end());
    } else if (type == "tEXt") {
      const std::string text(body.begin(), body.end());
      constexpr std::string_view kKeyword("Description\0", 12);
      if (text.starts_with(kKeyword)) d.description = text.substr(kKeyword.size());
    }
    at += 12 + len;
  }
  if (at != png.size() || order.empty() || order.front() != "IHDR" || order.back() != "IEND") {
    d.error = "chunks out of order or trailing bytes";
    return d;
  }
  // zlib: CMF/FLG, then deflate blocks, then Adler-32 of the inflated bytes.
  if (idat.size() < 6 || (idat[0] & 0x0F) != 8 || ((idat[0] << 8) | idat[1]) % 31 != 0) {
    d.error = "bad zlib header";
    return d;
  }
  std::vector<std::uint8_t> raw;
  std::size_t z = 2;
  for (bool last = false; !last;) {
    if (z + 5 > idat.size()) {
      d.error = "truncated deflate block";
      return d;
    }
    last = (idat[z] & 1) != 0;
    if ((idat[z] & 0x06) != 0) {
      d.error = "not a stored block";
      return d;
    }
    const unsigned len = idat[z + 1] | (idat[z + 2] << 8);
    const unsigned nlen = idat[z + 3] | (idat[z + 4] << 8);
    if ((len ^ 0xFFFFU) != nlen || z + 5 + len > idat.size()) {
      d.error = "bad stored block length";
      return d;
    }
    raw.insert(raw.end(), idat.begin() + static_cast<std::ptrdiff_t>(z + 5),
               idat.begin() + static_cast<std::ptrdiff_t>(z + 5 + len));
    z += 5 + len;
    ++d.storedBlocks;
  }
  if (z + 4 != idat.size() || adler32(raw) != bigEndian32(idat, z)) {
    d.error = "bad Adler-32 or trailing bytes";
    return d;
  }
  const auto w = static_cast<std::size_t>(d.width);
  if (raw.size() != (w + 1) * static_cast<std::size_t>(d.height)) {
    d.error = "image data has the wrong size";
    return d;
  }
  for (std::size_t row = 0; row < static_cast<std::size_t>(d.height); ++row) {
    if (raw[row * (w + 1)] != 0) {
      d.error = "row filter is not 0";
      return d;
    }
    d.pixels.insert(d.pixels.end(), raw.begin() + static_cast<std::ptrdiff_t>(row * (w + 1) + 1),
                    raw.begin() + static_cast<std::ptrdiff_t>((row + 1) * (w + 1)));
  }
  return d;
}

inline Decoded decodeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Decoded failed;
  if (!in) {
    failed.error = "cannot open " + path;
    return failed;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  return decode(bytes);
}

}  // namespace platform::host::virt::testing_png
