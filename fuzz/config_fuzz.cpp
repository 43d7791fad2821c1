// Feeds arbitrary bytes to the configuration parser and decodes whatever tree it recovers, so
// that the decoder also meets the half-built trees of broken files. Neither may crash, hang
// or read out of bounds on any input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ostrel/config/config.h"
#include "ostrel/config/schema.h"
#include "platform/hcl/diagnostic.h"
#include "platform/hcl/syntax.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace hcl = platform::hcl;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  hcl::ParseResult parsed = hcl::parseConfig(text, "fuzz.conf");
  ostrel::config::Config config;
  hcl::Diagnostics diags;
  ostrel::config::fileSchema().decode(parsed.body, config, diags);
  // Rendering touches every range and text the diagnostics carry.
  for (const hcl::Diagnostic& d : parsed.diagnostics) (void)d.text();
  for (const hcl::Diagnostic& d : diags) (void)d.text();
  return 0;
}
