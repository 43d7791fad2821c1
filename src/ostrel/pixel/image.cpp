#include "ostrel/pixel/pixel.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostrel::pixel {

namespace {

// Bands of eight rows are aligned to absolute multiples of eight; these round towards minus
// infinity so that negative coordinates land in the right band too.
int floor8(int v) {
  return v & ~7;
}
int ceil8(int v) {
  return floor8(v + 7);
}

std::size_t index(int v) {
  return static_cast<std::size_t>(v);
}

// Where the bits of a column that starts at row `top` land in a bitmap: `keep` holds the bits
// whose rows lie inside the area, `band` is the band of bit 0's row (or the bitmap's first band,
// when bit 0 lies above it), and the bits move up by `up` or down by `down` to line up with that
// band's bit order (moving down drops rows above the bitmap, which `keep` has cleared already).
struct Placement {
  std::uint32_t keep = 0;
  std::size_t band = 0;
  int up = 0;
  int down = 0;
};

// `area` lies inside the bitmap whose first band starts at row `base`; `bitCount` is at most 32.
std::optional<Placement> place(int base, int top, int bitCount, const Rectangle& area) {
  const int first = std::max(area.Min.Y - top, 0);
  const int end = std::min(area.Max.Y - top, bitCount);
  if (first >= end) return std::nullopt;
  Placement p;
  p.keep = static_cast<std::uint32_t>(((std::uint64_t{1} << end) - 1) &
                                      ~((std::uint64_t{1} << first) - 1));
  if (top >= base) {
    p.band = index((top - base) / 8);
    p.up = (top - base) % 8;
  } else {
    p.down = base - top;  // below 32: the area starts at or below base, and first < end
  }
  return p;
}

// The bits of the rows of `area` in the band that starts at row `band`.
std::uint8_t bandMask(int band, const Rectangle& area) {
  const int from = std::max(band, area.Min.Y) - band;
  const int to = std::min(band + 8, area.Max.Y) - band;
  return static_cast<std::uint8_t>(((1U << to) - 1) & ~((1U << from) - 1));
}

// ORs the kept bits into the column whose byte in the placement's band is `at`. The kept rows
// lie inside the bitmap, so every band they reach is in Pix.
void lightPlaced(std::uint8_t* at, std::size_t stride, const Placement& p, std::uint32_t bits) {
  for (std::uint64_t rows = (std::uint64_t{bits & p.keep} << p.up) >> p.down; rows != 0;
       rows >>= 8, at += stride) {
    *at = static_cast<std::uint8_t>(*at | (rows & 0xFF));
  }
}

}  // namespace

VerticalLSB NewVerticalLSB(Rectangle r) {
  VerticalLSB b;
  b.Stride = r.Dx();
  b.Rect = r;
  const int bands = (ceil8(r.Max.Y) - floor8(r.Min.Y)) / 8;
  b.Pix.assign(static_cast<std::size_t>(b.Stride) * static_cast<std::size_t>(bands), 0);
  return b;
}

Rectangle InkBounds(const VerticalLSB& b) {
  if (b.Rect.Empty()) return {};
  const int base = floor8(b.Rect.Min.Y);
  Rectangle ink{{b.Rect.Max.X, b.Rect.Max.Y}, {b.Rect.Min.X, b.Rect.Min.Y}};
  for (int band = base; band < b.Rect.Max.Y; band += 8) {
    // Only the band's rows that lie inside the bitmap count.
    const int first = std::max(band, b.Rect.Min.Y) - band;
    const int end = std::min(band + 8, b.Rect.Max.Y) - band;
    const auto rows = static_cast<std::uint8_t>((0xFFu << first) & (0xFFu >> (8 - end)));
    const std::uint8_t* bytes = b.Pix.data() + index((band - base) / 8 * b.Stride);
    unsigned lit = 0;
    for (int x = b.Rect.Min.X; x < b.Rect.Max.X; ++x) {
      const unsigned byte = bytes[index(x - b.Rect.Min.X)] & rows;
      if (byte == 0) continue;
      lit |= byte;
      ink.Min.X = std::min(ink.Min.X, x);
      ink.Max.X = std::max(ink.Max.X, x + 1);
    }
    if (lit == 0) continue;
    ink.Min.Y = std::min(ink.Min.Y, band + std::countr_zero(lit));
    ink.Max.Y = std::max(ink.Max.Y, band + static_cast<int>(std::bit_width(lit)));
  }
  return ink.Empty() ? Rectangle{} : ink;
}

Point KeepInside(Point by, const Rectangle& ink, const Rectangle& glass) {
  if (ink.Empty()) return {0, 0};
  // Each way, no further than the room between the ink and the glass's edge on that side.
  const auto hold = [](int want, int roomBefore, int roomAfter) {
    return std::clamp(want, -std::max(roomBefore, 0), std::max(roomAfter, 0));
  };
  return {hold(by.X, ink.Min.X - glass.Min.X, glass.Max.X - ink.Max.X),
          hold(by.Y, ink.Min.Y - glass.Min.Y, glass.Max.Y - ink.Max.Y)};
}

int VerticalLSB::PixOffset(int x, int y) const {
  return (x - Rect.Min.X) + (y - floor8(Rect.Min.Y)) / 8 * Stride;
}

bool VerticalLSB::BitAt(int x, int y) const {
  if (!Rect.Contains({x, y})) return false;
  return (Pix[static_cast<std::size_t>(PixOffset(x, y))] >> (y & 7)) & 1;
}

void VerticalLSB::SetBit(int x, int y, bool on) {
  if (!Rect.Contains({x, y})) return;
  std::uint8_t& byte = Pix[static_cast<std::size_t>(PixOffset(x, y))];
  const auto mask = static_cast<std::uint8_t>(1u << (y & 7));
  byte = on ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

Color VerticalLSB::At(int x, int y) const {
  return Monochrome{static_cast<std::uint8_t>(BitAt(x, y))};
}

void VerticalLSB::Set(int x, int y, Color c) {
  SetBit(x, y, ToGrayBits(c, 1) != 0);
}

void VerticalLSB::LightColumn(int x, int top, std::uint32_t bits, const Rectangle& clip) {
  const Rectangle area = Rect.Intersect(clip);
  if (x < area.Min.X || x >= area.Max.X || bits == 0) return;
  if (const std::optional<Placement> p = place(floor8(Rect.Min.Y), top, 32, area)) {
    const std::size_t stride = index(Stride);
    lightPlaced(Pix.data() + p->band * stride + index(x - Rect.Min.X), stride, *p, bits);
  }
}

void VerticalLSB::LightColumns(int left, int top, std::span<const std::uint16_t> columns,
                               const Rectangle& clip) {
  const Rectangle area = Rect.Intersect(clip);
  const int from = std::max(area.Min.X - left, 0);
  const int to = std::min(area.Max.X - left, static_cast<int>(columns.size()));
  if (from >= to) return;
  const std::optional<Placement> p = place(floor8(Rect.Min.Y), top, 16, area);
  if (!p) return;
  const std::size_t stride = index(Stride);
  std::uint8_t* at = Pix.data() + p->band * stride + index(left + from - Rect.Min.X);
  for (int i = from; i < to; ++i, ++at) lightPlaced(at, stride, *p, columns[index(i)]);
}

void VerticalLSB::LightRect(const Rectangle& r) {
  const Rectangle area = Rect.Intersect(r);
  if (area.Empty()) return;
  const std::size_t width = index(area.Dx());
  const std::size_t stride = index(Stride);
  // The bands from the one of the first row to the one of the last: every band between them is
  // lit whole.
  const int top = floor8(area.Min.Y);
  const int bottom = floor8(area.Max.Y - 1);
  const auto topMask = static_cast<std::uint8_t>(0xFFU << (area.Min.Y - top));
  const auto bottomMask = static_cast<std::uint8_t>(0xFFU >> (bottom + 8 - area.Max.Y));
  std::uint8_t* at =
      Pix.data() + index((top - floor8(Rect.Min.Y)) / 8) * stride + index(area.Min.X - Rect.Min.X);
  for (int band = top; band <= bottom; band += 8, at += stride) {
    std::uint8_t mask = 0xFF;
    if (band == top) mask &= topMask;
    if (band == bottom) mask &= bottomMask;
    for (std::size_t i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(at[i] | mask);
  }
}

void Draw(VerticalLSB& dst, Rectangle r, const VerticalLSB& src, Point sp) {
  const Point shift = r.Min.Sub(sp);  // from source coordinates to destination coordinates
  const Rectangle clipped = r.Intersect(dst.Rect).Intersect(src.Rect.Add(shift));
  if (clipped.Empty()) return;
  const std::size_t width = index(clipped.Dx());
  const int dstBase = floor8(dst.Rect.Min.Y);
  const int srcBase = floor8(src.Rect.Min.Y);
  const int srcEnd = ceil8(src.Rect.Max.Y);
  const std::size_t dstColumn = index(clipped.Min.X - dst.Rect.Min.X);
  const std::size_t srcColumn = index(clipped.Min.X - shift.X - src.Rect.Min.X);
  // The source bytes of the band that starts at row `band`, from the first copied column on;
  // null for a band the source does not hold, whose rows are never copied.
  const auto srcBand = [&](int band) -> const std::uint8_t* {
    if (band < srcBase || band >= srcEnd) return nullptr;
    return src.Pix.data() + index((band - srcBase) / 8) * index(src.Stride) + srcColumn;
  };
  for (int band = floor8(clipped.Min.Y); band < clipped.Max.Y; band += 8) {
    const std::uint8_t mask = bandMask(band, clipped);
    std::uint8_t* out =
        dst.Pix.data() + index((band - dstBase) / 8) * index(dst.Stride) + dstColumn;
    // Bit k of this band is source row band + k − shift.Y: the top of one source byte and, when
    // the rows do not line up, the bottom of the next.
    const int first = band - shift.Y;
    const int offset = first & 7;
    const std::uint8_t* upper = srcBand(floor8(first));
    const std::uint8_t* lower = offset != 0 ? srcBand(floor8(first) + 8) : nullptr;
    if (mask == 0xFF && offset == 0 && upper != nullptr) {
      std::copy_n(upper, width, out);
      continue;
    }
    for (std::size_t i = 0; i < width; ++i) {
      unsigned bits = 0;
      if (upper != nullptr) bits |= unsigned{upper[i]} >> offset;
      if (lower != nullptr) bits |= unsigned{lower[i]} << (8 - offset);
      out[i] = static_cast<std::uint8_t>((out[i] & ~mask) | (bits & mask));
    }
  }
}

// Dark pixels read as transparent, so the picture is opaque only when every pixel is lit.
bool VerticalLSB::Opaque() const {
  for (int y = Rect.Min.Y; y < Rect.Max.Y; ++y) {
    for (int x = Rect.Min.X; x < Rect.Max.X; ++x) {
      if (!BitAt(x, y)) return false;
    }
  }
  return true;
}

}  // namespace ostrel::pixel
