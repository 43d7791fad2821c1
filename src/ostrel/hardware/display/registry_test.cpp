#include "ostrel/hardware/display/registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel/hardware/display/block_for_test.h"
#include "platform/log/log_capture_for_test.h"
#include "platform/text/quote.h"

namespace ostrel::hardware::display {
namespace {

using testing::block;

using Lines = std::vector<std::string>;

// A display that remembers the block it was made from, in its type.
class NamedDisplay final : public Display {
 public:
  explicit NamedDisplay(std::string type) : type_(std::move(type)) {}
  const platform::raster::ColorModel& ColorModel() const override {
    return platform::raster::rgba64Model();
  }
  Rectangle Bounds() const override { return {}; }
  Color At(int, int) const override { return {}; }
  void Set(int, int, Color) override {}
  platform::Status Draw(Rectangle, const platform::raster::Image&, Point) override { return {}; }
  platform::Status DrawChanges(const pixel::VerticalLSB&) override { return {}; }
  platform::Status Fill(Color) override { return {}; }
  platform::Status Halt() override { return {}; }
  platform::Status SwitchOn() override { return {}; }
  platform::Status SetContrast(std::uint8_t) override { return {}; }
  std::uint8_t StartContrast() const override { return 0xFF; }
  platform::Status Refresh() override { return {}; }
  Point Size() const override { return {}; }
  std::string Type() const override { return type_; }

 private:
  std::string type_;
};

const platform::Error& wiringFault() {
  static const platform::Error err("invalid reset pin \"GPIO99\"");
  return err;
}

const bool kRegistered = []() noexcept {
  Register("test-panel",
           [](const config::DisplayConfig& block) -> platform::Result<std::unique_ptr<Display>> {
             return std::make_unique<NamedDisplay>(block.Type + " " + block.Size);
           });
  Register("test-broken",
           [](const config::DisplayConfig&) -> platform::Result<std::unique_ptr<Display>> {
             return platform::fail(wiringFault());
           });
  return true;
}();

TEST(DisplayRegistryTest, LoadHandsTheWholeBlockToTheNamedDriver) {
  ASSERT_TRUE(kRegistered);
  const platform::log::testing::LogCapture log;
  const auto display = Load(block({{"type", "test-panel"}, {"size", "96x16"}}));
  ASSERT_TRUE(display) << display.error().message();
  EXPECT_EQ((*display)->Type(), "test-panel 96x16");

  const auto broken = Load(block({{"type", "test-broken"}}));
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().same(wiringFault()));

  EXPECT_EQ(log.lines(), (Lines{
                             R"(level=debug msg="load display driver" type=test-panel)",
                             R"(level=debug msg="load display driver" type=test-broken)",
                         }));
}

TEST(DisplayRegistryTest, NamesMatchExactly) {
  for (const std::string type : {"Test-panel", "TEST-PANEL", "test-panel ", ""}) {
    const auto display = Load(block({{"type", type}}));
    ASSERT_FALSE(display) << type;
    EXPECT_EQ(display.error().message(),
              "display driver " + platform::text::quote(type) + " is unknown");
  }
}

TEST(DisplayRegistryTest, RegistrationIsTracedByName) {
  const platform::log::testing::LogCapture log;
  Register("test-late", nullptr);
  EXPECT_EQ(log.lines(), (Lines{R"(level=trace msg="register display driver" type=test-late)"}));
}

TEST(DisplayRegistryDeathTest, ASecondRegistrationStopsTheProgram) {
  EXPECT_DEATH(Register("test-panel", nullptr), "^driver test-panel is already registered\n$");
}

}  // namespace
}  // namespace ostrel::hardware::display
