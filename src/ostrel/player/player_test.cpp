#include "ostrel/player/player.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ostrel::player {
namespace {

using namespace std::chrono_literals;

TEST(ParseMPDAudioFormat, KeepsWhatWasReadBeforeAFailure) {
  const struct {
    std::string_view text;
    std::int64_t rateHz;
    int bits;
    int channels;
    std::string_view error;  // empty: none
  } cases[] = {
      {"44100:16:2", 44100, 16, 2, ""},
      {"44.1k:24:1", 44100, 24, 1, ""},
      {"192000Hz:-16:+8", 192000, -16, 8, ""},
      {"44100:16:-2147483648", 44100, 16, -2147483648, ""},
      // The malformed message quotes the whole text when the first colon is missing, but only
      // what follows the first colon when the second is.
      {"", 0, 0, 0, R"(player: malformed MPD audio format "")"},
      {"44100", 0, 0, 0, R"(player: malformed MPD audio format "44100")"},
      {"48000:24", 48000, 0, 0, R"(player: malformed MPD audio format "24")"},
      {"44100:f:2", 44100, 0, 0, R"(strconv.Atoi: parsing "f": invalid syntax)"},
      {"44100::2", 44100, 0, 0, R"(strconv.Atoi: parsing "": invalid syntax)"},
      {"44100:+:2", 44100, 0, 0, R"(strconv.Atoi: parsing "+": invalid syntax)"},
      {"44100: 16:2", 44100, 0, 0, R"(strconv.Atoi: parsing " 16": invalid syntax)"},
      {"44100:16:", 44100, 16, 0, R"(strconv.Atoi: parsing "": invalid syntax)"},
      {"44100:16:2:0", 44100, 16, 0, R"(strconv.Atoi: parsing "2:0": invalid syntax)"},
      {"44100:16:0x2", 44100, 16, 0, R"(strconv.Atoi: parsing "0x2": invalid syntax)"},
      {"44100:2147483648:2", 44100, 0, 0,
       R"(strconv.Atoi: parsing "2147483648": value out of range)"},
      {"44100:16:-2147483649", 44100, 16, 0,
       R"(strconv.Atoi: parsing "-2147483649": value out of range)"},
      // Overflow is reported before a later bad character is seen.
      {"44100:99999999999x:2", 44100, 0, 0,
       R"(strconv.Atoi: parsing "99999999999x": value out of range)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedAudioFormat got = ParseMPDAudioFormat(c.text);
    EXPECT_EQ(got.format, (AudioFormat{"", Frequency::hertz(c.rateHz), c.bits, c.channels, 0}));
    if (c.error.empty()) {
      EXPECT_FALSE(got.error.has_value()) << got.error->message();
    } else {
      ASSERT_TRUE(got.error.has_value());
      EXPECT_EQ(got.error->message(), c.error);
    }
  }
}

TEST(ParseMPDAudioFormat, PassesOnTheFrequencyParsersError) {
  for (const std::string_view text : {"dsd64:2", "abc:16:2", ":16:2"}) {
    SCOPED_TRACE(text);
    const ParsedAudioFormat got = ParseMPDAudioFormat(text);
    EXPECT_EQ(got.format, AudioFormat{});
    const auto rate = platform::text::parseFrequency(text.substr(0, text.find(':')));
    ASSERT_FALSE(rate.has_value());
    ASSERT_TRUE(got.error.has_value());
    EXPECT_EQ(got.error->message(), rate.error().message());
  }
}

TEST(PrintedForms, AudioFormat) {
  EXPECT_EQ(ParseMPDAudioFormat("44100:16:2").format.String(),
            "PCM 44.100kHz 16-bits 2ch 0 bits/s");
  EXPECT_EQ(AudioFormat{}.String(), "PCM 0Hz 0-bits 0ch 0 bits/s");
  EXPECT_EQ((AudioFormat{"DSD", Frequency::hertz(2822400), 1, 2, 5644800}).String(),
            "DSD 2.822MHz 1-bits 2ch 5644800 bits/s");
}

TEST(PrintedForms, Track) {
  EXPECT_EQ(trackText(nullptr), "nil");
  Track track;
  track.Artist = "A";
  track.Title = "T";
  track.Track = 3;
  track.Album = "L";
  track.Duration = 215300ms;
  track.Label = "not printed";
  EXPECT_EQ(trackText(std::make_shared<const Track>(track)), "A - T (3 on L, 3m35.3s)");
  EXPECT_EQ(Track{}.String(), " -  (0 on , 0s)");
}

TEST(PrintedForms, Status) {
  Status status;
  status.Source = ParseMPDAudioFormat("44100:16:2").format;
  status.Output = ParseMPDAudioFormat("48000:24:2").format;
  status.Elapsed = 12345ms;
  status.Playing = true;
  status.Paused = true;
  EXPECT_EQ(status.String(),
            "source=PCM 44.100kHz 16-bits 2ch 0 bits/s output=PCM 48kHz 24-bits 2ch 0 bits/s "
            "elapsed=12.345s play=true");
  EXPECT_EQ(Status{}.String(),
            "source=PCM 0Hz 0-bits 0ch 0 bits/s output=PCM 0Hz 0-bits 0ch 0 bits/s elapsed=0s "
            "play=false");
}

}  // namespace
}  // namespace ostrel::player
