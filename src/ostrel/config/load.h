// Loading the configuration file into a `Config`: read, parse as HCL native syntax, decode
// into the records. Every problem of the file comes back as one error whose text is the first
// diagnostic followed by a count of the others; the diagnostics themselves ride along as the
// error's detail (`err.as<platform::hcl::Diagnostics>()`). Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "ostrel/config/config.h"
#include "platform/error/error.h"

namespace ostrel::config {

// Reads and decodes the file at `path`, which names the file in every position of a
// diagnostic. A file that cannot be read gives the read error ("open <path>: ...").
platform::Result<Config> Load(const std::string& path);

// Parses and decodes the text of a configuration file; `filename` names it in positions.
// Nothing is decoded when the text has syntax errors.
platform::Result<Config> Decode(std::string_view text, const std::string& filename);

}  // namespace ostrel::config
