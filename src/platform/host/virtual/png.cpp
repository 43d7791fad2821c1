#include "platform/host/virtual/png.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "platform/io/unique_fd.h"
#include "platform/text/errno_text.h"

namespace platform::host::virt {
namespace {

constexpr std::size_t kMaxStoredBlock = 65535;  // LEN of a stored deflate block is 16 bits

const std::array<std::uint32_t, 256>& crcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

void putBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void putChunk(std::vector<std::uint8_t>& out, std::string_view type,
              std::span<const std::uint8_t> body) {
  putBigEndian32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), body.begin(), body.end());
  // The CRC covers the chunk type and the body, not the length.
  putBigEndian32(out, crc32(std::span(out).subspan(typeAt)));
}

// A zlib stream holding `raw` in stored deflate blocks.
std::vector<std::uint8_t> storedZlib(std::span<const std::uint8_t> raw) {
  std::vector<std::uint8_t> z;
  z.reserve(raw.size() + raw.size() / kMaxStoredBlock * 5 + 16);
  z.push_back(0x78);  // deflate, 32 KiB window
  z.push_back(0x01);  // no dictionary, fastest level; 0x7801 is a multiple of 31
  std::size_t at = 0;
  do {
    const std::size_t len = std::min(kMaxStoredBlock, raw.size() - at);
    const bool last = at + len == raw.size();
    z.push_back(last ? 0x01 : 0x00);  // BFINAL, BTYPE 00 (stored); the rest of the byte pads
    z.push_back(static_cast<std::uint8_t>(len));
    z.push_back(static_cast<std::uint8_t>(len >> 8));
    z.push_back(static_cast<std::uint8_t>(~len));
    z.push_back(static_cast<std::uint8_t>(~len >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + len));
    at += len;
  } while (at < raw.size());
  putBigEndian32(z, adler32(raw));
  return z;
}

Status writeAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(text::errnoText(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  const auto& table = crcTable();
  std::uint32_t c = 0xFFFFFFFFU;
  for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xFFU] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kBase = 65521;
  // 5552 bytes is the longest run whose sums cannot overflow 32 bits before reducing.
  constexpr std::size_t kRun = 5552;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  while (!bytes.empty()) {
    const std::size_t n = std::min(kRun, bytes.size());
    for (std::uint8_t byte : bytes.first(n)) {
      a += byte;
      b += a;
    }
    a %= kBase;
    b %= kBase;
    bytes = bytes.subspan(n);
  }
  return (b << 16) | a;
}

std::vector<std::uint8_t> encodeGreyscalePNG(int width, int height,
                                             std::span<const std::uint8_t> pixels,
                                             std::string_view description) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);

  // Each row starts with its filter type; 0 leaves the bytes as they are.
  std::vector<std::uint8_t> raw;
  raw.reserve((w + 1) * h);
  for (std::size_t y = 0; y < h; ++y) {
    raw.push_back(0);
    const auto row = pixels.subspan(y * w, w);
    raw.insert(raw.end(), row.begin(), row.end());
  }

  std::vector<std::uint8_t> header;
  putBigEndian32(header, static_cast<std::uint32_t>(width));
  putBigEndian32(header, static_cast<std::uint32_t>(height));
  header.push_back(8);  // bit depth
  header.push_back(0);  // colour type 0: greyscale
  header.push_back(0);  // compression method: deflate
  header.push_back(0);  // filter method: adaptive, per row
  header.push_back(0);  // no interlace

  static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                             '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> png(kSignature.begin(), kSignature.end());
  putChunk(png, "IHDR", header);
  if (!description.empty()) {
    // tEXt: the keyword, a zero byte, the text.
    constexpr std::string_view kKeyword = "Description";
    std::vector<std::uint8_t> text(kKeyword.begin(), kKeyword.end());
    text.push_back(0);
    text.insert(text.end(), description.begin(), description.end());
    putChunk(png, "tEXt", text);
  }
  putChunk(png, "IDAT", storedZlib(raw));
  putChunk(png, "IEND", {});
  return png;
}

Status writeGreyscalePNG(const std::string& path, int width, int height,
                         std::span<const std::uint8_t> pixels, std::string_view description) {
  const std::vector<std::uint8_t> png = encodeGreyscalePNG(width, height, pixels, description);
  const std::string temporary = path + ".tmp";
  const auto failed = [&](const std::string& reason) {
    return fail("write " + path + ": " + reason);
  };
  io::UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.valid()) return failed(text::errnoText(errno));
  Status written = writeAll(file.get(), png);
  if (const int err = file.close(); err != 0 && written) written = fail(text::errnoText(err));
  if (!written) {
    ::unlink(temporary.c_str());
    return failed(written.error().message());
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    return failed(text::errnoText(err));
  }
  return {};
}

}  // namespace platform::host::virt
