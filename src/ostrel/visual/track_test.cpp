#include "ostrel/visual/track.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/visual/golden_for_test.h"
#include "ostrel/visual/marquee.h"
#include "ostrel/visual/screen_test_support.h"

namespace ostrel::visual {
namespace {

using namespace testing;

const pixel::Rectangle k128x64{{0, 0}, {128, 64}};
const pixel::Rectangle k128x32{{0, 0}, {128, 32}};

const auto kShort = track("Alpha", "Ostrel Test Tones", "Virtual Board", "tones/alpha.flac", 215s);
const auto kLong = track("A Title Far Too Long For Any Panel Of This Size", "Ostrel Test Tones",
                         "Virtual Board", "tones/long.flac", 215s);
// Decomposed accents, Greek, Cyrillic and Hebrew, and characters the face lacks (CJK, an
// emoji) on the album line.
const auto kWorld = track("Ame\u0301lie \u03A8\u03C5\u03C7\u03AE", "\u041A\u0438\u043D\u043E",
                          "\u05E9\u05DC\u05D5\u05DD \u4E2D\u6587 \U0001F3B5", "world.flac", 215s);
const auto kUntagged = track("", "", "", "music/Some Folder/untagged.flac", 95s);

// The picture of a track screen given one status at kT0 and drawn `after` it.
pixel::VerticalLSB picture(const pixel::Rectangle& bounds, const player::Status& s,
                           Clock::duration after = 0s) {
  TrackScreen screen(bounds, kFixedWall);
  screen.Update(s, kT0);
  return rendered(screen, bounds, kT0 + after);
}

struct GoldenCase {
  const char* name;
  pixel::Rectangle bounds;
  player::Status status;
  Clock::duration after;
};

TEST(TrackScreen, LooksAsItsGoldenPictures) {
  // The long title: standing at its start, half way through its slide, standing at its end.
  const TextLine longTitle("A Title Far Too Long For Any Panel Of This Size");
  const int travel = longTitle.tailStart(128);
  const Clock::duration slide =
      std::chrono::nanoseconds(std::chrono::seconds(travel)) / Marquee::kPixelsPerSecond;
  const GoldenCase cases[] = {
      {"track-short", k128x64, status(Playback::playing, 65s, kShort), 400ms},
      {"track-long-start", k128x64, status(Playback::playing, 65s, kLong), 1s},
      {"track-long-sliding", k128x64, status(Playback::playing, 65s, kLong),
       Marquee::kPause + slide / 2},
      {"track-long-end", k128x64, status(Playback::playing, 65s, kLong),
       Marquee::kPause + slide + 1s},
      {"track-non-ascii", k128x64, status(Playback::playing, 65s, kWorld), 0s},
      {"track-untagged", k128x64, status(Playback::playing, 5s, kUntagged), 0s},
      {"track-paused", k128x64, status(Playback::paused, 65s, kShort), 10s},
      {"track-hours", k128x64,
       status(Playback::playing, 3723s, track("Live", "Band", "Concert", "live.flac", 7200s)), 0s},
      {"track-stopped", k128x64, status(Playback::stopped, 0s, kShort), 0s},
      {"track-128x32", k128x32, status(Playback::playing, 65s, kShort), 0s},
      {"track-128x32-paused", k128x32, status(Playback::paused, 65s, kLong), 0s},
      // Times that overflowed 64 bits on their way to the bar: half of 2e8 s, and a hundred
      // years played an hour after the report.
      {"track-elapsed-1e8s", k128x64,
       status(Playback::playing, 100'000'000s, track("Far", "Away", "", "far.flac", 200'000'000s)),
       0s},
      {"track-hundred-years", k128x64,
       status(Playback::playing, std::chrono::years(100),
              track("Far", "Away", "", "far.flac", std::chrono::years(100))),
       1h},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectGolden(picture(c.bounds, c.status, c.after), c.name);
  }
}

TEST(TrackScreen, WhileStoppedOrBeforeAnyReportShowsTheClock) {
  for (const pixel::Rectangle& bounds : {k128x64, k128x32}) {
    ClockScreen clock(bounds, kFixedWall);
    const std::string clockArt = art(rendered(clock, bounds, kT0));
    EXPECT_EQ(art(picture(bounds, status(Playback::stopped, 0s, kShort))), clockArt);
    TrackScreen unreported(bounds, kFixedWall);
    EXPECT_EQ(art(rendered(unreported, bounds, kT0)), clockArt);
  }
}

TEST(TrackScreen, TimePlayedRunsOnBetweenReportsOnlyWhilePlaying) {
  const auto shows = [](Playback playback, Clock::duration elapsed) {
    return art(picture(k128x64, status(playback, elapsed, kShort)));
  };
  EXPECT_EQ(art(picture(k128x64, status(Playback::playing, 10s, kShort), 2500ms)),
            shows(Playback::playing, 12s));
  EXPECT_EQ(art(picture(k128x64, status(Playback::paused, 10s, kShort), 5s)),
            shows(Playback::paused, 10s));
  // Never beyond the track's length, even when the next report is late.
  EXPECT_EQ(art(picture(k128x64, status(Playback::playing, 214s, kShort), 30s)),
            shows(Playback::playing, 215s));
}

TEST(TrackScreen, EachReportSetsTheTimeRightWithoutFlickeringBack) {
  const auto shows = [](Clock::duration elapsed) {
    return art(picture(k128x64, status(Playback::playing, elapsed, kShort)));
  };
  TrackScreen screen(k128x64, kFixedWall);
  screen.Update(status(Playback::playing, 10s, kShort), kT0);
  EXPECT_EQ(art(rendered(screen, k128x64, kT0 + 5100ms)), shows(15s));
  // The player is a little behind the estimate: the second shown stays.
  screen.Update(status(Playback::playing, 14900ms, kShort), kT0 + 5100ms);
  EXPECT_EQ(art(rendered(screen, k128x64, kT0 + 5100ms)), shows(15s));
  EXPECT_EQ(art(rendered(screen, k128x64, kT0 + 6000ms)), shows(15s));
  EXPECT_EQ(art(rendered(screen, k128x64, kT0 + 6200ms)), shows(16s));
  // A seek back is shown at once.
  screen.Update(status(Playback::playing, 3s, kShort), kT0 + 6200ms);
  EXPECT_EQ(art(rendered(screen, k128x64, kT0 + 6200ms)), shows(3s));
}

TEST(TrackScreen, AShortLineStandsStill) {
  TrackScreen screen(k128x64, kFixedWall);
  screen.Update(status(Playback::paused, 65s, kShort), kT0);
  const std::string first = art(rendered(screen, k128x64, kT0));
  for (const Clock::duration later : {1s, 3s, 7s, 30s}) {
    EXPECT_EQ(art(rendered(screen, k128x64, kT0 + later)), first);
  }
}

// The rows of the picture from `top` to `bottom`, columns `from` to `to` (exclusive).
std::string cut(const pixel::VerticalLSB& b, int top, int bottom, int from, int to) {
  std::string out;
  for (int y = top; y < bottom; ++y) {
    for (int x = from; x < to; ++x) out += b.BitAt(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

TEST(TrackScreen, ALongLineSlidesAPixelAFrameAndTheRestStaysPut) {
  TrackScreen screen(k128x64, kFixedWall);
  screen.Update(status(Playback::paused, 65s, kLong), kT0);
  const Clock::duration frame = std::chrono::nanoseconds(1s) / Marquee::kPixelsPerSecond;
  const Clock::time_point sliding = kT0 + Marquee::kPause + 10 * frame;
  pixel::VerticalLSB before = rendered(screen, k128x64, sliding);
  for (int i = 1; i <= 3; ++i) {
    const pixel::VerticalLSB after = rendered(screen, k128x64, sliding + i * frame);
    // The title's rows moved left by one pixel; everything below them stayed as it was.
    EXPECT_EQ(cut(after, 0, 13, 0, 127), cut(before, 0, 13, 1, 128)) << i;
    EXPECT_EQ(cut(after, 13, 64, 0, 128), cut(before, 13, 64, 0, 128)) << i;
    before = after;
  }
}

TEST(TrackScreen, ANewTrackStartsItsLinesFromTheirBeginning) {
  TrackScreen screen(k128x64, kFixedWall);
  screen.Update(status(Playback::playing, 0s, kShort), kT0);
  (void)rendered(screen, k128x64, kT0 + 5s);
  screen.Update(status(Playback::playing, 0s, kLong), kT0 + 5s);
  EXPECT_EQ(art(rendered(screen, k128x64, kT0 + 6s)),
            art(picture(k128x64, status(Playback::playing, 0s, kLong), 1s)));
}

TEST(TrackScreen, TimesOfYearsShowTheirBarAndTheirTime) {
  const auto tune = [](player::Duration length) {
    return track("Far", "Away", "", "far.flac", length);
  };
  // Far past the end of the track: the bar full and the length as the time played.
  EXPECT_EQ(art(picture(k128x64, status(Playback::playing, 100'000'000s, tune(215s)))),
            art(picture(k128x64, status(Playback::playing, 215s, tune(215s)))));
  // Half of a very long track fills half of the bar, as half of a short one does: all but the
  // bottom row (its times, 53 rows down) alike.
  const pixel::VerticalLSB years =
      picture(k128x64, status(Playback::playing, 100'000'000s, tune(200'000'000s)));
  const pixel::VerticalLSB minutes = picture(k128x64, status(Playback::playing, 100s, tune(200s)));
  EXPECT_EQ(cut(years, 0, 53, 0, 128), cut(minutes, 0, 53, 0, 128));
}

// The marks title: one letter under 50,000 acute accents and 50,000 grave accents below.
std::string marksTitle() {
  std::string title = "a";
  for (int i = 0; i < 50'000; ++i) title += "\u0301";
  for (int i = 0; i < 50'000; ++i) title += "\u0316";
  return title;
}

TEST(TrackScreen, WorksOnTheStartOfALongTagOnly) {
  // Every line at the end of its slide: what lies beyond the bound never shows.
  const std::string longest(TrackScreen::kTagBytes, 'x');
  const int travel = TextLine(longest).tailStart(128);
  const Clock::duration end =
      Marquee::kPause +
      std::chrono::nanoseconds(std::chrono::seconds(travel)) / Marquee::kPixelsPerSecond + 1s;
  EXPECT_EQ(
      art(picture(
          k128x64,
          status(Playback::paused, 65s,
                 track(longest + "Title", longest + "Artist", longest + "Album", "a.flac", 215s)),
          end)),
      art(picture(k128x64,
                  status(Playback::paused, 65s, track(longest, longest, longest, "a.flac", 215s)),
                  end)));
  // The first 4 KiB of the marks title are the letter and acute accents, which the face has: the
  // letter takes its precomposed form, and the accents left over lie on it as one would. The
  // accents below, which the face lacks, are beyond the cut and make no replacement sign.
  EXPECT_EQ(art(picture(k128x64, status(Playback::paused, 65s,
                                        track(marksTitle(), "", "", "a.flac", 215s)))),
            art(picture(k128x64, status(Playback::paused, 65s,
                                        track("\u00E1\u0301", "", "", "a.flac", 215s)))));
}

// A track screen given one status at kT0 and the volume at `percent` half a second later, drawn
// `after` kT0.
pixel::VerticalLSB withVolume(const pixel::Rectangle& bounds, const player::Status& s, int percent,
                              Clock::duration after) {
  TrackScreen screen(bounds, kFixedWall);
  screen.Update(s, kT0);
  screen.ShowVolume(percent, kT0 + 500ms);
  return rendered(screen, bounds, kT0 + after);
}

TEST(TrackScreen, TheVolumeLooksAsItsGoldenPictures) {
  const struct {
    const char* name;
    pixel::Rectangle bounds;
    player::Status status;
    int percent;
  } cases[] = {
      {"volume-56", k128x64, status(Playback::playing, 65s, kShort), 56},
      {"volume-0-paused", k128x64, status(Playback::paused, 65s, kShort), 0},
      {"volume-100-stopped", k128x64, status(Playback::stopped, 0s, kShort), 100},
      {"volume-128x32", k128x32, status(Playback::playing, 65s, kShort), 8},
      {"volume-96x16", {{0, 0}, {96, 16}}, status(Playback::playing, 65s, kShort), 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectGolden(withVolume(c.bounds, c.status, c.percent, 1s), c.name);
  }
}

TEST(TrackScreen, TheVolumeStaysTwoSecondsAfterTheLastChange) {
  const player::Status playing = status(Playback::playing, 65s, kShort);
  const std::string plain = art(picture(k128x64, playing, 1s));
  const std::string shown = art(withVolume(k128x64, playing, 56, 1s));
  ASSERT_NE(shown, plain);
  // Only the bottom row changes: the lines and the progress bar stay.
  EXPECT_EQ(shown.substr(0, 49 * 129), plain.substr(0, 49 * 129));

  // The time played moves on beneath it; the volume is gone two seconds after it was set.
  EXPECT_EQ(art(withVolume(k128x64, playing, 56, 2499ms)).substr(49 * 129), shown.substr(49 * 129));
  EXPECT_EQ(art(withVolume(k128x64, playing, 56, 2500ms)), art(picture(k128x64, playing, 2500ms)));

  // Each change starts the two seconds again, showing the newest value.
  TrackScreen screen(k128x64, kFixedWall);
  screen.Update(playing, kT0);
  screen.ShowVolume(50, kT0);
  screen.ShowVolume(56, kT0 + 1500ms);
  EXPECT_EQ(art(rendered(screen, k128x64, kT0 + 3s)).substr(49 * 129), shown.substr(49 * 129));
  EXPECT_EQ(art(rendered(screen, k128x64, kT0 + 3500ms)), art(picture(k128x64, playing, 3500ms)));
}

TEST(PlayTime, MinutesAndSecondsThenHours) {
  const struct {
    player::Duration d;
    const char* text;
  } cases[] = {{0s, "0:00"},         {999ms, "0:00"},  {59s, "0:59"},      {60s, "1:00"},
               {615s, "10:15"},      {3599s, "59:59"}, {3600s, "1:00:00"}, {3723s, "1:02:03"},
               {36000s, "10:00:00"}, {-5s, "0:00"}};
  for (const auto& c : cases) EXPECT_EQ(playTime(c.d), c.text) << c.d.count();
}

}  // namespace
}  // namespace ostrel::visual
