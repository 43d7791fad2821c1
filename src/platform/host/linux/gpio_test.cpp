#include "platform/host/linux/gpio.h"

#include <gtest/gtest.h>
#include <linux/gpio.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/host/linux/fake_kernel.h"
#include "platform/host/linux/gpio_line.h"

namespace platform::host::linux_ {
namespace {

// The names a Raspberry Pi's device tree gives the lines of its SoC GPIO controller.
std::vector<std::string> piLineNames(std::size_t count) {
  std::vector<std::string> names = {
      "ID_SDA",    "ID_SCL",   "SDA1",     "SCL1",     "GPIO_GCLK", "GPIO5",  "GPIO6", "SPI_CE1_N",
      "SPI_CE0_N", "SPI_MISO", "SPI_MOSI", "SPI_SCLK", "GPIO12",    "GPIO13", "TXD1",  "RXD1"};
  for (int n = 16; n <= 27; ++n) names.push_back("GPIO" + std::to_string(n));
  names.push_back("RGMII_MDIO");
  names.resize(count);  // the rest unnamed
  return names;
}

class GpioTest : public ::testing::Test {
 protected:
  void SetUp() override { resetForTest(); }
  void TearDown() override { resetForTest(); }

  // A Raspberry Pi 4: the SoC controller, and the firmware's expander with named lines.
  void fakePi4() {
    board = boardFromModel("Raspberry Pi 4 Model B Rev 1.4");
    kernel.addGpioChip(0, "pinctrl-bcm2711", piLineNames(58));
    kernel.addGpioChip(1, "raspberrypi-exp-gpio",
                       {"BT_ON", "WL_ON", "PWR_LED_OFF", "GLOBAL_RESET", "VDD_SD_IO_SEL",
                        "CAM_GPIO", "SD_PWR_ON", ""});
  }

  static int numberOf(std::string_view name) {
    Pin* pin = pinByName(name);
    return pin == nullptr ? -2 : pin->Number();
  }

  FakeKernel kernel;
  Board board;
};

TEST_F(GpioTest, Pi4HeaderLinesGoByNumberPositionAndKernelName) {
  fakePi4();
  ASSERT_EQ(registerGpioChips(kernel, board).kind, DriverOutcome::Kind::loaded);

  Pin* gpio24 = pinByName("GPIO24");
  ASSERT_NE(gpio24, nullptr);
  EXPECT_EQ(gpio24->Name(), "GPIO24");
  EXPECT_EQ(gpio24->Number(), 24);
  EXPECT_EQ(pinByName("24"), gpio24);
  EXPECT_EQ(pinByName("P1_18"), gpio24);
  EXPECT_EQ(pinByName("SDA1"), pinByName("P1_3"));
  EXPECT_EQ(pinByName("SDA1")->Name(), "GPIO2");

  const struct {
    const char* name;
    int number;  // -2: no such pin
  } cases[] = {
      {"GPIO0", 0},       {"ID_SDA", 0},      {"P1_27", 0},     {"GPIO57", 57},
      {"P1_40", 21},      {"P1_22", 25},      {"SPI_CE0_N", 8}, {"P1_24", 8},
      {"RGMII_MDIO", 28}, {"PWR_LED_OFF", 2},  // the expander's line 2, under its kernel name only
      {"GPIO58", -2},     {"P1_1", -2},       {"P1_41", -2},    {"gpio24", -2},
  };
  for (const auto& c : cases) EXPECT_EQ(numberOf(c.name), c.number) << c.name;
  EXPECT_EQ(pinByName("PWR_LED_OFF")->Name(), "PWR_LED_OFF");
  EXPECT_NE(pinByName("PWR_LED_OFF"), pinByName("2"));

  // The expander's unnamed line cannot be named, so its chip is held only for named lines.
  EXPECT_EQ(kernel.openPaths(), (std::multiset<std::string>{"/dev/gpiochip0", "/dev/gpiochip1"}));
}

TEST_F(GpioTest, Pi5NumbersTheLinesOfTheRP1ChipWhateverItsChipNumber) {
  board = boardFromModel("Raspberry Pi 5 Model B Rev 1.0");
  // The SoC's own controllers come first and one of them even has a line named GPIO2.
  for (int n = 0; n < 4; ++n) {
    kernel.addGpioChip(n, "gpio-brcmstb@107d5085" + std::to_string(n), {"GPIO2", "", "", ""});
  }
  std::vector<std::string> rp1 = {"ID_SD", "ID_SC"};
  for (int n = 2; n <= 27; ++n) rp1.push_back("GPIO" + std::to_string(n));
  rp1.push_back("PCIE_RP1_WAKE");
  rp1.resize(54);
  kernel.addGpioChip(4, "pinctrl-rp1", rp1);

  ASSERT_EQ(registerGpioChips(kernel, board).kind, DriverOutcome::Kind::loaded);
  ASSERT_NE(pinByName("GPIO4"), nullptr);
  EXPECT_EQ(pinByName("P1_7"), pinByName("GPIO4"));
  ASSERT_TRUE(pinByName("GPIO4")->Out(Level::High).has_value());
  auto requests = kernel.ioctls(GPIO_V2_GET_LINE_IOCTL);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/dev/gpiochip4");
  EXPECT_EQ(requests[0].argAs<gpio_v2_line_request>().offsets[0], 4u);
  // The RP1 chip's names win over the same names on other chips.
  EXPECT_EQ(pinByName("P1_3"), pinByName("GPIO2"));
  EXPECT_EQ(numberOf("PCIE_RP1_WAKE"), 28);
}

TEST_F(GpioTest, OtherBoardsNumberTheLinesOfTheLowestNumberedChip) {
  kernel.addGpioChip(1, "gpio-1", {"", "", "LED"});
  kernel.addGpioChip(0, "gpio-0", {"", ""});
  ASSERT_EQ(registerGpioChips(kernel, board).kind, DriverOutcome::Kind::loaded);
  EXPECT_EQ(numberOf("GPIO1"), 1);
  EXPECT_EQ(numberOf("GPIO2"), -2);
  EXPECT_EQ(numberOf("LED"), 2);
  EXPECT_EQ(numberOf("P1_3"), -2);
}

TEST_F(GpioTest, OutRequestsTheLineOnceAndSetsItEveryTime) {
  // The line is held under the name the program gives the layer.
  setConsumer("gpio-test");
  fakePi4();
  ASSERT_EQ(registerGpioChips(kernel, board).kind, DriverOutcome::Kind::loaded);
  Pin* pin = pinByName("GPIO24");
  ASSERT_TRUE(pin->Out(Level::High).has_value());
  ASSERT_TRUE(pin->Out(Level::Low).has_value());
  ASSERT_TRUE(pin->Out(Level::Low).has_value());

  auto requests = kernel.ioctls(GPIO_V2_GET_LINE_IOCTL);
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].arg.size(), sizeof(gpio_v2_line_request));
  EXPECT_EQ(requests[0].path, "/dev/gpiochip0");
  const auto req = requests[0].argAs<gpio_v2_line_request>();
  EXPECT_EQ(req.num_lines, 1u);
  EXPECT_EQ(req.offsets[0], 24u);
  EXPECT_STREQ(req.consumer, "gpio-test");
  EXPECT_EQ(req.config.flags, GPIO_V2_LINE_FLAG_OUTPUT);
  ASSERT_EQ(req.config.num_attrs, 1u);
  EXPECT_EQ(req.config.attrs[0].attr.id, GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES);
  EXPECT_EQ(req.config.attrs[0].attr.values, 1u) << "the line starts at the first level";
  EXPECT_EQ(req.config.attrs[0].mask, 1u);

  auto sets = kernel.ioctls(GPIO_V2_LINE_SET_VALUES_IOCTL);
  ASSERT_EQ(sets.size(), 3u);
  const std::uint64_t wantBits[] = {1, 0, 0};
  for (std::size_t i = 0; i < sets.size(); ++i) {
    EXPECT_EQ(sets[i].path, "/dev/gpiochip0 line 24");
    ASSERT_EQ(sets[i].arg.size(), sizeof(gpio_v2_line_values));
    const auto values = sets[i].argAs<gpio_v2_line_values>();
    EXPECT_EQ(values.bits, wantBits[i]) << i;
    EXPECT_EQ(values.mask, 1u);
  }

  // The chips and the line request are released with the registry.
  resetForTest();
  EXPECT_TRUE(kernel.openPaths().empty());
}

TEST_F(GpioTest, OutReportsTheLineAndTheKernelsReason) {
  fakePi4();
  ASSERT_EQ(registerGpioChips(kernel, board).kind, DriverOutcome::Kind::loaded);
  Pin* pin = pinByName("P1_18");

  kernel.failIoctl("/dev/gpiochip0", GPIO_V2_GET_LINE_IOCTL, EBUSY);
  auto busy = pin->Out(Level::High);
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error().message(),
            "GPIO24: request as output on /dev/gpiochip0: device or resource busy");
  EXPECT_EQ(busy.error().as<SysErrno>()->value, EBUSY);
  EXPECT_TRUE(kernel.ioctls(GPIO_V2_LINE_SET_VALUES_IOCTL).empty());

  // A later Out asks again, and a refused set names the level.
  kernel.failIoctl("/dev/gpiochip0", GPIO_V2_GET_LINE_IOCTL, 0);
  kernel.failIoctl("/dev/gpiochip0 line 24", GPIO_V2_LINE_SET_VALUES_IOCTL, EIO);
  auto refused = pin->Out(Level::High);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "GPIO24: set high: input/output error");
  EXPECT_EQ(kernel.ioctls(GPIO_V2_GET_LINE_IOCTL).size(), 2u);
}

TEST_F(GpioTest, ReportsSkippedAndFailedChips) {
  DriverOutcome none = registerGpioChips(kernel, board);
  EXPECT_EQ(none.kind, DriverOutcome::Kind::skipped);
  EXPECT_EQ(none.reason->message(), "no GPIO chip in /dev");

  kernel.addDevEntry("gpiochip");  // not a chip: no number
  kernel.addGpioChip(0, "gpio-0", {"A", "B"});
  kernel.addGpioChip(1, "gpio-1", {"C"});
  kernel.failOpen("/dev/gpiochip1", EACCES);
  DriverOutcome denied = registerGpioChips(kernel, board);
  EXPECT_EQ(denied.kind, DriverOutcome::Kind::failed);
  EXPECT_EQ(denied.reason->message(), "open /dev/gpiochip1: permission denied");
  EXPECT_EQ(numberOf("GPIO1"), 1) << "the chips that opened are registered";

  // Without its lowest-numbered chip, another board numbers no lines at all.
  resetForTest();
  kernel.failOpen("/dev/gpiochip1", 0);
  kernel.failOpen("/dev/gpiochip0", EACCES);
  EXPECT_EQ(registerGpioChips(kernel, board).kind, DriverOutcome::Kind::failed);
  EXPECT_EQ(numberOf("GPIO0"), -2);
  EXPECT_EQ(numberOf("C"), 0);

  kernel.failListing(EACCES);
  DriverOutcome unlisted = registerGpioChips(kernel, board);
  EXPECT_EQ(unlisted.kind, DriverOutcome::Kind::failed);
  EXPECT_EQ(unlisted.reason->message(), "list /dev: permission denied");
}

TEST_F(GpioTest, APiWithoutItsGpioChipFailsAndNumbersNoLines) {
  board = boardFromModel("Raspberry Pi 5 Model B Rev 1.0");
  kernel.addGpioChip(0, "gpio-brcmstb@107d508500", {"", "RP1_RUN"});
  DriverOutcome outcome = registerGpioChips(kernel, board);
  EXPECT_EQ(outcome.kind, DriverOutcome::Kind::failed);
  EXPECT_EQ(outcome.reason->message(),
            "Raspberry Pi 5 Model B Rev 1.0: no GPIO chip labelled pinctrl-rp1");
  EXPECT_EQ(numberOf("GPIO1"), -2);
  EXPECT_EQ(numberOf("RP1_RUN"), 1);
}

// The lines of an encoder with its switch: both channels as they come, the switch debounced.
std::vector<WatchedLine> encoderLines() {
  return {{pinByName("GPIO5"), {}},
          {pinByName("P1_31"), {}},
          {pinByName("GPIO13"), std::chrono::microseconds(5000)}};
}

gpio_v2_line_event edge(std::uint32_t offset, bool rising, std::uint64_t ns) {
  gpio_v2_line_event e{};
  e.offset = offset;
  e.id = rising ? GPIO_V2_LINE_EVENT_RISING_EDGE : GPIO_V2_LINE_EVENT_FALLING_EDGE;
  e.timestamp_ns = ns;
  return e;
}

TEST_F(GpioTest, AWatchRequestsTheLinesTogetherAsPulledUpInputsWithBothEdges) {
  setConsumer("gpio-test");
  fakePi4();
  ASSERT_EQ(registerGpioChips(kernel, board).kind, DriverOutcome::Kind::loaded);
  auto watch = watchEdges(encoderLines());
  ASSERT_TRUE(watch) << watch.error().message();

  auto requests = kernel.ioctls(GPIO_V2_GET_LINE_IOCTL);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/dev/gpiochip0");
  const auto req = requests[0].argAs<gpio_v2_line_request>();
  ASSERT_EQ(req.num_lines, 3u);
  EXPECT_EQ(req.offsets[0], 5u);
  EXPECT_EQ(req.offsets[1], 6u);
  EXPECT_EQ(req.offsets[2], 13u);
  EXPECT_STREQ(req.consumer, "gpio-test");
  EXPECT_EQ(req.config.flags, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING |
                                  GPIO_V2_LINE_FLAG_EDGE_FALLING | GPIO_V2_LINE_FLAG_BIAS_PULL_UP);
  EXPECT_EQ(req.event_buffer_size, 3 * GpioEdgeWatch::kQueuedEdgesPerLine);
  // The switch alone is debounced.
  ASSERT_EQ(req.config.num_attrs, 1u);
  EXPECT_EQ(req.config.attrs[0].attr.id, GPIO_V2_LINE_ATTR_ID_DEBOUNCE);
  EXPECT_EQ(req.config.attrs[0].attr.debounce_period_us, 5000u);
  EXPECT_EQ(req.config.attrs[0].mask, 0b100u);

  const std::string line = "/dev/gpiochip0 line 5,6,13";
  kernel.setLevels(line, 0b011);
  auto levels = (*watch)->Levels();
  ASSERT_TRUE(levels) << levels.error().message();
  EXPECT_EQ(*levels, (std::vector<Level>{Level::High, Level::High, Level::Low}));

  // The edges come in the kernel's order with its stamps, each named by its place in the watch.
  kernel.queueEdge(line, edge(5, false, 100));
  kernel.queueEdge(line, edge(6, false, 250));
  kernel.queueEdge(line, edge(13, true, 4'000'000'000));
  const platform::Result<net::Canceller> stop = net::Canceller::make();
  ASSERT_TRUE(stop);
  std::vector<Edge> edges;
  auto waited = (*watch)->Wait(edges, *stop);
  ASSERT_TRUE(waited) << waited.error().message();
  EXPECT_TRUE(*waited);
  EXPECT_EQ(edges, (std::vector<Edge>{{0, Level::Low, std::chrono::nanoseconds(100)},
                                      {1, Level::Low, std::chrono::nanoseconds(250)},
                                      {2, Level::High, std::chrono::seconds(4)}}));

  // It waited in poll on the line and the stop together.
  EXPECT_EQ(kernel.polls(), std::vector<std::size_t>{2});

  // With nothing queued it sleeps until the stop comes from another thread.
  edges.clear();
  std::thread stopper([&] { stop->cancel(); });
  waited = (*watch)->Wait(edges, *stop);
  stopper.join();
  ASSERT_TRUE(waited);
  EXPECT_FALSE(*waited);
  EXPECT_TRUE(edges.empty());

  // The request goes with the watch.
  watch->reset();
  EXPECT_EQ(kernel.openPaths().count(line), 0u);
}

TEST_F(GpioTest, AWatchThatCannotBeMadeSaysWhichLineAndWhy) {
  fakePi4();
  ASSERT_EQ(registerGpioChips(kernel, board).kind, DriverOutcome::Kind::loaded);
  const platform::Result<net::Canceller> stop = net::Canceller::make();
  ASSERT_TRUE(stop);

  kernel.failIoctl("/dev/gpiochip0", GPIO_V2_GET_LINE_IOCTL, EBUSY);
  kernel.holdLine(0, 6, "spi0 CS1");
  auto busy = watchEdges(encoderLines());
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().message(),
            "GPIO6: request as input on /dev/gpiochip0: device or resource busy (held by \"spi0 "
            "CS1\")");
  EXPECT_EQ(busy.error().as<SysErrno>()->value, EBUSY);
  kernel.failIoctl("/dev/gpiochip0", GPIO_V2_GET_LINE_IOCTL, EACCES);
  EXPECT_EQ(watchEdges(encoderLines()).error().message(),
            "GPIO5, GPIO6, GPIO13: request as input on /dev/gpiochip0: permission denied");
  kernel.failIoctl("/dev/gpiochip0", GPIO_V2_GET_LINE_IOCTL, 0);

  const std::vector<WatchedLine> twoChips = {{pinByName("GPIO5"), {}},
                                             {pinByName("PWR_LED_OFF"), {}}};
  EXPECT_EQ(watchEdges(twoChips).error().message(),
            "PWR_LED_OFF and GPIO5 are not lines of one GPIO chip");
  const std::vector<WatchedLine> twice = {{pinByName("GPIO5"), {}}, {pinByName("P1_29"), {}}};
  EXPECT_EQ(watchEdges(twice).error().message(), "GPIO5: watched twice");
  EXPECT_EQ(watchEdges({}).error().message(), "no line to watch");

  // A request that fails while watched is reported, not waited on for ever.
  auto watch = watchEdges(encoderLines());
  ASSERT_TRUE(watch);
  kernel.failIoctl("/dev/gpiochip0 line 5,6,13", GPIO_V2_LINE_GET_VALUES_IOCTL, EIO);
  EXPECT_EQ((*watch)->Levels().error().message(),
            "GPIO5, GPIO6, GPIO13: read levels: input/output error");
  // A stop that came first ends the wait before it begins.
  stop->cancel();
  std::vector<Edge> edges;
  auto waited = (*watch)->Wait(edges, *stop);
  ASSERT_TRUE(waited);
  EXPECT_FALSE(*waited);
}

}  // namespace
}  // namespace platform::host::linux_
