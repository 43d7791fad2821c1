#include "ostrel/config/load.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <system_error>

#include "ostrel/config/read_file.h"
#include "platform/hcl/diagnostic.h"
#include "platform/log/log.h"

namespace ostrel::config {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The pieces of a configuration file that the cases change; the rest is a minimal valid file
// whose line numbers the expected positions rely on: `fps` on line 2, the extra line of the
// left panel on line 6, the player block from line 25.
struct Parts {
  std::string fps = "  fps = 20\n";
  std::string left = "    bus = \"1\"\n";
  std::string player = "player {\n  type = \"\"\n}\n";
};

std::string fileText(const Parts& p) {
  return "display {\n" + p.fps +
         "  left {\n"
         "    type = \"ssd1306\"\n"
         "    size = \"128x64\"\n" +
         p.left +
         "  }\n"
         "  right {\n"
         "    type = \"ssd1306\"\n"
         "    size = \"128x64\"\n"
         "  }\n"
         "  color {\n"
         "    type = \"ssd1306\"\n"
         "    size = \"128x64\"\n"
         "  }\n"
         "}\n"
         "input {\n"
         "  encoder {\n"
         "    type = \"rotary\"\n"
         "  }\n"
         "}\n"
         "audio {\n"
         "  type = \"fifo\"\n"
         "}\n" +
         p.player;
}

// `text` with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ostrel-config-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    path_ = (dir_ / "ostrel.conf").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  platform::Result<Config> loadText(const std::string& text) {
    std::ofstream(path_, std::ios::binary) << text;
    return Load(path_);
  }

  // The error text of loading `text`, with the file's path replaced by "f".
  std::string errorOf(const std::string& text) {
    auto loaded = loadText(text);
    if (loaded) return "loaded";
    std::string message = loaded.error().message();
    for (std::size_t at = message.find(path_); at != std::string::npos;
         at = message.find(path_, at)) {
      message.replace(at, path_.size(), "f");
    }
    return message;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(LoadTest, FillsTheRecordsFromARealisticFile) {
  auto loaded = loadText(
      "# two panels on the I2C bus\n"
      "display {\n"
      "  fps = 30\n"
      "  left {\n"
      "    type = \"ssd1306\"\n"
      "    mode = \"i2c\"\n"
      "    size = \"128x64\"\n"
      "    bus = \"1\"\n"
      "    addr = 60\n"
      "    frequency = \"400kHz\"\n"
      "    rotate = \"180\"\n"
      "    flip = true\n"
      "  }\n"
      "  right {\n"
      "    type = \"ssd1306\"\n"
      "    mode = \"spi\"\n"
      "    size = \"128x32\"\n"
      "    port = \"SPI0.0\"\n"
      "    reset = \"GPIO25\"\n"
      "    dc = \"GPIO24\"\n"
      "    cs = \"GPIO8\"\n"
      "    bl = \"GPIO18\"\n"
      "    host = \"panel\"\n"
      "    flip = \"0\"\n"
      "  }\n"
      "  color {\n"
      "    type = \"ssd1351\"\n"
      "    size = \"128x${64 + 64}\"\n"
      "  }\n"
      "}\n"
      "input {\n"
      "  encoder {\n"
      "    type = \"rotary\"\n"
      "    cw = \"GPIO5\"\n"
      "    ccw = \"GPIO6\"\n"
      "    sw = \"GPIO13\"\n"
      "  }\n"
      "}\n"
      "audio {\n"
      "  type = \"fifo\"\n"
      "  path = \"/tmp/mpd.fifo\"\n"
      "  host = \"local\"\n"
      "  rate = 44100\n"
      "  channels = \"2\"\n"
      "  bits = 16\n"
      "}\n"
      "player {\n"
      "  type = \"mpd\"\n"
      "  host = \"localhost:6600\"\n"
      "  password = \"s\\\"cr\\u00e9t\"\n"
      "}\n");
  ASSERT_TRUE(loaded) << loaded.error().message();

  Config want;
  want.Display.FPS = 30;
  DisplayConfig& left = want.Display.Left;
  left.Type = "ssd1306";
  left.Mode = "i2c";
  left.Size = "128x64";
  left.Bus = "1";
  left.Address = "60";
  left.Freq = "400kHz";
  left.Rotate = "180";
  left.Flip = true;
  DisplayConfig& right = want.Display.Right;
  right.Type = "ssd1306";
  right.Mode = "spi";
  right.Size = "128x32";
  right.Reset = "GPIO25";
  right.DC = "GPIO24";
  right.CS = "GPIO8";
  right.BL = "GPIO18";
  right.Host = "panel";
  right.Port = "SPI0.0";
  want.Display.Color.Type = "ssd1351";
  want.Display.Color.Size = "128x128";
  want.Input.Encoder = Encoder{"rotary", "GPIO5", "GPIO6", "GPIO13"};
  want.Audio = Audio{"fifo", "/tmp/mpd.fifo", "local", 44100.0, 2, 16};
  want.Player = Player{"mpd", "localhost:6600", "s\"cr\u00e9t"};
  EXPECT_EQ(*loaded, want);
}

TEST_F(LoadTest, ShippedExampleLoads) {
  const char* source = std::getenv("OSTREL_TEST_DATA");
  ASSERT_NE(source, nullptr);
  const std::string example = (fs::path(source) / "../../../examples/ostrel.conf").string();
  auto loaded = Load(example);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->Display.Left.Type, "ssd1306");
  EXPECT_EQ(loaded->Player.Type, "mpd");
}

TEST_F(LoadTest, ValuesConvertToTheirFields) {
  const struct {
    const char* name;
    Parts parts;
    std::function<void(const Config&)> check;
  } cases[] = {
      {"fps absent is zero", Parts{.fps = ""},
       [](const Config& c) { EXPECT_EQ(c.Display.FPS, 0); }},
      {"address written as a number is its text", Parts{.left = "    addr = 60\n"},
       [](const Config& c) { EXPECT_EQ(c.Display.Left.Address, "60"); }},
      {"flip true", Parts{.left = "    flip = true\n"},
       [](const Config& c) {
         EXPECT_TRUE(c.Display.Left.Flip);
         EXPECT_FALSE(c.Display.Left.Mirror);
       }},
      {"flip as text true", Parts{.left = "    flip = \"true\"\n"},
       [](const Config& c) { EXPECT_TRUE(c.Display.Left.Flip); }},
      {"flip as text 1", Parts{.left = "    flip = \"1\"\n"},
       [](const Config& c) {
         EXPECT_TRUE(c.Display.Left.Flip);
         EXPECT_FALSE(c.Display.Left.Mirror);
       }},
      {"player type may be empty", Parts{}, [](const Config& c) { EXPECT_EQ(c.Player.Type, ""); }},
      // Absent is not zero: a contrast of 0 and an offset of 0 are settings of their own.
      {"offset and contrast absent", Parts{},
       [](const Config& c) {
         EXPECT_EQ(c.Display.Left.Offset, std::nullopt);
         EXPECT_EQ(c.Display.Left.Contrast, std::nullopt);
       }},
      {"offset and contrast zero", Parts{.left = "    offset = 0\n    contrast = 0\n"},
       [](const Config& c) {
         EXPECT_EQ(c.Display.Left.Offset, 0);
         EXPECT_EQ(c.Display.Left.Contrast, 0);
         EXPECT_EQ(c.Display.Right.Contrast, std::nullopt);
       }},
      // Ranges are the driver's to check: it knows the chip.
      {"contrast beyond a byte, offset as text",
       Parts{.left = "    contrast = 300\n    offset = \"2\"\n"},
       [](const Config& c) {
         EXPECT_EQ(c.Display.Left.Contrast, 300);
         EXPECT_EQ(c.Display.Left.Offset, 2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = loadText(fileText(c.parts));
    ASSERT_TRUE(loaded) << loaded.error().message();
    c.check(*loaded);
  }
}

TEST_F(LoadTest, RejectsFilesWithProblems) {
  const std::string wholeNumber =
      "Unsuitable value: value must be a whole number, between -2147483648 and 2147483647";
  const struct {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"empty file", "",
       "f:1,1-1: Missing display block; A display block is required., and 3 other "
       "diagnostic(s)"},
      {"empty display block",
       "display {\n}\ninput {\n  encoder {\n    type = \"x\"\n  }\n}\naudio {\n  type = \"file\"\n}"
       "\nplayer {\n  type = \"\"\n}\n",
       "f:1,9-9: Missing left block; A left block is required., and 2 other diagnostic(s)"},
      {"input without encoder",
       replaced(fileText(Parts{}), "  encoder {\n    type = \"rotary\"\n  }\n", ""),
       "f:17,7-7: Missing encoder block; A encoder block is required."},
      {"encoder without type", replaced(fileText(Parts{}), "    type = \"rotary\"\n", ""),
       "f:18,11-11: Missing required argument; The argument \"type\" is required, but no "
       "definition was found."},
      {"fraction for fps", fileText(Parts{.fps = "  fps = 15.5\n"}),
       "f:2,9-13: Unsuitable value type; " + wholeNumber},
      {"fraction for contrast", fileText(Parts{.left = "    contrast = 127.5\n"}),
       "f:6,16-21: Unsuitable value type; " + wholeNumber},
      {"flip in the wrong case", fileText(Parts{.left = "    flip = \"True\"\n"}),
       "f:6,13-17: Unsuitable value type; Unsuitable value: a bool is required; to convert from "
       "string, use lowercase \"true\""},
      {"flip as the text yes", fileText(Parts{.left = "    flip = \"yes\"\n"}),
       "f:6,13-16: Unsuitable value type; Unsuitable value: a bool is required"},
      {"flips", fileText(Parts{.left = "    flips = true\n"}),
       "f:6,5-10: Unsupported argument; An argument named \"flips\" is not expected here. Did "
       "you mean \"flip\"?"},
      {"flips beside flip", fileText(Parts{.left = "    flip = true\n    flips = true\n"}),
       "f:7,5-10: Unsupported argument; An argument named \"flips\" is not expected here."},
      {"second player block",
       fileText(Parts{.player = "player {\n  type = \"\"\n}\nplayer {\n  type = \"mpd\"\n}\n"}),
       "f:28,1-7: Duplicate player block; Only one player block is allowed. Another was defined "
       "at f:25,1-7."},
      {"label on the player block",
       fileText(Parts{.player = "player \"mpd\" {\n  type = \"mpd\"\n}\n"}),
       "f:25,8-13: Extraneous label for player; No labels are expected for player blocks., and "
       "1 other diagnostic(s)"},
      {"syntax error stops before decoding", "display {\n  fps = 20 30\n}\n",
       "f:2,12-14: Missing newline after argument; An argument definition must end with a "
       "newline."},
      {"variable in a value", fileText(Parts{.left = "    bus = i2c.one\n"}),
       "f:6,11-14: Variables not allowed; Variables may not be used here., and 1 other "
       "diagnostic(s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf(c.text), c.want);
  }
}

// A file with a fault on every line costs no more than one with a hundred: the first few
// diagnostics are kept whole, the rest only counted, in each step that finds them.
TEST_F(LoadTest, ManyFaultsAreCountedNotKept) {
  constexpr int kFaults = 5000;
  std::string unknown;
  std::string redefined = "fps = 1\n";
  std::string variables = "[";
  for (int i = 0; i < kFaults; ++i) {
    unknown += "x" + std::to_string(i) + " = 1\n";
    redefined += "fps = 1\n";
    variables += "v,";
  }
  variables += "]";
  const struct {
    const char* name;
    std::string text;
    std::string first;
    int others;
  } cases[] = {
      {"unknown arguments", fileText(Parts{}) + unknown,
       "f:28,1-3: Unsupported argument; An argument named \"x0\" is not expected here.",
       kFaults - 1},
      {"an argument set again and again", fileText(Parts{.fps = redefined}),
       "f:3,1-4: Attribute redefined; The argument \"fps\" was already set at f:2,1-4. Each "
       "argument may be set only once.",
       kFaults - 1},
      // Each variable, then the value that is not known.
      {"variables in one value", fileText(Parts{.fps = "  fps = " + variables + "\n"}),
       "f:2,10-11: Variables not allowed; Variables may not be used here.", kFaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf(c.text),
              c.first + ", and " + std::to_string(c.others) + " other diagnostic(s)");
    const auto loaded = Load(path_);
    ASSERT_FALSE(loaded);
    const auto* diags = loaded.error().as<platform::hcl::Diagnostics>();
    ASSERT_NE(diags, nullptr);
    EXPECT_EQ(diags->size(), platform::hcl::Diagnostics::kKept);
    EXPECT_EQ(diags->total(), static_cast<std::size_t>(c.others) + 1);
  }
}

TEST_F(LoadTest, ErrorCarriesEveryDiagnostic) {
  auto loaded = loadText("");
  ASSERT_FALSE(loaded);
  const auto* diags = loaded.error().as<platform::hcl::Diagnostics>();
  ASSERT_NE(diags, nullptr);
  std::vector<std::string> summaries;
  for (const auto& d : *diags) {
    summaries.push_back(d.summary);
    ASSERT_TRUE(d.subject.has_value());
    EXPECT_EQ(platform::hcl::rangeText(d.subject.value_or(platform::hcl::Range{})),
              path_ + ":1,1-1");
  }
  EXPECT_THAT(summaries, ElementsAre("Missing display block", "Missing input block",
                                     "Missing audio block", "Missing player block"));
}

TEST_F(LoadTest, ColorPanelNeedsItsTypeAndSize) {
  auto loaded = loadText(replaced(fileText(Parts{}),
                                  "  color {\n    type = \"ssd1306\"\n    size = \"128x64\"\n  }\n",
                                  "  color {\n  }\n"));
  ASSERT_FALSE(loaded);
  const auto* diags = loaded.error().as<platform::hcl::Diagnostics>();
  ASSERT_NE(diags, nullptr);
  ASSERT_EQ(diags->size(), 2U);
  EXPECT_EQ((*diags)[0].text(), path_ +
                                    ":12,9-9: Missing required argument; The argument \"size\" is "
                                    "required, but no definition was found.");
  EXPECT_EQ((*diags)[1].detail, "The argument \"type\" is required, but no definition was found.");
}

TEST_F(LoadTest, ReadErrorsNameThePath) {
  const std::string missing = (dir_ / "none.conf").string();
  auto absent = Load(missing);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message(), "open " + missing + ": no such file or directory");
  ASSERT_NE(absent.error().as<std::error_code>(), nullptr);
  EXPECT_EQ(*absent.error().as<std::error_code>(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(absent.error().as<platform::hcl::Diagnostics>(), nullptr);
}

// Whatever a path names, Load answers at once and reads at most the limit: a named pipe that
// nobody writes would hold it for ever, a device like /dev/zero would fill the memory.
TEST_F(LoadTest, OnlyARegularFileWithinTheLimitIsRead) {
  const std::string fifo = (dir_ / "fifo.conf").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = (dir_ / "large.conf").string();
  std::ofstream(large, std::ios::binary) << std::string(kMaxFileBytes + 1, '#');
  const std::string link = (dir_ / "link.conf").string();
  fs::create_symlink(fifo, link);
  const struct {
    std::string path;
    std::string want;
  } cases[] = {
      {dir_.string(), "read " + dir_.string() + ": is a directory"},
      {fifo, "read " + fifo + ": is a named pipe, not a regular file"},
      {link, "read " + link + ": is a named pipe, not a regular file"},
      {"/dev/zero", "read /dev/zero: is a character device, not a regular file"},
      {large,
       "read " + large + ": file too large: a configuration file holds at most 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto loaded = Load(c.path);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), c.want);
  }
}

TEST_F(LoadTest, AFileOfExactlyTheLimitIsRead) {
  std::string text = fileText(Parts{});
  text += "#" + std::string(kMaxFileBytes - text.size() - 2, '-') + "\n";
  ASSERT_EQ(text.size(), kMaxFileBytes);
  auto loaded = loadText(text);
  EXPECT_TRUE(loaded) << loaded.error().message();
}

TEST_F(LoadTest, LogsThePathAtDebug) {
  const platform::log::Level before = platform::log::level();
  platform::log::setLevel(platform::log::Level::debug);
  ::testing::internal::CaptureStderr();
  (void)Load(path_);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  platform::log::setLevel(before);
  EXPECT_THAT(logged, HasSubstr("level=debug msg=\"loading configuration\" path=" + path_));
}

}  // namespace
}  // namespace ostrel::config
