#include "ostrel/pixel/pixel.h"

#include <cstddef>
#include <cstdint>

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

}  // namespace

VerticalLSB NewVerticalLSB(Rectangle r) {
  VerticalLSB b;
  b.Stride = r.Dx();
  b.Rect = r;
  const int bands = (ceil8(r.Max.Y) - floor8(r.Min.Y)) / 8;
  b.Pix.assign(static_cast<std::size_t>(b.Stride) * static_cast<std::size_t>(bands), 0);
  return b;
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
