#include "platform/host/linux/board.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "platform/host/linux/fd.h"
#include "platform/text/quote.h"

namespace platform::host::linux_ {
namespace {

constexpr const char* kModelPath = "/proc/device-tree/model";

// The 40-pin header shared by every Raspberry Pi since the Model B+; ground and power
// positions carry no GPIO line and are left out.
constexpr std::array<HeaderPin, 28> kFortyPinHeader = {{
    {3, 2},   {5, 3},   {7, 4},   {8, 14},  {10, 15}, {11, 17}, {12, 18},
    {13, 27}, {15, 22}, {16, 23}, {18, 24}, {19, 10}, {21, 9},  {22, 25},
    {23, 11}, {24, 8},  {26, 7},  {27, 0},  {28, 1},  {29, 5},  {31, 6},
    {32, 12}, {33, 13}, {35, 19}, {36, 16}, {37, 26}, {38, 20}, {40, 21},
}};

constexpr std::string_view kPiPrefix = "Raspberry Pi";

// The device tree's model is a NUL-terminated string; some firmware adds a newline.
std::string trimModel(std::string model) {
  while (!model.empty() && (model.back() == '\0' || model.back() == '\n' || model.back() == ' ')) {
    model.pop_back();
  }
  return model;
}

// The first word after "Raspberry Pi ", the generation ("4", "400", "5", "Zero", "Model"), or
// after "Compute Module " for those.
std::string_view generation(std::string_view rest) {
  if (rest.starts_with("Compute Module ")) rest.remove_prefix(15);
  return rest.substr(0, rest.find(' '));
}

Result<std::string> readModel(Sys& sys) {
  auto fd = openFd(sys, kModelPath, O_RDONLY | O_CLOEXEC);
  if (!fd) return std::unexpected(fd.error());
  std::string model;
  std::array<std::byte, 256> buf;
  for (;;) {
    const std::int64_t n = sys.read(fd->get(), buf);
    if (n < 0) return fail(sysError(std::string("read ") + kModelPath, static_cast<int>(-n)));
    if (n == 0) break;
    model.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(n));
  }
  return trimModel(std::move(model));
}

}  // namespace

Board boardFromModel(std::string model) {
  Board board;
  board.model = std::move(model);
  std::string_view m = board.model;
  if (!m.starts_with(kPiPrefix) || (m.size() > kPiPrefix.size() && m[kPiPrefix.size()] != ' ')) {
    return board;
  }
  board.raspberryPi = true;
  std::string_view rest = m.substr(std::min(m.size(), kPiPrefix.size() + 1));
  const std::string_view gen = generation(rest);
  // The Pi 5 family drives its header through the RP1 I/O chip; earlier Pis through the SoC's
  // own controller, labelled bcm2711 on the Pi 4 with recent kernels and bcm2835 otherwise.
  if (gen.starts_with('5')) {
    board.gpioChipLabels = {"pinctrl-rp1"};
  } else {
    board.gpioChipLabels = {"pinctrl-bcm2835", "pinctrl-bcm2711"};
  }
  // Compute Modules have no header; the first Model A and B have the older 26-pin one.
  const bool computeModule = rest.starts_with("Compute Module");
  const bool firstModel = gen == "Model" && !rest.starts_with("Model A Plus") &&
                          !rest.starts_with("Model B Plus") && !rest.starts_with("Model A+") &&
                          !rest.starts_with("Model B+");
  if (!computeModule && !firstModel) {
    board.header = "P1";
    board.pins = kFortyPinHeader;
  }
  return board;
}

DriverOutcome detectBoard(Sys& sys, Board& board) {
  auto model = readModel(sys);
  if (!model) {
    const SysErrno* err = model.error().as<SysErrno>();
    if (err != nullptr && err->value == ENOENT) {
      return DriverOutcome::Skipped(
          Error(std::string("not a Raspberry Pi: ") + kModelPath + " is missing"));
    }
    return DriverOutcome::Failed(model.error());
  }
  board = boardFromModel(std::move(*model));
  if (!board.raspberryPi) {
    return DriverOutcome::Skipped(Error("not a Raspberry Pi: " + text::quote(board.model)));
  }
  return DriverOutcome::Loaded();
}

}  // namespace platform::host::linux_
