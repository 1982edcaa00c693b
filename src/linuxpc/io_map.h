// The kernel's I/O map (/proc/ioports): which device holds each port
// range. It only narrows what a run reaches: a port of the fixed set that
// it gives to another device is refused.
#pragma once

#include <string>
#include <vector>

#include "linuxpc/port_set.h"

namespace linuxpc {

// One line of the map: a range and the name of what holds it ("serial",
// "0000:00:01.1", "PCI Bus 0000:00", "reserved"), nested under the line
// before it with a smaller indent.
struct IoEntry {
    PortRange range;
    std::string name;
};

// The entries of a map's text, in its order; a line that does not read as
// "first-last : name" is passed over.
std::vector<IoEntry> parse_io_map(const std::string& text);

// The map of this PC; empty when it cannot be read.
std::vector<IoEntry> read_io_map(const std::string& path);

// True when the entry is a PCI bus's window (a range the bridge forwards),
// which holds no device of its own.
bool is_bus_window(const IoEntry& e);

// The ranges that the map's devices other than the VGA (not named one of
// vga_names, not bus windows) hold.
std::vector<PortRange> other_devices(const std::vector<IoEntry>& map, const std::vector<std::string>& vga_names);

}  // namespace linuxpc
