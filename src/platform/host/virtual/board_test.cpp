#include "platform/host/virtual/board.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/driver.h"
#include "platform/host/host.h"
#include "platform/host/virtual/driver.h"
#include "platform/host/virtual/pi_header.h"
#include "platform/host/virtual/png_reader_for_test.h"
#include "platform/log/log_capture_for_test.h"

namespace platform::host::virt {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The set-up sequence of the system's SSD1306 driver for a 128 × 64 panel.
const Bytes kDriverSetup = {0xAE, 0xD3, 0x00, 0x40, 0xA1, 0xC8, 0xDA, 0x12, 0x81, 0xFF, 0xA4,
                            0xA6, 0xD5, 0xF0, 0x8D, 0x14, 0xD9, 0xF1, 0xDB, 0x40, 0x2E, 0xA8,
                            0x3F, 0x20, 0x00, 0x21, 0x00, 0x7F, 0x22, 0x00, 0x07, 0xAF};

Bytes withControl(std::uint8_t control, const Bytes& bytes) {
  Bytes out = {control};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// A frame with a border, a diagonal and an off-centre block: lopsided in both directions.
bool framePixel(int x, int y) {
  if (x == 0 || y == 0 || x == 127 || y == 63) return true;
  if (x == y) return true;
  return x >= 90 && x < 100 && y >= 5 && y < 12;
}

Bytes framePage(int page) {
  Bytes out;
  for (int x = 0; x < 128; ++x) {
    std::uint8_t b = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (framePixel(x, page * 8 + bit)) b = static_cast<std::uint8_t>(b | (1U << bit));
    }
    out.push_back(b);
  }
  return out;
}

Picture framePicture() {
  Picture want(128, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) want.set(x, y, framePixel(x, y));
  }
  return want;
}

// The driver's set-up and the frame, page by page, as the system's driver sends them: 17
// transfers in a burst.
void sendFrame(I2CBus& bus, std::uint16_t address) {
  ASSERT_TRUE(bus.Tx(address, withControl(0x00, kDriverSetup)));
  for (int page = 0; page < 8; ++page) {
    const auto p = static_cast<std::uint8_t>(0xB0 | page);
    ASSERT_TRUE(bus.Tx(address, Bytes{0x00, p, 0x00, 0x10}));
    ASSERT_TRUE(bus.Tx(address, withControl(0x40, framePage(page))));
  }
}

// What a PNG shows, lit where its grey is not 0.
Picture pictureIn(const testing_png::Decoded& d) {
  Picture p(d.width, d.height);
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      p.set(x, y, d.pixels[static_cast<std::size_t>(y * d.width + x)] != 0);
    }
  }
  return p;
}

bool waitUntil(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Pacing under which the board settles nothing by itself: only flush, finish and switching a
// panel off do.
const Board::Pacing kSettledByTheTest{std::chrono::hours(1), std::chrono::hours(1),
                                      std::chrono::hours(1)};

// What the change listener heard, from whichever thread told it.
class Heard {
 public:
  Board::ChangeListener listener() {
    return [this](std::string_view panel, const Picture& now) {
      {
        const std::lock_guard lock(mutex_);
        changes_.emplace_back(std::string(panel), now);
      }
      told_.notify_all();
    };
  }
  std::vector<std::pair<std::string, Picture>> changes() const {
    const std::lock_guard lock(mutex_);
    return changes_;
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return told_.wait_for(lock, std::chrono::seconds(20), [&] { return changes_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable told_;
  std::vector<std::pair<std::string, Picture>> changes_;
};

class BoardTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process in the name too: two builds' suites may run at once on one machine.
    dir_ = ::testing::TempDir() + "virtual_board_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
           std::to_string(::getpid());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    startWith({});
  }

  // A new board writing into the test's directory, with its pacing.
  void startWith(Board::Pacing pacing) {
    BoardSetup setup;
    setup.fileDirectory = dir_;
    setup.pacing = pacing;
    setUpBoard(setup);
    startBoard();
  }

  void TearDown() override {
    resetForTest();
    setUpBoard({});
    std::filesystem::remove_all(dir_);
  }

  void startBoard() {
    resetForTest();
    registerBoardDriver();
    auto report = Init();
    ASSERT_TRUE(report);
    ASSERT_EQ(report->loaded, std::vector<std::string>{"virtual-board"});
    board_ = Board::current();
    ASSERT_NE(board_, nullptr);
  }

  std::shared_ptr<I2CBus> i2c() {
    auto bus = openI2C("I2C1");
    EXPECT_TRUE(bus);
    return bus ? *bus : nullptr;
  }

  std::shared_ptr<SPIConn> spi(std::string_view name) {
    auto port = openSPI(name);
    EXPECT_TRUE(port);
    if (!port) return nullptr;
    auto conn = (*port)->Connect(text::Frequency::hertz(100'000'000), 0, 8);
    EXPECT_TRUE(conn);
    return conn ? *conn : nullptr;
  }

  std::vector<std::string> busLog() const {
    std::ifstream in(dir_ + "/bus.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testing_png::Decoded png(std::string_view panel) const {
    return testing_png::decodeFile(dir_ + "/" + std::string(panel) + ".png");
  }

  ino_t inode(std::string_view panel) const {
    struct stat st {};
    EXPECT_EQ(::stat((dir_ + "/" + std::string(panel) + ".png").c_str(), &st), 0);
    return st.st_ino;
  }

  Heard heard_;  // outlives the boards, which may tell it until they end
  std::string dir_;
  std::shared_ptr<Board> board_;
};

TEST_F(BoardTest, EveryLineAnswersToItsNameNumberAndHeaderPosition) {
  for (int line = 0; line < Board::kGPIOLines; ++line) {
    const std::string n = std::to_string(line);
    Pin* pin = pinByName("GPIO" + n);
    ASSERT_NE(pin, nullptr) << n;
    EXPECT_EQ(pin->Name(), "GPIO" + n);
    EXPECT_EQ(pin->Number(), line);
    EXPECT_EQ(pinByName(n), pin);
    const auto position = piHeaderPosition(line);
    ASSERT_TRUE(position);
    EXPECT_EQ(pinByName("P1_" + std::to_string(*position)), pin);
  }
  for (const char* absent : {"GPIO28", "28", "P1_1", "P1_41", "gpio24", "P1_18 ", ""}) {
    EXPECT_EQ(pinByName(absent), nullptr) << absent;
  }
}

TEST(PiHeaderTest, PositionsAreTheRaspberryPiHeaders) {
  const std::vector<std::pair<int, int>> known = {
      {2, 3},   {3, 5},   {4, 7},   {14, 8},  {15, 10}, {17, 11}, {18, 12},
      {27, 13}, {22, 15}, {23, 16}, {24, 18}, {10, 19}, {9, 21},  {25, 22},
      {11, 23}, {8, 24},  {7, 26},  {0, 27},  {1, 28},  {5, 29},  {6, 31},
      {12, 32}, {13, 33}, {19, 35}, {16, 36}, {26, 37}, {20, 38}, {21, 40}};
  for (const auto& [line, position] : known) EXPECT_EQ(piHeaderPosition(line), position) << line;
  EXPECT_FALSE(piHeaderPosition(28));
  EXPECT_FALSE(piHeaderPosition(-1));
}

TEST_F(BoardTest, BusAndPortsAnswerToTheirNames) {
  for (const char* name : {"I2C1", "/dev/i2c-1", "1", ""}) {
    auto bus = openI2C(name);
    ASSERT_TRUE(bus) << name;
    EXPECT_EQ((*bus)->String(), "I2C1");
  }
  EXPECT_FALSE(openI2C("I2C0"));
  EXPECT_FALSE(openI2C("0"));

  const std::vector<std::pair<const char*, const char*>> ports = {
      {"SPI0.0", "SPI0.0"}, {"/dev/spidev0.0", "SPI0.0"}, {"0", "SPI0.0"},
      {"", "SPI0.0"},       {"SPI0.1", "SPI0.1"},         {"/dev/spidev0.1", "SPI0.1"}};
  for (const auto& [name, described] : ports) {
    auto port = openSPI(name);
    ASSERT_TRUE(port) << name;
    EXPECT_EQ((*port)->String(), described);
  }
  EXPECT_FALSE(openSPI("1"));
  EXPECT_FALSE(openSPI("SPI1.0"));
}

TEST_F(BoardTest, I2CDevicesAnswerOnlyAtThePanelAddresses) {
  auto bus = i2c();
  EXPECT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0xAE}));
  EXPECT_TRUE(bus->Tx(0x3D, Bytes{0x40, 0x01, 0xFF}));

  const Status absent = bus->Tx(0x50, Bytes{0x00, 0xAE});
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message(), "/dev/i2c-1: write to 0x50: remote I/O error");
  const Status beyond = bus->Tx(0x13C, Bytes{0x00});
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message(), "/dev/i2c-1: write to 0x13c: address out of the bus's range");
  const Status tooLong = bus->Tx(0x3C, Bytes(8193, 0x40));
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().message(), "/dev/i2c-1: write to 0x3c: invalid argument");

  // Only what a device took is on the record.
  board_->flush();
  EXPECT_EQ(busLog(), (std::vector<std::string>{"i2c 1 3c 00 ae", "i2c 1 3d 40 01 ff"}));
}

TEST_F(BoardTest, DataCommandLineRoutesSPIBytes) {
  auto spi0 = spi("SPI0.0");
  auto spi1 = spi("SPI0.1");
  Pin* dc0 = pinByName("P1_18");  // GPIO24
  Pin* dc1 = pinByName("P1_16");  // GPIO23

  // Never driven, the line reads low: commands.
  ASSERT_TRUE(spi0->Tx(kDriverSetup));
  ASSERT_TRUE(dc0->Out(Level::High));
  ASSERT_TRUE(spi0->Tx(framePage(0)));
  ASSERT_TRUE(dc0->Out(Level::Low));
  ASSERT_TRUE(spi0->Tx(Bytes{0xB7, 0x00, 0x10}));
  ASSERT_TRUE(dc0->Out(Level::High));
  ASSERT_TRUE(spi0->Tx(framePage(7)));

  const Picture p0 = *board_->picture("spi-0.0");
  for (int x = 0; x < 128; ++x) {
    for (int y : {0, 1, 5, 7, 56, 60, 63})
      ASSERT_EQ(p0.lit(x, y), framePixel(x, y)) << x << "," << y;
  }

  // The second port's panel follows its own line: GPIO24 high does not make its bytes data.
  ASSERT_TRUE(dc1->Out(Level::Low));
  ASSERT_TRUE(spi1->Tx(Bytes{0xAF, 0xA5}));
  const Picture p1 = *board_->picture("spi-0.1");
  EXPECT_TRUE(p1.lit(0, 0));
  EXPECT_TRUE(p1.lit(127, 63));
  EXPECT_EQ(board_->picture("spi-0.0"), p0);

  board_->flush();
  const auto log = busLog();
  ASSERT_EQ(log.size(), 5U);
  EXPECT_EQ(log[0],
            "spi 0.0 0 ae d3 00 40 a1 c8 da 12 81 ff a4 a6 d5 f0 8d 14 d9 f1 db 40 2e a8 3f 20 00 "
            "21 00 7f 22 00 07 af");
  EXPECT_EQ(log[1] + "\n", spiLogLine(0, 0, true, framePage(0)));
  EXPECT_EQ(log[2], "spi 0.0 0 b7 00 10");
  EXPECT_EQ(log[4], "spi 0.1 0 af a5");
}

TEST_F(BoardTest, SPIConnectionSettingsAndClosedPort) {
  auto port = *openSPI("SPI0.0");
  const text::Frequency speed = text::Frequency::hertz(100'000'000);
  auto badMode = port->Connect(speed, 4, 8);
  ASSERT_FALSE(badMode);
  EXPECT_EQ(badMode.error().message(), "/dev/spidev0.0: invalid SPI mode 4");
  // A Pi 4's controller moves 8-bit words only: the 3-wire word size is refused too.
  for (const int bits : {9, 16}) {
    auto badBits = port->Connect(speed, 0, bits);
    ASSERT_FALSE(badBits);
    EXPECT_EQ(badBits.error().message(),
              "/dev/spidev0.0: set " + std::to_string(bits) + " bits per word: invalid argument");
  }
  EXPECT_FALSE(board_->spiClock(0));

  const log::testing::LogCapture log;
  auto conn = port->Connect(speed, 0, 8);
  ASSERT_TRUE(conn);
  const Status tooLong = (*conn)->Tx(Bytes(4097, 0));
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().message(), "/dev/spidev0.0: write 4097 bytes: message too long");

  EXPECT_EQ(board_->spiClock(0), speed);
  EXPECT_FALSE(board_->spiClock(1));
  EXPECT_EQ(log.lines("SPI"), std::vector<std::string>{
                                  "level=debug msg=\"virtual SPI port connected\" bits_per_word=8 "
                                  "max_clock=100MHz mode=0 port=SPI0.0"});
  ASSERT_TRUE(openSPI("SPI0.1").value()->Connect(text::Frequency::hertz(10'000'000), 3, 8));
  EXPECT_EQ(board_->spiClock(1), text::Frequency::hertz(10'000'000));

  ASSERT_TRUE(port->Close());
  const Status closed = (*conn)->Tx(Bytes{0xAF});
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message(), "/dev/spidev0.0: port is closed");
  EXPECT_FALSE(port->Connect(speed, 0, 8));
  EXPECT_TRUE(busLog().empty());
}

TEST_F(BoardTest, TheSPIChipSelectLinesAreBusyAsOnAPi) {
  for (const char* name : {"GPIO8", "P1_24", "GPIO7", "7", "P1_26"}) {
    Pin* pin = pinByName(name);
    ASSERT_NE(pin, nullptr) << name;
    const Status driven = pin->Out(Level::High);
    ASSERT_FALSE(driven) << name;
    EXPECT_EQ(driven.error().message(), pin->Name() +
                                            ": request as output on /dev/gpiochip0: device "
                                            "or resource busy");
    EXPECT_FALSE(board_->pinLevel(pin->Number()));
  }
  // Their neighbours on the header are free.
  EXPECT_TRUE(pinByName("GPIO9")->Out(Level::High));
  EXPECT_TRUE(pinByName("GPIO6")->Out(Level::Low));
}

TEST_F(BoardTest, ResetLineHoldsTheChipInReset) {
  auto conn = spi("SPI0.0");
  Pin* reset = pinByName("GPIO25");
  ASSERT_TRUE(conn->Tx(Bytes{0xAF, 0xA5}));
  EXPECT_TRUE(board_->picture("spi-0.0")->lit(3, 3));

  ASSERT_TRUE(reset->Out(Level::Low));
  EXPECT_FALSE(board_->picture("spi-0.0")->lit(3, 3));
  ASSERT_TRUE(conn->Tx(Bytes{0xAF, 0xA5}));  // ignored while held
  EXPECT_FALSE(board_->picture("spi-0.0")->lit(3, 3));

  ASSERT_TRUE(reset->Out(Level::High));
  ASSERT_TRUE(conn->Tx(Bytes{0xAF, 0xA5}));
  EXPECT_TRUE(board_->picture("spi-0.0")->lit(3, 3));
  EXPECT_EQ(board_->pinLevel(25), Level::High);
}

TEST_F(BoardTest, StartWritesADarkPictureOfEveryPanel) {
  for (std::string_view panel : Board::kPanelNames) {
    const auto d = png(panel);
    ASSERT_EQ(d.error, "") << panel;
    EXPECT_EQ(d.width, 128);
    EXPECT_EQ(d.height, 64);
    EXPECT_EQ(d.pixels, Bytes(128 * 64, 0));
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/bus.log"));
}

TEST_F(BoardTest, DriverSetupAndFrameOverI2CShowTheFrame) {
  auto bus = i2c();
  ASSERT_TRUE(bus->Tx(0x3C, withControl(0x00, kDriverSetup)));
  for (int page = 0; page < 8; ++page) {
    const auto p = static_cast<std::uint8_t>(0xB0 | page);
    ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, p, 0x00, 0x10}));
    ASSERT_TRUE(bus->Tx(0x3C, withControl(0x40, framePage(page))));
  }

  const Picture shown = *board_->picture("i2c-1-3c");
  Picture want(128, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) want.set(x, y, framePixel(x, y));
  }
  EXPECT_EQ(shown, want) << shown.text();
  EXPECT_EQ(board_->picture("i2c-1-3d"), Picture(128, 64));

  board_->flush();
  const auto d = png("i2c-1-3c");
  ASSERT_EQ(d.error, "");
  ASSERT_EQ(d.width, 128);
  ASSERT_EQ(d.height, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) {
      ASSERT_EQ(d.pixels[static_cast<std::size_t>(y * 128 + x)], framePixel(x, y) ? 255 : 0);
    }
  }

  const auto log = busLog();
  ASSERT_EQ(log.size(), 17U);
  EXPECT_EQ(log[0],
            "i2c 1 3c 00 ae d3 00 40 a1 c8 da 12 81 ff a4 a6 d5 f0 8d 14 d9 f1 db 40 2e a8 3f 20 "
            "00 21 00 7f 22 00 07 af");
  EXPECT_EQ(log[1], "i2c 1 3c 00 b0 00 10");
  EXPECT_EQ(log[2].size(), std::string("i2c 1 3c 40").size() + 128 * 3);
  EXPECT_EQ(log[15], "i2c 1 3c 00 b7 00 10");
}

TEST_F(BoardTest, PictureSizeFollowsColumnRangeAndMultiplexRatio) {
  auto bus = i2c();
  // 128 × 32 and 96 × 16 strips.
  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0xDA, 0x12, 0xA8, 0x1F, 0xAF}));
  ASSERT_TRUE(bus->Tx(0x3D, Bytes{0x00, 0xDA, 0x12, 0xA8, 0x0F, 0x21, 0x00, 0x5F, 0xAF}));
  board_->flush();
  const auto wide = png("i2c-1-3c");
  ASSERT_EQ(wide.error, "");
  EXPECT_EQ(std::pair(wide.width, wide.height), std::pair(128, 32));
  const auto small = png("i2c-1-3d");
  ASSERT_EQ(small.error, "");
  EXPECT_EQ(std::pair(small.width, small.height), std::pair(96, 16));
}

TEST_F(BoardTest, PictureIsRewrittenOnlyWhenWhatItShowsChanges) {
  auto bus = i2c();
  std::vector<std::string> seen;
  board_->setChangeListener([&](std::string_view panel, const Picture& now) {
    seen.push_back(std::string(panel) + (now.lit(127, 63) ? " lit" : " dark"));
  });
  const ino_t start = inode("i2c-1-3c");

  // Memory written while the display is off, and a no-op: nothing to see changes. At power-on
  // (A0, C0) memory column 0, row 0 shows at the bottom right.
  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x40, 0xFF, 0xFF}));
  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0xE3}));
  board_->flush();
  EXPECT_EQ(inode("i2c-1-3c"), start);
  EXPECT_EQ(board_->changeCount(), 0U);

  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0xAF}));
  board_->flush();
  const ino_t on = inode("i2c-1-3c");
  EXPECT_NE(on, start);
  EXPECT_EQ(png("i2c-1-3c").pixels[64 * 128 - 1], 255);

  // Inverse then normal again within one transfer ends where it began.
  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0xA7, 0xA6}));
  board_->flush();
  EXPECT_EQ(inode("i2c-1-3c"), on);

  EXPECT_EQ(board_->changeCount(), 1U);
  EXPECT_EQ(seen, std::vector<std::string>{"i2c-1-3c lit"});
}

TEST_F(BoardTest, ABurstOfTransfersIsSettledIntoOneChange) {
  startWith(kSettledByTheTest);
  board_->setChangeListener(heard_.listener());
  sendFrame(*i2c(), 0x3C);

  // Looking shows what the panel shows; nothing is settled or written before the board settles.
  EXPECT_EQ(board_->picture("i2c-1-3c"), framePicture());
  EXPECT_EQ(board_->changeCount(), 0U);
  EXPECT_TRUE(heard_.changes().empty());
  EXPECT_TRUE(busLog().empty());
  EXPECT_EQ(pictureIn(png("i2c-1-3c")), Picture(128, 64));

  board_->flush();
  EXPECT_EQ(board_->changeCount(), 1U);
  EXPECT_EQ(heard_.changes(),
            (std::vector<std::pair<std::string, Picture>>{{"i2c-1-3c", framePicture()}}));
  EXPECT_EQ(busLog().size(), 17U);
  EXPECT_EQ(pictureIn(png("i2c-1-3c")), framePicture());
}

TEST_F(BoardTest, APictureWaitsForItsTurnAndItsBusLinesWaitForIt) {
  startWith({std::chrono::milliseconds(1), std::chrono::hours(1), std::chrono::hours(1)});
  board_->setChangeListener(heard_.listener());
  const ino_t start = inode("i2c-1-3c");
  ASSERT_TRUE(i2c()->Tx(0x3C, Bytes{0x00, 0xAF, 0xA5}));  // on, every pixel lit

  // The burst ends and is settled by the board itself: the listener hears of it...
  ASSERT_TRUE(heard_.waitFor(1));
  EXPECT_EQ(board_->changeCount(), 1U);
  // ... while the PNG, written when the board started, waits for its next turn, and the line
  // waits for the PNG.
  EXPECT_EQ(inode("i2c-1-3c"), start);
  EXPECT_TRUE(busLog().empty());

  board_->flush();
  EXPECT_NE(inode("i2c-1-3c"), start);
  EXPECT_EQ(png("i2c-1-3c").pixels, Bytes(128 * 64, 255));
  EXPECT_EQ(busLog(), std::vector<std::string>{"i2c 1 3c 00 af a5"});
}

// What a test that waits for bus.log and then reads a picture relies on.
TEST_F(BoardTest, ALineInTheBusLogMeansThePictureShowsItsTransfer) {
  sendFrame(*i2c(), 0x3C);
  ASSERT_TRUE(waitUntil([&] { return busLog().size() >= 17; }));
  EXPECT_EQ(pictureIn(png("i2c-1-3c")), framePicture());
}

TEST_F(BoardTest, SwitchingAPanelOffSettlesEverythingAtOnce) {
  startWith(kSettledByTheTest);
  board_->setChangeListener(heard_.listener());

  // I²C: the display-off command, after a page that changed the frame.
  auto bus = i2c();
  sendFrame(*bus, 0x3C);
  board_->flush();
  ASSERT_TRUE(bus->Tx(0x3C, withControl(0x40, Bytes(128, 0))));
  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0xAE}));
  const std::vector<std::string> lines = busLog();
  ASSERT_EQ(lines.size(), 19U);
  EXPECT_EQ(lines.back(), "i2c 1 3c 00 ae");
  EXPECT_EQ(png("i2c-1-3c").pixels, Bytes(128 * 64, 0));
  ASSERT_EQ(heard_.changes().size(), 2U);
  EXPECT_EQ(heard_.changes().back(), (std::pair<std::string, Picture>{"i2c-1-3c", {128, 64}}));

  // SPI: the reset line held low, after a command that was not settled yet.
  auto conn = spi("SPI0.0");
  ASSERT_TRUE(conn->Tx(Bytes{0xAF, 0xA5}));
  board_->flush();
  ASSERT_EQ(png("spi-0.0").pixels, Bytes(128 * 64, 255));
  ASSERT_TRUE(conn->Tx(Bytes{0xA7}));
  ASSERT_TRUE(pinByName("GPIO25")->Out(Level::Low));
  EXPECT_EQ(busLog().back(), "spi 0.0 0 a7");
  EXPECT_EQ(png("spi-0.0").pixels, Bytes(128 * 64, 0));
}

// What a run leaves: each panel it used as it is now (switched off) and as it was just before,
// and nothing of the panels it never used.
TEST_F(BoardTest, ASwitchOffKeepsWhatThePanelShowedAndFinishForgetsUnusedPanels) {
  startWith(kSettledByTheTest);
  const auto exists = [&](const std::string& name) {
    return std::filesystem::exists(dir_ + "/" + name + ".png");
  };
  // A run before this one left a picture of what it showed before a switch-off.
  std::filesystem::copy_file(dir_ + "/spi-0.0.png", dir_ + "/spi-0.1-before-off.png");
  startWith(kSettledByTheTest);
  EXPECT_FALSE(exists("spi-0.1-before-off"));

  auto bus = i2c();
  sendFrame(*bus, 0x3C);  // I²C: display off
  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0xAE}));
  auto conn = spi("SPI0.0");  // SPI: its reset line held low
  ASSERT_TRUE(conn->Tx(Bytes{0xAF, 0xA5}));
  ASSERT_TRUE(pinByName("GPIO25")->Out(Level::Low));
  board_->finish();

  EXPECT_EQ(pictureIn(png("i2c-1-3c")), Picture(128, 64));
  EXPECT_EQ(pictureIn(png("i2c-1-3c-before-off")), framePicture());
  EXPECT_EQ(png("spi-0.0").pixels, Bytes(128 * 64, 0));
  EXPECT_EQ(png("spi-0.0-before-off").pixels, Bytes(128 * 64, 255));
  for (const char* unused : {"i2c-1-3d", "spi-0.1", "i2c-1-3d-before-off", "spi-0.1-before-off"}) {
    EXPECT_FALSE(exists(unused)) << unused;
  }
}

TEST_F(BoardTest, FinishWritesWhatIsLeftAndThenSettlesEachTransfer) {
  startWith(kSettledByTheTest);
  board_->setChangeListener(heard_.listener());
  auto bus = i2c();
  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0xAF, 0xA5}));
  board_->finish();
  EXPECT_EQ(png("i2c-1-3c").pixels, Bytes(128 * 64, 255));
  EXPECT_EQ(busLog(), std::vector<std::string>{"i2c 1 3c 00 af a5"});
  EXPECT_EQ(heard_.changes().size(), 1U);

  // Entire display off again: the memory, all dark, shows.
  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0xA4}));
  EXPECT_EQ(png("i2c-1-3c").pixels, Bytes(128 * 64, 0));
  EXPECT_EQ(busLog().size(), 2U);
  EXPECT_EQ(heard_.changes().size(), 2U);
}

// What the show listener heard: each change of a panel's picture or light, by its light.
class Lights {
 public:
  Board::ShowListener listener() {
    return [this](std::string_view, const Picture&, Light light) {
      const std::lock_guard lock(mutex_);
      heard_.push_back(light);
    };
  }
  std::vector<Light> heard() const {
    const std::lock_guard lock(mutex_);
    return heard_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Light> heard_;
};

TEST_F(BoardTest, ALitPixelsGreyFollowsTheContrast) {
  startWith(kSettledByTheTest);
  board_->setChangeListener(heard_.listener());
  Lights lights;
  board_->setShowListener(lights.listener());
  auto bus = i2c();
  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0xAF, 0xA5}));  // every pixel lit
  board_->flush();

  struct Case {
    std::uint8_t contrast;
    std::uint8_t grey;
  };
  // Full white from the power-on contrast up, then in proportion down to a floor.
  for (const Case c : {Case{0xFF, 255}, Case{0x80, 255}, Case{0x7F, 255}, Case{0x7E, 253},
                       Case{0x40, 160}, Case{0x10, 88}, Case{0x01, 65}, Case{0x00, 64}}) {
    ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0x81, c.contrast}));
    board_->flush();
    const auto d = png("i2c-1-3c");
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.pixels, Bytes(128 * 64, c.grey)) << int{c.contrast};
    EXPECT_EQ(d.description, "");
  }

  // A new contrast is no new picture: the change listener heard the switch-on alone, the show
  // listener each light as it was settled.
  EXPECT_EQ(board_->changeCount(), 1U);
  EXPECT_EQ(heard_.changes().size(), 1U);
  EXPECT_EQ(lights.heard(), (std::vector<Light>{{true, 0x7F},
                                                {true, 0xFF},
                                                {true, 0x80},
                                                {true, 0x7F},
                                                {true, 0x7E},
                                                {true, 0x40},
                                                {true, 0x10},
                                                {true, 0x01},
                                                {true, 0x00}}));
}

TEST_F(BoardTest, ASwitchedOffPanelIsDarkAndSaysSoWhileItsLastPictureStaysWhite) {
  startWith(kSettledByTheTest);
  Lights lights;
  board_->setShowListener(lights.listener());
  EXPECT_EQ(png("i2c-1-3c").description, "switched off");  // as it powers up

  auto bus = i2c();
  sendFrame(*bus, 0x3C);
  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0x81, 0x10}));
  board_->flush();
  const auto dim = png("i2c-1-3c");
  ASSERT_EQ(dim.error, "");
  EXPECT_EQ(dim.description, "");
  EXPECT_EQ(dim.pixels[0], 88);  // the frame's corner

  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0xAE}));
  const auto off = png("i2c-1-3c");
  EXPECT_EQ(off.pixels, Bytes(128 * 64, 0));
  EXPECT_EQ(off.description, "switched off");
  const auto before = png("i2c-1-3c-before-off");
  EXPECT_EQ(pictureIn(before), framePicture());
  EXPECT_EQ(before.pixels[0], 255);
  EXPECT_EQ(before.description, "");
  EXPECT_EQ(lights.heard(), (std::vector<Light>{{true, 0x10}, {false, 0x10}}));

  // Switched on with the memory clear, the panel is lit though its picture stays dark.
  ASSERT_TRUE(bus->Tx(0x3C, withControl(0x40, Bytes(1024, 0))));
  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0xAF}));
  board_->flush();
  EXPECT_EQ(png("i2c-1-3c").description, "");
  EXPECT_EQ(lights.heard().back(), (Light{true, 0x10}));
}

TEST_F(BoardTest, WithoutAFileDirectoryTheBoardWritesNothing) {
  setUpBoard({});
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  startBoard();
  auto bus = i2c();
  ASSERT_TRUE(bus->Tx(0x3C, Bytes{0x00, 0xAF, 0xA5}));
  EXPECT_TRUE(board_->picture("i2c-1-3c")->lit(0, 0));
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST(BusLogLineTest, Formats) {
  EXPECT_EQ(i2cLogLine(1, 0x3C, Bytes{0x00, 0xAE, 0x0F}), "i2c 1 3c 00 ae 0f\n");
  EXPECT_EQ(i2cLogLine(1, 0x3C, Bytes{}), "i2c 1 3c\n");
  EXPECT_EQ(spiLogLine(0, 1, true, Bytes{0xFF, 0x00, 0x81}), "spi 0.1 1 ff 00 81\n");
  EXPECT_EQ(spiLogLine(0, 0, false, Bytes{}), "spi 0.0 0\n");
}

// The encoder's lines watched as the knob watches them: A, B and the switch.
std::vector<WatchedLine> knobLines() {
  return {{pinByName("GPIO5"), {}}, {pinByName("GPIO6"), {}}, {pinByName("P1_33"), {}}};
}

// The edges of the next wait, as "0- 1- 0+ 1+": the line's place in the watch and its level.
std::string nextEdges(EdgeWatch& watch, const net::Canceller& stop) {
  std::vector<Edge> edges;
  auto woken = watch.Wait(edges, stop);
  if (!woken || !*woken) return "none";
  std::string out;
  std::chrono::nanoseconds last{0};
  for (const Edge& e : edges) {
    if (!out.empty()) out += ' ';
    out += std::to_string(e.line) + (e.level == Level::High ? "+" : "-");
    if (e.at <= last) out += "(out of order)";
    last = e.at;
  }
  return out;
}

TEST_F(BoardTest, TheEncoderMakesTheEdgesOfItsTurnsAndPressesOnTheWatchedLines) {
  EXPECT_TRUE(board_->encoder().requests().empty());
  auto watch = watchEdges(knobLines());
  ASSERT_TRUE(watch) << watch.error().message();
  EXPECT_EQ(board_->encoder().requests(), (std::vector<std::vector<int>>{{5, 6, 13}}));
  EXPECT_EQ(*(*watch)->Levels(), (std::vector<Level>{Level::High, Level::High, Level::High}));
  auto stop = net::Canceller::make();
  ASSERT_TRUE(stop);

  board_->encoder().turn(1);
  EXPECT_EQ(nextEdges(**watch, *stop), "0- 1- 0+ 1+");
  board_->encoder().turn(-2);
  board_->encoder().press(1);
  EXPECT_EQ(nextEdges(**watch, *stop), "1- 0- 1+ 0+ 1- 0- 1+ 0+ 2- 2+");

  // The lines are held: a second watch, or driving one, is refused as by the kernel.
  EXPECT_EQ(watchEdges(knobLines()).error().message(),
            "GPIO5: request as input on /dev/gpiochip0: device or resource busy");
  EXPECT_EQ(pinByName("GPIO6")->Out(Level::Low).error().message(),
            "GPIO6: request as output on /dev/gpiochip0: device or resource busy");
  // The stop ends a wait at once.
  std::thread stopper([&] { stop->cancel(); });
  EXPECT_EQ(nextEdges(**watch, *stop), "none");
  stopper.join();

  // Released with the watch; the record keeps it.
  watch->reset();
  EXPECT_FALSE(board_->encoder().watched(5));
  ASSERT_TRUE(pinByName("GPIO6")->Out(Level::Low));
  EXPECT_EQ(board_->encoder().requests().size(), 1U);
}

TEST_F(BoardTest, LinesTheBoardHoldsCannotBeWatched) {
  const struct {
    const char* name;
    std::vector<WatchedLine> lines;
    std::string want;
  } cases[] = {
      {"the chip select of SPI0.0",
       {{pinByName("GPIO5"), {}}, {pinByName("P1_24"), {}}},
       "GPIO8: request as input on /dev/gpiochip0: device or resource busy"},
      {"a line driven as an output",
       {{pinByName("GPIO24"), {}}},
       "GPIO24: request as input on /dev/gpiochip0: device or resource busy"},
  };
  ASSERT_TRUE(pinByName("GPIO24")->Out(Level::High));
  for (const auto& c : cases) {
    auto watch = watchEdges(c.lines);
    ASSERT_FALSE(watch) << c.name;
    EXPECT_EQ(watch.error().message(), c.want) << c.name;
  }
  EXPECT_TRUE(board_->encoder().requests().empty());
}

TEST_F(BoardTest, AWatchNobodyReadsKeepsItsNewestEdges) {
  auto watch = watchEdges(knobLines());
  ASSERT_TRUE(watch);
  auto stop = net::Canceller::make();
  ASSERT_TRUE(stop);
  const int detents = static_cast<int>(Encoder::kQueuedEdges);  // four times the room
  board_->encoder().turn(detents);
  board_->encoder().press(1);
  std::size_t read = 0;
  std::string last;
  while (read < Encoder::kQueuedEdges) {
    std::vector<Edge> edges;
    ASSERT_TRUE(*(*watch)->Wait(edges, *stop));
    ASSERT_LE(edges.size(), EdgeWatch::kMaxEdges);
    read += edges.size();
    last = std::to_string(edges.back().line) + (edges.back().level == Level::High ? "+" : "-");
  }
  EXPECT_EQ(read, Encoder::kQueuedEdges);
  EXPECT_EQ(last, "2+") << "the press, made last, is there";
}

}  // namespace
}  // namespace platform::host::virt
