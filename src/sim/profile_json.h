// Adapter profiles in JSON: the built-in adapters and profile files, each
// laid over the default adapter, and raw EDID files.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/profile.h"

namespace sim {

// A profile or EDID file that cannot be used; what() names the file and,
// for JSON, the field.
struct ProfileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The name of the built-in default adapter.
extern const char* const default_adapter_name;

// The built-in default adapter.
Profile default_profile();

// A built-in adapter by name, or a JSON file by path (files relative to it,
// such as "edid_file" or "rom_file", are found beside it). Throws ProfileError.
Profile load_adapter(const std::string& name_or_file);

// JSON text laid over the default adapter; source names it in messages and
// base_dir is where relative file names point. Throws ProfileError.
Profile load_profile_text(const std::string& json_text, const std::string& source, const std::string& base_dir);

// A raw EDID file: 128 bytes a block, 1 to 256 blocks. Throws ProfileError.
std::vector<std::array<uint8_t, 128>> load_edid_file(const std::string& path);

}  // namespace sim
