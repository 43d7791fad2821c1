#include "ostrel/input/decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::input {
namespace {

using platform::host::Edge;
using platform::host::Level;

// Edges written as text, one a word: A or B (the channels) or S (the switch), then + for a rise
// or - for a fall, and @ the time in milliseconds: "A-@0 B-@1 A+@2 B+@3".
std::vector<Edge> edges(const std::string& text) {
  std::vector<Edge> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    const std::size_t line = word[0] == 'A'   ? Decoder::kChannelA
                             : word[0] == 'B' ? Decoder::kChannelB
                                              : Decoder::kSwitch;
    const Level level = word[1] == '+' ? Level::High : Level::Low;
    out.push_back({line, level, std::chrono::milliseconds(std::stoi(word.substr(3)))});
  }
  return out;
}

// The detents and presses, in order: "+" a detent clockwise, "-" one the other way, "P" a press.
std::string decoded(const std::string& text) {
  Decoder decoder(Level::High, Level::High);
  std::string out;
  for (const Edge& e : edges(text)) {
    const Step step = decoder.edge(e);
    if (step.turn > 0) out += '+';
    if (step.turn < 0) out += '-';
    if (step.press) out += 'P';
  }
  return out;
}

TEST(DecoderTest, CountsEachDetentOnceAndNothingThatIsNotOne) {
  const struct {
    const char* name;
    const char* edges;
    const char* want;
  } cases[] = {
      {"a detent clockwise", "A-@0 B-@1 A+@2 B+@3", "+"},
      {"a detent anticlockwise", "B-@0 A-@1 B+@2 A+@3", "-"},
      {"three clockwise", "A-@0 B-@1 A+@2 B+@3 A-@4 B-@5 A+@6 B+@7 A-@8 B-@9 A+@10 B+@11", "+++"},
      {"there and back", "A-@0 B-@1 A+@2 B+@3 B-@10 A-@11 B+@12 A+@13", "+-"},
      // Fast turns: edges a fraction of a millisecond apart, as the kernel stamps them.
      {"fast turns", "A-@0 B-@0 A+@0 B+@0 A-@1 B-@1 A+@1 B+@1", "++"},
      {"bounce on the channel that leads", "A-@0 A+@0 A-@0 B-@1 A+@2 B+@3", "+"},
      {"bounce on the channel that follows", "A-@0 B-@1 B+@1 B-@1 A+@2 B+@3", "+"},
      {"bounce at the last step", "A-@0 B-@1 A+@2 B+@3 B-@3 B+@3", "+"},
      {"half way and back to rest", "A-@0 B-@1 B+@2 A+@3", ""},
      {"a nudge that falls back", "A-@0 A+@1", ""},
      // The rise of A went missing: its state is skipped, that detent is dropped, and the next
      // fall of A, which repeats a level already held, changes nothing.
      {"a skipped state", "A-@0 B-@1 B+@3", ""},
      {"a detent after a skipped one", "A-@0 B-@1 B+@3 A-@10 B-@11 A+@12 B+@13", "+"},
      {"an edge that changes nothing", "A+@0 B+@0", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.edges), c.want) << c.name;
}

TEST(DecoderTest, CountsAPressOnceWhateverItsContactsBounce) {
  const struct {
    const char* name;
    const char* edges;
    const char* want;
  } cases[] = {
      {"a clean press", "S-@0 S+@150", "P"},
      {"bounce on press and on release", "S-@0 S+@1 S-@2 S+@3 S-@4 S+@200 S-@201 S+@203", "P"},
      {"two presses", "S-@0 S+@150 S-@300 S+@450", "PP"},
      {"a press while turning", "A-@0 S-@1 B-@2 A+@3 B+@4 S+@100", "P+"},
      {"a release without a press", "S+@0", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.edges), c.want) << c.name;

  // A switch held at the start counts only once it has been let go.
  Decoder held(Level::High, Level::High, Level::Low);
  EXPECT_FALSE(held.edge({Decoder::kSwitch, Level::Low, std::chrono::milliseconds(1)}).press);
  EXPECT_FALSE(held.edge({Decoder::kSwitch, Level::High, std::chrono::milliseconds(2)}).press);
  EXPECT_TRUE(held.edge({Decoder::kSwitch, Level::Low, std::chrono::milliseconds(100)}).press);
}

TEST(DecoderTest, StartsFromTheLevelsTheWatchFound) {
  // Caught between two states of a detent clockwise: the rest that follows is no detent, the
  // next whole one is.
  Decoder decoder(Level::Low, Level::Low);
  std::string out;
  for (const Edge& e : edges("A+@0 B+@1 A-@2 B-@3 A+@4 B+@5")) {
    if (decoder.edge(e).turn > 0) out += '+';
  }
  EXPECT_EQ(out, "+");
}

}  // namespace
}  // namespace ostrel::input
