// The adapter profiles compiled into vcprobe from adapters/*.json.
#pragma once

namespace sim {
struct BuiltinAdapter {
    const char* name;
    const char* json;
};
extern const BuiltinAdapter builtin_adapters[];
extern const int builtin_adapter_count;
}  // namespace sim
