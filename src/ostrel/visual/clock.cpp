#include "ostrel/visual/clock.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <utility>

#include "ostrel/visual/paint.h"
#include "ostrel/visual/text_line.h"
#include "platform/font/font.h"

namespace ostrel::visual {
namespace {

namespace font = platform::font;

// The ink of the large digits lies in columns 1 to 8 and rows 3 to 15 of their cells, that of
// the colon in columns 4 to 6.
constexpr int kDigitInkLeft = 1;
constexpr int kDigitInkWidth = 8;
constexpr int kColonInkLeft = 4;
constexpr int kColonInkWidth = 3;
constexpr int kInkTop = 3;
constexpr int kInkHeight = 13;
// "HH:MM" in ink widths and one-unit gaps, in units of the scale: four digits, the colon, and
// a gap between each neighbour.
constexpr int kTimeUnits = 4 * kDigitInkWidth + kColonInkWidth + 4;
// The date line takes the 7x13 cell less its empty top rows: ink from nine rows above the
// baseline to the descenders below it, with a little room above.
constexpr int kDateRows = 4 + 9 + font::kDescent;

constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string twoDigits(int n) {
  return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

ClockScreen::ClockScreen(pixel::Rectangle bounds, WallClock wall)
    : wall_(std::move(wall)), picture_(pixel::NewVerticalLSB(bounds)) {}

void ClockScreen::Update(const player::Status& /*status*/, Clock::time_point /*at*/) {}

void ClockScreen::Render(pixel::VerticalLSB& frame, Clock::time_point /*now*/) {
  const platform::text::Time t = wall_();
  const std::int64_t minute = floorDiv(t.unixSeconds() + t.zone().offsetSeconds, 60);
  if (drawnMinute_ != minute) draw(minute);
  frame.Pix = picture_.Pix;
}

void ClockScreen::draw(std::int64_t localMinute) {
  drawnMinute_ = localMinute;
  paint::clear(picture_);
  const pixel::Rectangle area = picture_.Rect;

  constexpr std::int64_t kMinutesADay = std::int64_t{24} * 60;
  const std::int64_t day = floorDiv(localMinute, kMinutesADay);
  const int minuteOfDay = static_cast<int>(localMinute - day * kMinutesADay);
  const std::string time = twoDigits(minuteOfDay / 60) + ":" + twoDigits(minuteOfDay % 60);

  const std::chrono::sys_days date{std::chrono::days{day}};
  const std::chrono::year_month_day ymd{date};
  const std::string dateText = std::string(kWeekdays[std::chrono::weekday{date}.c_encoding()]) +
                               " " + std::to_string(static_cast<unsigned>(ymd.day())) + " " +
                               kMonths[static_cast<unsigned>(ymd.month()) - 1] + " " +
                               std::to_string(static_cast<int>(ymd.year()));
  const TextLine dateLine(dateText);

  const int scale = std::max(1, std::min(area.Dx() / kTimeUnits, area.Dy() / kInkHeight));
  const bool withDate =
      area.Dy() - kInkHeight * scale >= kDateRows && dateLine.width() <= area.Dx();
  const int blockHeight = kInkHeight * scale + (withDate ? kDateRows : 0);
  const int inkTop = area.Min.Y + std::max(0, (area.Dy() - blockHeight) / 2);

  // The digits stand in fixed places, so that one changing never moves the others.
  int x = area.Min.X + std::max(0, (area.Dx() - kTimeUnits * scale) / 2);
  for (const char c : time) {
    const bool colon = c == ':';
    const int inkLeft = colon ? kColonInkLeft : kDigitInkLeft;
    paint::bigGlyph(picture_, *font::bigGlyphFor(c), x - inkLeft * scale, inkTop - kInkTop * scale,
                    scale, area);
    x += ((colon ? kColonInkWidth : kDigitInkWidth) + 1) * scale;
  }
  if (withDate) {
    const int baseline = inkTop + kInkHeight * scale + kDateRows - font::kDescent;
    dateLine.draw(picture_, area.Min.X + (area.Dx() - dateLine.width()) / 2, baseline, area);
  }
}

}  // namespace ostrel::visual
