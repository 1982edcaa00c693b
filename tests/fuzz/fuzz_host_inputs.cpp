// The host's own inputs: adapter profile JSON and EDID files must either
// load or be refused with a ProfileError that says what is wrong.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sim/profile_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {  // an EDID file
        static const std::string path = "/tmp/vcprobe_fuzz_edid_" + std::to_string(getpid());
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        try {
            auto blocks = sim::load_edid_file(path);
            if (blocks.empty() || blocks.size() > 256 || text.size() != blocks.size() * 128) __builtin_trap();
        } catch (const sim::ProfileError& e) {
            if (std::string(e.what()).find(path) == std::string::npos) __builtin_trap();  // names the file
        }
        return 0;
    }
    try {
        sim::Profile p = sim::load_profile_text(text, "fuzz.json", "/nonexistent");
        if (p.rom.size() != 65536) __builtin_trap();
    } catch (const sim::ProfileError& e) {
        if (std::string(e.what()).find("fuzz.json") == std::string::npos) __builtin_trap();
    }
    return 0;
}
