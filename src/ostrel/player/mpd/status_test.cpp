#include "ostrel/player/mpd/status.h"

#include "ostrel/player/mpd/player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::player::mpd {
namespace {

using std::chrono::nanoseconds;

// What MPD 0.23 answers while it plays a tagged FLAC track.
KeyValues playingStatus() {
  return {
      {"volume", "100"},     {"repeat", "0"},         {"random", "0"},
      {"single", "0"},       {"consume", "0"},        {"partition", "default"},
      {"playlist", "3"},     {"playlistlength", "2"}, {"mixrampdb", "0"},
      {"state", "play"},     {"song", "0"},           {"songid", "1"},
      {"time", "2:4"},       {"elapsed", "1.916"},    {"bitrate", "100"},
      {"duration", "4.000"}, {"audio", "44100:16:2"}, {"nextsong", "1"},
      {"nextsongid", "2"},
  };
}
KeyValues taggedSong() {
  return {
      {"file", "music/a.flac"},
      {"Last-Modified", "2024-01-01T00:00:00Z"},
      {"Format", "48000:24:2"},
      {"Artist", "A"},
      {"Title", "T: with a colon"},
      {"Album", "L"},
      {"Label", "Records"},
      {"Track", "3"},
      {"Disc", "2"},
      {"Date", "2019-03-25"},
      {"Genre", "Rock;Pop"},
      {"Time", "4"},
      {"duration", "215.300"},
      {"Pos", "0"},
      {"Id", "1"},
  };
}

TEST(ParseStatusTest, ReadsAPlayingServer) {
  const platform::Result<std::unique_ptr<Player>> owner = Player::New("127.0.0.1", "");
  ASSERT_TRUE(owner);
  const auto status = parseStatus(owner->get(), playingStatus(), taggedSong());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->Player, owner->get());
  EXPECT_TRUE(status->Playing);
  EXPECT_FALSE(status->Paused);
  EXPECT_EQ(status->Elapsed, nanoseconds(1'916'000'000));
  EXPECT_EQ(status->Volume, 100);
  EXPECT_EQ(status->ElapsedPercentage, 0);
  EXPECT_FALSE(status->Muted);
  // The stream as decoded now, its bit rate in bits per second; the song's own format.
  EXPECT_EQ(status->Source.String(), "PCM 44.100kHz 16-bits 2ch 100000 bits/s");
  EXPECT_EQ(status->Output.String(), "PCM 48kHz 24-bits 2ch 0 bits/s");
  EXPECT_EQ(status->String(),
            "source=PCM 44.100kHz 16-bits 2ch 100000 bits/s output=PCM 48kHz 24-bits 2ch 0 "
            "bits/s elapsed=1.916s play=true");
  ASSERT_NE(status->Track, nullptr);
  EXPECT_EQ(status->Track->String(), "A - T: with a colon (3 on L, 3m35.3s)");
}

TEST(ParseStatusTest, ReadsStateAndModes) {
  struct Case {
    KeyValues status;
    bool playing, paused, repeat, shuffle;
  };
  const Case cases[] = {
      {{{"state", "play"}}, true, false, false, false},
      {{{"state", "pause"}}, true, true, false, false},
      {{{"state", "stop"}}, false, false, false, false},
      {{{"state", "PLAY"}}, false, false, false, false},
      {{}, false, false, false, false},
      {{{"repeat", "1"}, {"random", "1"}}, false, false, true, true},
      {{{"repeat", "0"}, {"random", "0"}}, false, false, false, false},
      {{{"repeat", "11"}, {"random", "11"}}, false, false, false, false},
      {{{"repeat", " 1"}, {"random", "true"}}, false, false, false, false},
  };
  for (const Case& c : cases) {
    const auto status = parseStatus(nullptr, c.status, {});
    const std::string label = c.status.empty() ? "(empty)" : c.status.begin()->second;
    EXPECT_EQ(status->Playing, c.playing) << label;
    EXPECT_EQ(status->Paused, c.paused) << label;
    EXPECT_EQ(status->Repeat, c.repeat) << label;
    EXPECT_EQ(status->Shuffle, c.shuffle) << label;
  }
}

TEST(ParseStatusTest, DropsValuesThatDoNotRead) {
  struct Case {
    KeyValues status;
    nanoseconds elapsed;
    int volume;
    std::string source;
  };
  const Case cases[] = {
      {{{"elapsed", "12.345"}}, nanoseconds(12'345'000'000), 0, "PCM 0Hz 0-bits 0ch 0 bits/s"},
      {{}, nanoseconds(0), 0, "PCM 0Hz 0-bits 0ch 0 bits/s"},
      {{{"elapsed", "1:2"}, {"volume", "-1"}}, nanoseconds(0), -1, "PCM 0Hz 0-bits 0ch 0 bits/s"},
      {{{"volume", "loud"}, {"bitrate", "12.5"}}, nanoseconds(0), 0, "PCM 0Hz 0-bits 0ch 0 bits/s"},
      // Whatever part of the format reads is kept.
      {{{"audio", "48000:24"}}, nanoseconds(0), 0, "PCM 48kHz 0-bits 0ch 0 bits/s"},
      {{{"audio", "44100:f:2"}, {"bitrate", "1411"}},
       nanoseconds(0),
       0,
       "PCM 44.100kHz 0-bits 0ch 1411000 bits/s"},
      {{{"audio", "dsd64:2"}}, nanoseconds(0), 0, "PCM 0Hz 0-bits 0ch 0 bits/s"},
      // The largest bit rate MPD could send still fits once converted.
      {{{"bitrate", "2147483647"}}, nanoseconds(0), 0, "PCM 0Hz 0-bits 0ch 2147483647000 bits/s"},
  };
  for (const Case& c : cases) {
    const auto status = parseStatus(nullptr, c.status, {});
    EXPECT_EQ(status->Elapsed, c.elapsed);
    EXPECT_EQ(status->Volume, c.volume);
    EXPECT_EQ(status->Source.String(), c.source);
  }
}

TEST(ParseStatusTest, KeepsElapsedAndLengthWithinZeroAndAHundredYears) {
  struct Case {
    std::string_view elapsed, duration;
    std::string status, track;  // the printed forms' times
  };
  const Case cases[] = {
      {"1.916", "215.300", "elapsed=1.916s", "3m35.3s"},
      {"100000000", "100000000.000", "elapsed=27777h46m40s", "27777h46m40s"},
      {"3155695199.999999999", "3155695200", "elapsed=876581h59m59.999999999s", "876582h0m0s"},
      {"9223372036.854775807", "9223372036.854775808", "elapsed=876582h0m0s", "876582h0m0s"},
      {"-1", "-215.3", "elapsed=0s", "0s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    const auto status = parseStatus(nullptr, {{"elapsed", std::string(c.elapsed)}},
                                    {{"duration", std::string(c.duration)}});
    EXPECT_EQ(status->String(),
              "source=PCM 0Hz 0-bits 0ch 0 bits/s output=PCM 0Hz 0-bits 0ch 0 "
              "bits/s " +
                  c.status + " play=false");
    EXPECT_EQ(status->Track->String(), " -  (0 on , " + c.track + ")");
  }
}

TEST(ParseTrackTest, ReadsATaggedSong) {
  const auto [track, format] = parseTrack(taggedSong());
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->Artist, "A");
  EXPECT_EQ(track->Title, "T: with a colon");
  EXPECT_EQ(track->Album, "L");
  EXPECT_EQ(track->Label, "Records");
  EXPECT_EQ(track->Path, "music/a.flac");
  EXPECT_EQ(track->Track, 3);
  EXPECT_EQ(track->Disc, 2);
  EXPECT_EQ(track->Date.text(), "2019-03-25 00:00:00 +0000 UTC");
  EXPECT_EQ(track->Duration, nanoseconds(215'300'000'000));
  EXPECT_EQ(track->Genre, (std::vector<std::string>{"Rock", "Pop"}));
  EXPECT_TRUE(track->Format.empty());
  EXPECT_EQ(track->Image, nullptr);
  EXPECT_EQ(format.String(), "PCM 48kHz 24-bits 2ch 0 bits/s");
}

TEST(ParseTrackTest, AnEmptySongGivesAnEmptyTrack) {
  const auto [track, format] = parseTrack({});
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->String(), " -  (0 on , 0s)");
  EXPECT_TRUE(track->Label.empty());
  EXPECT_TRUE(track->Path.empty());
  EXPECT_EQ(track->Disc, 0);
  EXPECT_TRUE(track->Date.isZero());
  EXPECT_EQ(track->Genre, std::vector<std::string>{""});
  EXPECT_EQ(format, AudioFormat());
}

TEST(ParseTrackTest, DropsOddTagValues) {
  struct Case {
    KeyValues song;
    int track, disc;
    bool dated;
    std::vector<std::string> genre;
  };
  const Case cases[] = {
      {{{"Track", "3/12"}, {"Disc", "1/2"}}, 0, 0, false, {""}},
      {{{"Date", "2019"}}, 0, 0, false, {""}},
      {{{"Date", "2019-03-25"}}, 0, 0, true, {""}},
      {{{"Genre", " Rock ; Pop;"}}, 0, 0, false, {" Rock ", " Pop", ""}},
      {{{"Genre", ";"}}, 0, 0, false, {"", ""}},
  };
  for (const Case& c : cases) {
    const auto [track, format] = parseTrack(c.song);
    EXPECT_EQ(track->Track, c.track);
    EXPECT_EQ(track->Disc, c.disc);
    EXPECT_EQ(!track->Date.isZero(), c.dated);
    EXPECT_EQ(track->Genre, c.genre);
  }
}

}  // namespace
}  // namespace ostrel::player::mpd
