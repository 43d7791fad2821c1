#include "ostrel/visual/track.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "ostrel/visual/marquee.h"
#include "ostrel/visual/paint.h"
#include "platform/font/font.h"
#include "platform/unicode/unicode.h"

namespace ostrel::visual {
namespace {

namespace font = platform::font;
using std::chrono::seconds;

constexpr int kLinePitch = font::kCellHeight;
constexpr int kFirstBaseline = font::kAscent;
// Capitals and digits stand on the row above the baseline and reach nine rows up.
constexpr int kInkAbove = 9;
// Where the times begin, after the play or pause sign and a little room.
constexpr int kTimeLeft = 10;
// Between the title and the artist when one line holds both.
constexpr std::string_view kJoin = " \u2013 ";

// The signs of the bottom row, a column at a time, bit 0 level with the top of the digits.
constexpr std::array<std::uint32_t, 5> kPlaySign = {0x1FF, 0x0FE, 0x07C, 0x038, 0x010};
constexpr std::array<std::uint32_t, 6> kPauseSign = {0x1FF, 0x1FF, 0, 0, 0x1FF, 0x1FF};

// The name of the file a path ends in, without its extension: what stands for a title that
// the track lacks.
std::string_view fileName(std::string_view path) {
  if (const std::size_t slash = path.find_last_of('/'); slash != std::string_view::npos) {
    path.remove_prefix(slash + 1);
  }
  const std::size_t dot = path.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0 && path.size() - dot <= 5)
    path = path.substr(0, dot);
  return path;
}

// The part of a tag the screen works on.
std::string tagText(std::string_view tag) {
  return std::string(platform::unicode::graphemePrefix(tag, TrackScreen::kTagBytes));
}

// The columns of `columns` that `part` of `whole` fills, rounded down (0 <= part <= whole, whole >
// 0). The product of the columns and a time in nanoseconds passes 64 bits from a few years on,
// and there is no wider integer on every target: the product is divided as it is built, a bit
// of `columns` at a time, and the remainder kept below `whole` never overflows either.
int share(int columns, std::int64_t part, std::int64_t whole) {
  if (columns <= 0 || part <= 0 || whole <= 0) return 0;
  const auto p = static_cast<std::uint64_t>(std::min(part, whole));
  const auto w = static_cast<std::uint64_t>(whole);
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;  // below w < 2^63: doubling it or adding p stays below 2^64
  for (int bit = std::numeric_limits<int>::digits - 1; bit >= 0; --bit) {
    quotient <<= 1;
    remainder <<= 1;
    if (remainder >= w) {
      remainder -= w;
      ++quotient;
    }
    if (((columns >> bit) & 1) != 0) {
      remainder += p;
      if (remainder >= w) {
        remainder -= w;
        ++quotient;
      }
    }
  }
  return static_cast<int>(quotient);
}

int textWidth(std::string_view ascii) {
  return ascii.empty() ? 0
                       : static_cast<int>(ascii.size()) * font::kAdvance -
                             (font::kAdvance - font::kCellWidth);
}

}  // namespace

std::string playTime(player::Duration d) {
  const std::int64_t total = std::max<std::int64_t>(0, d.count() / 1'000'000'000);
  const std::int64_t h = total / 3600;
  const std::int64_t m = total / 60 % 60;
  const std::int64_t s = total % 60;
  const auto two = [](std::int64_t n) {
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  };
  if (h > 0) return std::to_string(h) + ":" + two(m) + ":" + two(s);
  return std::to_string(m) + ":" + two(s);
}

TrackScreen::TrackScreen(pixel::Rectangle bounds, WallClock wall)
    : clock_(bounds, std::move(wall)), bounds_(bounds), layout_(layoutFor(bounds)) {}

TrackScreen::Layout TrackScreen::layoutFor(const pixel::Rectangle& bounds) {
  const int h = bounds.Dy();
  const int top = bounds.Min.Y;
  Layout l;
  if (h < 30) {
    // Too low for the bottom row: the title alone, over a thin bar where there is room.
    l.baselines.push_back(top + kFirstBaseline);
    if (h >= kLinePitch + 3) l.bar = pixel::Rectangle{{bounds.Min.X, top + h - 3}, bounds.Max};
    return l;
  }
  const int bottom = top + h - font::kDescent;
  const int barHeight = h >= 40 ? 5 : 4;
  const int barGap = h >= 40 ? 4 : 3;
  const int barTop = bottom - kInkAbove - barGap - barHeight;
  l.bottomBaseline = bottom;
  l.bar = pixel::Rectangle{{bounds.Min.X, barTop}, {bounds.Max.X, barTop + barHeight}};
  const int lines = std::min(3, (barTop - top - 1) / kLinePitch);
  for (int i = 0; i < lines; ++i) l.baselines.push_back(top + kFirstBaseline + i * kLinePitch);
  return l;
}

std::vector<std::string> TrackScreen::textsFor(const player::Track* track) const {
  if (track == nullptr) return {};
  std::string title = tagText(track->Title.empty() ? fileName(track->Path) : track->Title);
  if (layout_.baselines.size() == 1) {
    if (!track->Artist.empty()) title += std::string(kJoin) + tagText(track->Artist);
    return {title};
  }
  std::vector<std::string> texts = {title, tagText(track->Artist), tagText(track->Album)};
  texts.resize(layout_.baselines.size());
  return texts;
}

void TrackScreen::Update(const player::Status& status, Clock::time_point at) {
  reported_ = true;
  const State was = state_;
  state_ = !status.Playing ? State::stopped : status.Paused ? State::paused : State::playing;

  std::vector<std::string> texts = textsFor(status.Track.get());
  if (texts != texts_ || (was == State::stopped && state_ != State::stopped)) {
    // A new track, or the same one played again: its lines start from their beginnings.
    lines_.clear();
    for (const std::string& text : texts) lines_.emplace_back(text);
    texts_ = std::move(texts);
    linesSince_ = at;
    shown_.reset();
  }
  elapsed_ = status.Elapsed;
  elapsedAt_ = at;
  length_ = status.Track ? status.Track->Duration : player::Duration{0};
}

player::Duration TrackScreen::playedAt(Clock::time_point now) {
  player::Duration played = elapsed_;
  if (state_ == State::playing && now > elapsedAt_) played += now - elapsedAt_;
  if (length_ > player::Duration{0}) played = std::min(played, length_);
  player::Duration whole = std::chrono::duration_cast<seconds>(played);
  // A report that puts the time back by less than a second only shows that the estimate ran a
  // little ahead: the second already shown stays rather than flicker back and forth.
  if (state_ == State::playing && shown_ && whole < *shown_ && *shown_ - whole <= seconds(1)) {
    whole = *shown_;
  }
  shown_ = whole;
  return whole;
}

void TrackScreen::ShowVolume(int percent, Clock::time_point at) {
  volume_ = std::clamp(percent, 0, 100);
  volumeUntil_ = at + kVolumeShown;
}

void TrackScreen::Render(pixel::VerticalLSB& frame, Clock::time_point now) {
  if (volume_ && now >= volumeUntil_) volume_.reset();
  if (!reported_ || state_ == State::stopped) {
    clock_.Render(frame, now);
  } else {
    paint::clear(frame);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      drawLine(frame, lines_[i], layout_.baselines[i], now);
    }
    drawBottom(frame, playedAt(now));
  }
  if (volume_) drawVolume(frame, *volume_);
}

void TrackScreen::drawVolume(pixel::VerticalLSB& frame, int percent) const {
  // The row of the sign and the times, or the title's on a panel without it.
  const int baseline = layout_.bottomBaseline.value_or(bounds_.Min.Y + kFirstBaseline);
  const int inkTop = baseline - kInkAbove;
  const int left = bounds_.Min.X;
  const pixel::Rectangle row{{left, std::max(bounds_.Min.Y, inkTop - 2)},
                             {bounds_.Max.X, std::min(bounds_.Max.Y, baseline + font::kDescent)}};
  // Whatever the screen drew there goes: the row is dark but for the bar and the figure.
  for (int x = row.Min.X; x < row.Max.X; ++x) {
    for (int y = row.Min.Y; y < row.Max.Y; ++y) frame.SetBit(x, y, false);
  }
  const std::string figure = std::to_string(percent) + "%";
  const int figureLeft = bounds_.Max.X - textWidth(figure);
  paint::text(frame, figureLeft, baseline, figure, bounds_);
  const pixel::Rectangle bar{{left, inkTop}, {figureLeft - font::kAdvance, baseline}};
  if (bar.Dx() < 3) return;
  paint::outline(frame, bar);
  const int filled = share(bar.Dx() - 2, percent, 100);
  paint::fill(frame, {{bar.Min.X + 1, bar.Min.Y + 1}, {bar.Min.X + 1 + filled, bar.Max.Y - 1}});
}

void TrackScreen::drawLine(pixel::VerticalLSB& frame, const TextLine& line, int baseline,
                           Clock::time_point now) const {
  const int view = bounds_.Dx();
  const int left = bounds_.Min.X;
  const int travel = line.width() > view ? line.tailStart(view) : 0;
  const Marquee::Position at = Marquee::at(travel, now - linesSince_);
  pixel::Rectangle clip = bounds_;
  // At rest only whole characters show; the partly hidden ones appear as the line slides.
  if (at.resting && at.offset == 0) clip.Max.X = left + line.fittingWidth(view);
  line.draw(frame, left - at.offset, baseline, clip);
}

void TrackScreen::drawBottom(pixel::VerticalLSB& frame, player::Duration played) const {
  if (layout_.bar && length_ > player::Duration{0}) {
    const pixel::Rectangle bar = *layout_.bar;
    paint::outline(frame, bar);
    const int filled = share(bar.Dx() - 2, played.count(), length_.count());
    paint::fill(frame, {{bar.Min.X + 1, bar.Min.Y + 1}, {bar.Min.X + 1 + filled, bar.Max.Y - 1}});
  }
  if (!layout_.bottomBaseline) return;
  const int baseline = *layout_.bottomBaseline;
  const int inkTop = baseline - kInkAbove;
  const int left = bounds_.Min.X;
  const auto sign = [&](const auto& columns) {
    for (std::size_t x = 0; x < columns.size(); ++x) {
      paint::lightColumn(frame, left + static_cast<int>(x), inkTop, columns[x], bounds_);
    }
  };
  if (state_ == State::paused) {
    sign(kPauseSign);
  } else {
    sign(kPlaySign);
  }
  const std::string playedText = playTime(played);
  paint::text(frame, left + kTimeLeft, baseline, playedText, bounds_);
  if (length_ <= player::Duration{0}) return;
  // The length at the right edge, when it clears the time played.
  const std::string lengthText = playTime(length_);
  const int lengthLeft = bounds_.Max.X - textWidth(lengthText);
  if (lengthLeft >= left + kTimeLeft + textWidth(playedText) + font::kAdvance) {
    paint::text(frame, lengthLeft, baseline, lengthText, bounds_);
  }
}

}  // namespace ostrel::visual
