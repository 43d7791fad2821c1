#include "ostrel/config/load.h"

#include <utility>

#include "ostrel/config/read_file.h"
#include "ostrel/config/schema.h"
#include "platform/hcl/syntax.h"
#include "platform/log/log.h"

namespace ostrel::config {

namespace hcl = platform::hcl;

namespace {

platform::Error diagnosticsError(hcl::Diagnostics diags) {
  std::string text = hcl::diagnosticsText(diags);
  return platform::Error::with(std::move(text), std::move(diags));
}

}  // namespace

platform::Result<Config> Load(const std::string& path) {
  platform::log::root().debug("loading configuration", {{"path", path}});
  auto text = readFile(path);
  if (!text) return platform::fail(text.error());
  return Decode(*text, path);
}

platform::Result<Config> Decode(std::string_view text, const std::string& filename) {
  hcl::ParseResult parsed = hcl::parseConfig(text, filename);
  if (hcl::hasErrors(parsed.diagnostics)) {
    return platform::fail(diagnosticsError(std::move(parsed.diagnostics)));
  }
  Config config;
  hcl::Diagnostics diags;
  fileSchema().decode(parsed.body, config, diags);
  if (hcl::hasErrors(diags)) return platform::fail(diagnosticsError(std::move(diags)));
  return config;
}

}  // namespace ostrel::config
