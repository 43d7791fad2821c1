#include "ostrel/hardware/display/page_panel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "platform/raster/raster.h"

namespace ostrel::hardware::display {
namespace {

// Commands every chip of the family knows by the same bytes.
constexpr std::uint8_t kContrast = 0x81;
constexpr std::uint8_t kInverseDisplay = 0xA7;
constexpr std::uint8_t kDisplayOff = 0xAE;
constexpr std::uint8_t kDisplayOn = 0xAF;

std::size_t index(int page, int width, int column) {
  return static_cast<std::size_t>(page) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(column);
}

}  // namespace

platform::Result<std::unique_ptr<PagePanel>> OpenPagePanel(std::unique_ptr<Conn> conn,
                                                           std::unique_ptr<PanelChip> chip,
                                                           const Options& options) {
  std::unique_ptr<PagePanel> panel(new PagePanel(std::move(conn), std::move(chip), options));
  const platform::Status sent = panel->sendCommand(panel->chip_->StartUp());
  if (!sent) return platform::fail(sent.error());
  return panel;
}

PagePanel::PagePanel(std::unique_ptr<Conn> conn, std::unique_ptr<PanelChip> chip,
                     const Options& options)
    : conn_(std::move(conn)),
      chip_(std::move(chip)),
      rect_{{0, 0}, {options.W, options.H}},
      held_(index(options.H / 8, options.W, 0)),
      inverted_(static_cast<std::size_t>(options.W)) {}

Color PagePanel::At(int x, int y) const {
  return next_ ? next_->At(x, y) : pixel::Monochrome{0}.RGBA();
}

const platform::raster::ColorModel& PagePanel::ColorModel() const {
  return pixel::monochromeModel();
}

platform::Status PagePanel::Draw(Rectangle r, const platform::raster::Image& src, Point sp) {
  const auto* bitmap = dynamic_cast<const pixel::VerticalLSB*>(&src);
  if (bitmap != nullptr && r.Eq(rect_) && bitmap->Rect.Eq(rect_) && sp == Point{0, 0} &&
      bitmap->Pix.size() == held_.size()) {
    return drawWindow(bitmap->Pix);
  }
  pixel::VerticalLSB& picture = shadow();
  // A bitmap of another size or place goes into the shadow a byte at a time, any other
  // picture a pixel at a time; both replace what r covers.
  if (bitmap != nullptr) {
    pixel::Draw(picture, r, *bitmap, sp);
  } else {
    platform::raster::Draw(picture, r, src, sp);
  }
  return drawWindow(picture.Pix);
}

platform::Status PagePanel::DrawChanges(const pixel::VerticalLSB& frame) {
  if (whole_ || owed_ || !frame.Rect.Eq(rect_) || frame.Pix.size() != held_.size()) {
    return Draw(frame.Rect, frame, {0, 0});
  }
  const auto stride = static_cast<std::size_t>(rect_.Max.X);
  const std::span<const std::uint8_t> now(frame.Pix);
  const auto changed = [&](int page) {
    const std::size_t at = index(page, rect_.Max.X, 0);
    return !std::equal(now.begin() + static_cast<std::ptrdiff_t>(at),
                       now.begin() + static_cast<std::ptrdiff_t>(at + stride),
                       held_.begin() + static_cast<std::ptrdiff_t>(at));
  };
  for (int page = 0; page < pages();) {
    if (!changed(page)) {
      ++page;
      continue;
    }
    int end = page + 1;
    while (end < pages() && changed(end)) ++end;
    const std::size_t from = index(page, rect_.Max.X, 0);
    const std::size_t count = index(end - page, rect_.Max.X, 0);
    const std::span<std::uint8_t> held = std::span(held_).subspan(from, count);
    // Every page of the run changed: only its columns are still to be found.
    const FrameWindow run = changedWindow(now.subspan(from, count), held, rect_.Max.X)
                                .value_or(FrameWindow{0, end - page, 0, rect_.Max.X});
    std::copy_n(now.begin() + static_cast<std::ptrdiff_t>(from), count, held.begin());
    if (platform::Status sent = sendWindow({page, end, run.startCol, run.endCol}); !sent) {
      return sent;
    }
    page = end;
  }
  return {};
}

platform::Status PagePanel::Fill(Color) {
  const std::array<std::uint8_t, 1> inverse{kInverseDisplay};
  platform::Status sent = sendCommand(inverse);
  if (sent && !inverse_) {
    inverse_ = true;
    // What the panel holds was sent for the other polarity.
    whole_ = true;
  }
  return sent;
}

platform::Status PagePanel::Halt() {
  halted_ = false;
  const std::array<std::uint8_t, 1> off{kDisplayOff};
  platform::Status sent = sendCommand(off);
  if (sent) halted_ = true;
  return sent;
}

platform::Status PagePanel::SwitchOn() {
  // Whatever the panel was counted as, it is told to switch on, in the first transfer of the
  // picture.
  halted_ = true;
  whole_ = false;
  return sendWindow(wholeScreen());
}

platform::Status PagePanel::SetContrast(std::uint8_t level) {
  const std::array<std::uint8_t, 2> contrast{kContrast, level};
  return conn_->Tx(contrast, true);
}

platform::Status PagePanel::Refresh() {
  return sendWindow(wholeScreen());
}

void PagePanel::Set(int x, int y, Color c) {
  shadow().Set(x, y, c);
}

pixel::VerticalLSB& PagePanel::shadow() {
  if (!next_) next_ = pixel::NewVerticalLSB(rect_);
  return *next_;
}

platform::Status PagePanel::sendCommand(std::span<const std::uint8_t> bytes) {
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

platform::Status PagePanel::sendData(std::span<const std::uint8_t> bytes) {
  if (halted_) {
    const std::array<std::uint8_t, 1> on{kDisplayOn};
    const platform::Status woken = conn_->Tx(on, true);
    if (!woken) return woken;
    halted_ = false;
  }
  if (!inverse_) return conn_->Tx(bytes, false);
  const std::span<std::uint8_t> out = std::span(inverted_).first(bytes.size());
  std::transform(bytes.begin(), bytes.end(), out.begin(),
                 [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); });
  return conn_->Tx(out, false);
}

platform::Status PagePanel::drawWindow(std::span<const std::uint8_t> frame) {
  std::optional<FrameWindow> window;
  if (whole_) {
    whole_ = false;
    window = wholeScreen();
  } else {
    window = changedWindow(frame, held_, rect_.Max.X);
    if (owed_) {
      window = !window ? *owed_
                       : FrameWindow{std::min(window->startPage, owed_->startPage),
                                     std::max(window->endPage, owed_->endPage),
                                     std::min(window->startCol, owed_->startCol),
                                     std::max(window->endCol, owed_->endCol)};
    }
  }
  if (!window) return {};
  std::copy(frame.begin(), frame.end(), held_.begin());
  return sendWindow(*window);
}

platform::Status PagePanel::sendWindow(const FrameWindow& window) {
  const auto count = static_cast<std::size_t>(window.endCol - window.startCol);
  for (int p = window.startPage; p < window.endPage; ++p) {
    // A page whose transfer failed may have reached the panel in part or not at all: it and
    // the pages after it stay owed. Every window sent holds what was owed before.
    const auto owe = [&](platform::Status failed) {
      owed_ = FrameWindow{p, window.endPage, window.startCol, window.endCol};
      return failed;
    };
    if (platform::Status sent = sendCommand(chip_->Address(p, window.startCol)); !sent) {
      return owe(std::move(sent));
    }
    const std::size_t from = index(p, rect_.Max.X, window.startCol);
    if (platform::Status sent = sendData(std::span(held_).subspan(from, count)); !sent) {
      return owe(std::move(sent));
    }
  }
  owed_.reset();
  return {};
}

}  // namespace ostrel::hardware::display
