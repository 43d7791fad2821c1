// Which keys and blocks of the configuration file fill which fields of `Config`. Built once on
// first use and only read afterwards; thread-safe.
#pragma once

#include "ostrel/config/config.h"
#include "platform/hcl/record.h"

namespace ostrel::config {

const platform::hcl::RecordSchema<Config>& fileSchema();

}  // namespace ostrel::config
