// PNG files of 8-bit greyscale pictures, made without a compression library: the image data
// goes into stored (uncompressed) deflate blocks, which every PNG reader accepts.
//
//   auto bytes = encodeGreyscalePNG(128, 64, pixels);      // one byte per pixel, 0 black
//   auto done = writeGreyscalePNG("/tmp/sim/spi-0.0.png", 128, 64, pixels);
//
// Pure functions apart from the file written; thread-safe for different paths.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"

namespace platform::host::virt {

// The bytes of a PNG file for a width × height picture whose pixels are given row by row
// from the top left, one grey level a byte. The caller passes width × height pixels. A
// non-empty `description` (printable ASCII) goes into a text chunk with the keyword
// "Description", which image viewers show among a picture's properties.
std::vector<std::uint8_t> encodeGreyscalePNG(int width, int height,
                                             std::span<const std::uint8_t> pixels,
                                             std::string_view description = {});

// Encodes the picture and replaces the file at `path` as a whole: the bytes go to a temporary
// file beside it, which is then renamed, so a reader sees the old file or the new one and
// never a part. The error reads "write <path>: <reason>".
Status writeGreyscalePNG(const std::string& path, int width, int height,
                         std::span<const std::uint8_t> pixels, std::string_view description = {});

// The CRC-32 of PNG chunks (ISO 3309, polynomial 0xEDB88320, reflected).
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

// The Adler-32 checksum that ends a zlib stream.
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

}  // namespace platform::host::virt
