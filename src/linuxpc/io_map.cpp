// The kernel's I/O map.
#include "linuxpc/io_map.h"

#include "linuxpc/sys_file.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace linuxpc {

namespace {

const char* const kBusWindowPrefix = "PCI Bus";  // "PCI Bus 0000:00": a host bridge's or a bridge's window
const char* const kLegacyVgaName = "vga+";       // the kernel's VGA console holds 3C0h-3DFh so

bool is_vga_entry(const IoEntry& e, const std::vector<std::string>& vga_names) {
    return e.name == kLegacyVgaName || std::find(vga_names.begin(), vga_names.end(), e.name) != vga_names.end();
}

}  // namespace

std::vector<IoEntry> parse_io_map(const std::string& text) {
    std::vector<IoEntry> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        unsigned first, last;
        int name_at = 0;
        // %n is not counted in sscanf's result, so 2 means both numbers were read, and name_at
        // stays 0 if the colon is missing. For "  03c0-03df : vga+" it becomes 14, where the name
        // starts.
        if (std::sscanf(line.c_str(), " %x-%x : %n", &first, &last, &name_at) != 2 || name_at == 0) continue;
        // Checked before the casts below, which would turn 10000h into port 0.
        if (first > last || last > 0xFFFF) continue;
        out.push_back({{(uint16_t)first, (uint16_t)last}, line.substr((size_t)name_at)});
    }
    return out;
}

std::vector<IoEntry> read_io_map(const std::string& path) { return parse_io_map(read_text(path)); }

// rfind from position 0 can match only at the start of the name.
bool is_bus_window(const IoEntry& e) { return e.name.rfind(kBusWindowPrefix, 0) == 0; }

// Each entry is judged by its own name, so a device nested in a skipped bus window still counts.
std::vector<PortRange> other_devices(const std::vector<IoEntry>& map, const std::vector<std::string>& vga_names) {
    std::vector<PortRange> out;
    for (const IoEntry& e : map)
        if (!is_bus_window(e) && !is_vga_entry(e, vga_names)) out.push_back(e.range);
    return out;
}

}  // namespace linuxpc
