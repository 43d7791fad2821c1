#include "ostrel/hardware/display/ssd1306/display.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "ostrel/hardware/display/ssd1306/init_cmd.h"
#include "platform/raster/raster.h"

namespace ostrel::hardware::display::ssd1306 {
namespace {

constexpr std::uint8_t kDisplayOff = 0xAE;
constexpr std::uint8_t kDisplayOn = 0xAF;
constexpr std::uint8_t kInverseDisplay = 0xA7;

constexpr int kMaxWidth = 128;
constexpr int kMaxHeight = 64;

bool validSide(int v, int max) {
  return v >= 8 && v <= max && v % 8 == 0;
}

}  // namespace

platform::Result<std::unique_ptr<Display>> newDisplay(std::unique_ptr<Conn> conn,
                                                      const Options& options) {
  if (!validSide(options.W, kMaxWidth)) {
    return platform::fail("invalid width " + std::to_string(options.W));
  }
  if (!validSide(options.H, kMaxHeight)) {
    return platform::fail("invalid height " + std::to_string(options.H));
  }
  std::unique_ptr<Display> d(new Display(std::move(conn), options));
  const platform::Status sent = d->sendCommand(getInitCmd(options));
  if (!sent) return platform::fail(sent.error());
  return d;
}

Display::Display(std::unique_ptr<Conn> conn, const Options& options)
    : conn_(std::move(conn)),
      rect_{{0, 0}, {options.W, options.H}},
      buffer_(static_cast<std::size_t>(options.W) * static_cast<std::size_t>(options.H / 8)),
      last_{0, options.H / 8, 0, options.W} {}

Color Display::At(int x, int y) const {
  return next_ ? next_->At(x, y) : pixel::Monochrome{0}.RGBA();
}

const platform::raster::ColorModel& Display::ColorModel() const {
  return pixel::monochromeModel();
}

platform::Status Display::Draw(Rectangle r, const platform::raster::Image& src, Point sp) {
  const auto* bitmap = dynamic_cast<const pixel::VerticalLSB*>(&src);
  if (bitmap != nullptr && r.Eq(rect_) && bitmap->Rect.Eq(rect_) && sp == Point{0, 0} &&
      bitmap->Pix.size() == buffer_.size()) {
    return drawInternal(bitmap->Pix);
  }
  pixel::VerticalLSB& picture = shadow();
  // A bitmap of another size or place goes into the shadow a byte at a time, any other
  // picture a pixel at a time; both replace what r covers.
  if (bitmap != nullptr) {
    pixel::Draw(picture, r, *bitmap, sp);
  } else {
    platform::raster::Draw(picture, r, src, sp);
  }
  return drawInternal(picture.Pix);
}

platform::Status Display::Fill(Color) {
  const std::array<std::uint8_t, 1> inverse{kInverseDisplay};
  return sendCommand(inverse);
}

platform::Status Display::Halt() {
  halted_ = false;
  const std::array<std::uint8_t, 1> off{kDisplayOff};
  platform::Status sent = sendCommand(off);
  if (sent) halted_ = true;
  return sent;
}

platform::Status Display::Refresh() {
  last_ = {0, rect_.Max.Y / 8, 0, rect_.Max.X};
  return sendWindow(last_);
}

void Display::Set(int x, int y, Color c) {
  shadow().Set(x, y, c);
}

pixel::VerticalLSB& Display::shadow() {
  if (!next_) next_ = pixel::NewVerticalLSB(rect_);
  return *next_;
}

platform::Status Display::sendCommand(std::span<const std::uint8_t> bytes) {
  if (!halted_) return conn_->Tx(bytes, true);
  // Waking the panel rides in the same transfer as the command that needs it; a panel that
  // missed it is still off, and the next transfer wakes it again.
  std::vector<std::uint8_t> woken;
  woken.reserve(bytes.size() + 1);
  woken.push_back(kDisplayOn);
  woken.insert(woken.end(), bytes.begin(), bytes.end());
  platform::Status sent = conn_->Tx(woken, true);
  if (sent) halted_ = false;
  return sent;
}

platform::Status Display::sendData(std::span<const std::uint8_t> bytes) {
  if (halted_) {
    const std::array<std::uint8_t, 1> on{kDisplayOn};
    const platform::Status woken = conn_->Tx(on, true);
    if (!woken) return woken;
    halted_ = false;
  }
  return conn_->Tx(bytes, false);
}

std::optional<FrameWindow> Display::calculateSubset(std::span<const std::uint8_t> frame) {
  if (scrolled_) {
    scrolled_ = false;
    return FrameWindow{0, rect_.Max.Y / 8, 0, rect_.Max.X};
  }
  const std::optional<FrameWindow> changed = changedWindow(frame, buffer_, rect_.Max.X);
  if (!unsent_) return changed;
  if (!changed) return unsent_;
  return FrameWindow{std::min(changed->startPage, unsent_->startPage),
                     std::max(changed->endPage, unsent_->endPage),
                     std::min(changed->startCol, unsent_->startCol),
                     std::max(changed->endCol, unsent_->endCol)};
}

platform::Status Display::drawInternal(std::span<const std::uint8_t> frame) {
  const std::optional<FrameWindow> window = calculateSubset(frame);
  if (!window) return {};
  std::copy(frame.begin(), frame.end(), buffer_.begin());
  last_ = *window;
  return sendWindow(*window);
}

platform::Status Display::sendWindow(const FrameWindow& window) {
  const int width = rect_.Max.X;
  const auto count = static_cast<std::size_t>(window.endCol - window.startCol);
  for (int p = window.startPage; p < window.endPage; ++p) {
    // A page whose transfer failed may have reached the panel in part or not at all: it and
    // the pages after it stay owed.
    const auto owe = [&](platform::Status failed) {
      unsent_ = FrameWindow{p, window.endPage, window.startCol, window.endCol};
      return failed;
    };
    const std::array<std::uint8_t, 3> position{
        static_cast<std::uint8_t>(0xB0 | p),                                // page start
        static_cast<std::uint8_t>(window.startCol & 0x0F),                  // column, low half
        static_cast<std::uint8_t>(0x10 | ((window.startCol >> 4) & 0x0F)),  // column, high half
    };
    if (platform::Status sent = sendCommand(position); !sent) return owe(std::move(sent));
    const std::size_t from = static_cast<std::size_t>(p) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(window.startCol);
    if (platform::Status sent = sendData(std::span(buffer_).subspan(from, count)); !sent) {
      return owe(std::move(sent));
    }
  }
  unsent_.reset();
  return {};
}

}  // namespace ostrel::hardware::display::ssd1306
