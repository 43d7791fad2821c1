// What loading the configuration costs at start-up: parse and decode of a realistic file (two
// I2C panels, a colour panel, an encoder, a fifo audio source, an MPD player), in memory and
// from the file, with the allocations each load makes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "allocation_counter.h"
#include "ostrel/config/load.h"
#include "platform/hcl/syntax.h"

namespace {

std::string exampleText() {
  std::ifstream in(OSTREL_EXAMPLE_CONFIG, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_ParseExample(benchmark::State& state) {
  const std::string text = exampleText();
  bench::runCounted(state, "load", [&] { return platform::hcl::parseConfig(text, "ostrel.conf"); });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseExample);

// The file name is copied into every position of the tree, so a name longer than the
// string's inline room (a path from the configuration search) costs allocations of its own.
void BM_DecodeExample(benchmark::State& state, const std::string& filename) {
  const std::string text = exampleText();
  if (auto config = ostrel::config::Decode(text, filename); !config) {
    state.SkipWithError(config.error().message().c_str());
    return;
  }
  bench::runCounted(state, "load", [&] { return ostrel::config::Decode(text, filename); });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(BM_DecodeExample, short_name, std::string("ostrel.conf"));
BENCHMARK_CAPTURE(BM_DecodeExample, user_path, std::string("/home/pi/.config/ostrel.conf"));

void BM_LoadExample(benchmark::State& state) {
  if (auto config = ostrel::config::Load(OSTREL_EXAMPLE_CONFIG); !config) {
    state.SkipWithError(config.error().message().c_str());
    return;
  }
  bench::runCounted(state, "load", [] { return ostrel::config::Load(OSTREL_EXAMPLE_CONFIG); });
}
BENCHMARK(BM_LoadExample);

}  // namespace

BENCHMARK_MAIN();
