#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/driver.h"
#include "platform/host/host.h"

namespace platform::host {
namespace {

class InitTest : public ::testing::Test {
 protected:
  void SetUp() override { resetForTest(); }
  void TearDown() override { resetForTest(); }

  // Registers a driver that notes its name in `ran` and concludes `outcome`.
  void add(std::string name, int order, DriverOutcome outcome) {
    registerDriver({name, order, [this, name, outcome] {
                      ran.push_back(name);
                      return outcome;
                    }});
  }

  std::vector<std::string> ran;
};

std::vector<std::string> texts(const std::vector<DriverFailure>& list) {
  std::vector<std::string> out;
  for (const DriverFailure& f : list) out.push_back(f.text());
  return out;
}

TEST_F(InitTest, RunsDriversByOrderThenNameAndSortsTheirOutcomes) {
  add("spidev", 20, DriverOutcome::Skipped(Error("no SPI port found")));
  add("gpio", 10, DriverOutcome::Loaded());
  add("i2c", 20, DriverOutcome::Failed(Error("open /dev/i2c-1: permission denied")));
  add("board", 0, DriverOutcome::Loaded());
  add("extra", 20, DriverOutcome::Skipped(Error("nothing to do")));

  auto report = Init();
  ASSERT_TRUE(report.has_value()) << report.error().message();
  EXPECT_EQ(ran, (std::vector<std::string>{"board", "gpio", "extra", "i2c", "spidev"}));
  EXPECT_EQ(report->loaded, (std::vector<std::string>{"board", "gpio"}));
  EXPECT_EQ(texts(report->skipped),
            (std::vector<std::string>{"extra: nothing to do", "spidev: no SPI port found"}));
  EXPECT_EQ(texts(report->failed),
            (std::vector<std::string>{"i2c: open /dev/i2c-1: permission denied"}));
  ASSERT_TRUE(report->failed[0].error.has_value());
}

TEST_F(InitTest, FailureTextWithoutReasonReadsNil) {
  EXPECT_EQ((DriverFailure{"rpi", std::nullopt}.text()), "rpi: <nil>");
  add("quiet", 0, DriverOutcome{DriverOutcome::Kind::skipped, std::nullopt});
  auto report = Init();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(texts(report->skipped), (std::vector<std::string>{"quiet: <nil>"}));
}

TEST_F(InitTest, RunsDriversOnceEvenWhenCalledFromManyThreads) {
  std::atomic<int> runs = 0;
  registerDriver({"counted", 0, [&runs] {
                    ++runs;
                    return DriverOutcome::Skipped(Error("idle"));
                  }});
  std::vector<std::thread> threads;
  std::atomic<int> sameReports = 0;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&sameReports] {
      auto report = Init();
      if (report && report->skipped.size() == 1) ++sameReports;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(sameReports, 4);
}

TEST_F(InitTest, TwoDriversUnderOneNameStopInitBeforeAnyRuns) {
  add("gpio", 0, DriverOutcome::Loaded());
  add("gpio", 5, DriverOutcome::Loaded());
  auto report = Init();
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().message(), "host driver \"gpio\" is registered twice");
  EXPECT_TRUE(ran.empty());
  EXPECT_FALSE(Init().has_value()) << "the first result is kept";
}

TEST_F(InitTest, ResetForgetsDriversAndTheCachedResult) {
  add("first", 0, DriverOutcome::Loaded());
  ASSERT_TRUE(Init().has_value());
  resetForTest();
  add("second", 0, DriverOutcome::Loaded());
  auto report = Init();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->loaded, (std::vector<std::string>{"second"}));
}

}  // namespace
}  // namespace platform::host
