// The test-only adapter profiles (tests/data/adapters/*.json), compiled into
// the fuzz targets so that their seeds start from them as from the built-in
// adapters.
#pragma once

#include "sim/builtin_adapters.h"

namespace sim {
extern const BuiltinAdapter test_adapters[];
extern const int test_adapter_count;
}  // namespace sim
