#include "platform/host/linux/board.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "platform/host/linux/fake_kernel.h"

namespace platform::host::linux_ {
namespace {

using Labels = std::vector<std::string_view>;
const Labels kBroadcom = {"pinctrl-bcm2835", "pinctrl-bcm2711"};
const Labels kRP1 = {"pinctrl-rp1"};

TEST(BoardFromModel, KnowsWhichPisHaveTheFortyPinHeaderAndWhereTheirLinesAre) {
  const struct {
    const char* model;
    bool pi;
    Labels labels;
    bool header;
  } cases[] = {
      {"Raspberry Pi 4 Model B Rev 1.4", true, kBroadcom, true},
      {"Raspberry Pi 400 Rev 1.0", true, kBroadcom, true},
      {"Raspberry Pi 3 Model B Plus Rev 1.3", true, kBroadcom, true},
      {"Raspberry Pi 2 Model B Rev 1.1", true, kBroadcom, true},
      {"Raspberry Pi Zero 2 W Rev 1.0", true, kBroadcom, true},
      {"Raspberry Pi Model B Plus Rev 1.2", true, kBroadcom, true},
      {"Raspberry Pi Model A+", true, kBroadcom, true},
      {"Raspberry Pi 5 Model B Rev 1.0", true, kRP1, true},
      {"Raspberry Pi 500 Rev 1.0", true, kRP1, true},
      // The first Model B has a 26-pin header, Compute Modules none.
      {"Raspberry Pi Model B Rev 2", true, kBroadcom, false},
      {"Raspberry Pi Compute Module 4 Rev 1.0", true, kBroadcom, false},
      {"Raspberry Pi Compute Module 5 Rev 1.0", true, kRP1, false},
      {"Pine64 PINE A64+", false, {}, false},
      {"Raspberry Pie", false, {}, false},
      {"", false, {}, false},
  };
  for (const auto& c : cases) {
    const Board b = boardFromModel(c.model);
    EXPECT_EQ(b.model, c.model);
    EXPECT_EQ(b.raspberryPi, c.pi) << c.model;
    EXPECT_EQ(b.gpioChipLabels, c.labels) << c.model;
    EXPECT_EQ(b.header, c.header ? "P1" : "") << c.model;
    EXPECT_EQ(b.pins.size(), c.header ? 28u : 0u) << c.model;
  }
}

TEST(BoardFromModel, FortyPinHeaderWiresEachOfGpio0To27ToOnePosition) {
  const Board b = boardFromModel("Raspberry Pi 4 Model B Rev 1.4");
  std::set<int> lines, positions;
  for (const HeaderPin& p : b.pins) {
    EXPECT_TRUE(lines.insert(p.line).second) << "GPIO" << p.line << " twice";
    EXPECT_TRUE(positions.insert(p.position).second) << "P1_" << p.position << " twice";
    EXPECT_GE(p.position, 1);
    EXPECT_LE(p.position, 40);
  }
  EXPECT_EQ(lines.size(), 28u);
  EXPECT_EQ(*lines.begin(), 0);
  EXPECT_EQ(*lines.rbegin(), 27);
  // Ground and power positions (1, 2, 4, 6, 9, 14, 17, 20, 25, 30, 34, 39) carry no line.
  for (int power : {1, 2, 4, 6, 9, 14, 17, 20, 25, 30, 34, 39}) {
    EXPECT_FALSE(positions.contains(power)) << power;
  }
  auto lineAt = [&b](int position) {
    for (const HeaderPin& p : b.pins) {
      if (p.position == position) return p.line;
    }
    return -1;
  };
  EXPECT_EQ(lineAt(3), 2);
  EXPECT_EQ(lineAt(18), 24);
  EXPECT_EQ(lineAt(22), 25);
  EXPECT_EQ(lineAt(27), 0);
  EXPECT_EQ(lineAt(40), 21);
}

class DetectBoardTest : public ::testing::Test {
 protected:
  FakeKernel kernel;
  Board board;
};

TEST_F(DetectBoardTest, ReadsTheDeviceTreeModelWithoutItsTerminator) {
  kernel.addFile("/proc/device-tree/model", std::string("Raspberry Pi 5 Model B Rev 1.0\0", 31));
  const DriverOutcome outcome = detectBoard(kernel, board);
  EXPECT_EQ(outcome.kind, DriverOutcome::Kind::loaded);
  EXPECT_EQ(board.model, "Raspberry Pi 5 Model B Rev 1.0");
  EXPECT_EQ(board.gpioChipLabels, kRP1);
  EXPECT_TRUE(kernel.openPaths().empty()) << "the model file is closed again";
}

TEST_F(DetectBoardTest, SkipsOtherBoardsAndFailsOnUnreadableModels) {
  DriverOutcome outcome = detectBoard(kernel, board);
  EXPECT_EQ(outcome.kind, DriverOutcome::Kind::skipped);
  EXPECT_EQ(outcome.reason->message(), "not a Raspberry Pi: /proc/device-tree/model is missing");

  kernel.addFile("/proc/device-tree/model", std::string("Pine64 PINE A64+\0", 17));
  outcome = detectBoard(kernel, board);
  EXPECT_EQ(outcome.kind, DriverOutcome::Kind::skipped);
  EXPECT_EQ(outcome.reason->message(), "not a Raspberry Pi: \"Pine64 PINE A64+\"");
  EXPECT_FALSE(board.raspberryPi);

  kernel.failOpen("/proc/device-tree/model", EACCES);
  outcome = detectBoard(kernel, board);
  EXPECT_EQ(outcome.kind, DriverOutcome::Kind::failed);
  EXPECT_EQ(outcome.reason->message(), "open /proc/device-tree/model: permission denied");
}

}  // namespace
}  // namespace platform::host::linux_
