#include "platform/text/frequency.h"

#include <gtest/gtest.h>

#include <limits>

namespace platform::text {
namespace {

TEST(FrequencyText, RoundsToThousandthsOfTheLargestUnit) {
  const struct {
    std::int64_t microHertz;
    std::string_view want;
  } cases[] = {
      {0, "0Hz"},
      {44'100'000'000, "44.100kHz"},
      {48'000'000'000, "48kHz"},
      {22'050'000'000, "22.050kHz"},
      {1'500'000, "1.500Hz"},
      {1'000'000, "1Hz"},
      {400'000'000'000, "400kHz"},
      {8'000'000'000'000, "8MHz"},
      {1'234'567'000'000'000, "1.235GHz"},
      {2'000'000'000'000'000'000, "2THz"},
      {250'000, "250mHz"},
      {1'000, "1mHz"},
      {1'001, "1.001mHz"},
      {999, "999µHz"},
      {1, "1µHz"},
      // Rounding up into the next unit, and an exact half rounding down.
      {999'500'001, "1kHz"},
      {999'500'000, "999.500Hz"},
      {1'000'500, "1Hz"},
      {1'000'501, "1.001Hz"},
      {999'999'501, "1kHz"},
      {44'100'500'000, "44.100kHz"},
      {44'100'500'001, "44.101kHz"},
      {999'501, "1Hz"},
      {-44'100'000'000, "-44.100kHz"},
      {-1, "-1µHz"},
      {std::numeric_limits<std::int64_t>::max(), "9.223THz"},
      {std::numeric_limits<std::int64_t>::min(), "-9.223THz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Frequency::microHertz(c.microHertz).text(), c.want) << c.microHertz << "µHz";
  }
}

TEST(ParseFrequency, AcceptsNumbersWithPrefixAndUnit) {
  const struct {
    std::string_view text;
    std::int64_t microHertz;
  } cases[] = {
      {"44100", 44'100'000'000},
      {"44.1k", 44'100'000'000},
      {"44100Hz", 44'100'000'000},
      {"44.1kHz", 44'100'000'000},
      {"44.1khz", 44'100'000'000},
      {"+48000", 48'000'000'000},
      {"-1.5", -1'500'000},
      {"400kHz", 400'000'000'000},
      {"8MHz", 8'000'000'000'000},
      {"1.5GHz", 1'500'000'000'000'000},
      {"2THz", 2'000'000'000'000'000'000},
      {"250mHz", 250'000},
      {"3uHz", 3},
      {"3µHz", 3},
      {"5000nHz", 5},
      {"7000000pHz", 7},
      {"0", 0},
      {"-0", 0},
      {"0.000", 0},
      {"000044100.000", 44'100'000'000},
      {"9223372036854.775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854.775808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) {
    const auto got = parseFrequency(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().message();
    EXPECT_EQ(got->microHertz(), c.microHertz) << c.text;
  }
}

TEST(ParseFrequency, RejectsWithAMessageNamingTheText) {
  const struct {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {"", R"(parse frequency "": not a number)"},
      {"dsd64", R"(parse frequency "dsd64": not a number)"},
      {"k", R"(parse frequency "k": not a number)"},
      {"-", R"(parse frequency "-": not a number)"},
      {".5", R"(parse frequency ".5": not a number)"},
      {"5.", R"(parse frequency "5.": not a number)"},
      {"44100 Hz", R"(parse frequency "44100 Hz": unknown unit " Hz")"},
      {"44.1kk", R"(parse frequency "44.1kk": unknown unit "k")"},
      {"44100HZ", R"(parse frequency "44100HZ": unknown unit "HZ")"},
      {"1x", R"(parse frequency "1x": unknown unit "x")"},
      {"1nHz", R"(parse frequency "1nHz": finer than 1µHz)"},
      {"0.0000015", R"(parse frequency "0.0000015": finer than 1µHz)"},
      {"9223372036854.775808", R"(parse frequency "9223372036854.775808": out of range)"},
      {"10THz", R"(parse frequency "10THz": out of range)"},
      {"99999999999999999999999", R"(parse frequency "99999999999999999999999": out of range)"},
  };
  for (const auto& c : cases) {
    const auto got = parseFrequency(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().message(), c.message);
  }
}

TEST(Frequency, TextParsesBackToTheSameValue) {
  for (const std::int64_t v : {44'100'000'000LL, 22'050'000'000LL, 1'500'000LL, 250'000LL, 7LL}) {
    const auto back = parseFrequency(Frequency::microHertz(v).text());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->microHertz(), v);
  }
}

}  // namespace
}  // namespace platform::text
