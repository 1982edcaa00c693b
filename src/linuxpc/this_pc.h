// What this PC must show before a run may drive its board: a legacy video
// BIOS, no kernel driver on the VGA, and (for a mode set) no kernel text
// console on it. Each check only reads memory and sysfs; none touches a port.
#pragma once

#include <string>
#include <vector>

#include "linuxpc/memory_map.h"
#include "linuxpc/pci_sysfs.h"

namespace linuxpc {

// True when C000:0000 holds the 55h AAh of an option ROM that the INT 10h
// vector points into.
bool has_video_bios(const MemoryMap& memory);

// What C000:0000 holds, for a refusal: "56h 45h 53h 41h ("VESA", a UEFI
// firmware's VBE shim)" and the like.
std::string video_rom_text(const MemoryMap& memory);

// The driver bound to a VGA function, as "DRIVER (on NAME)"; empty: none.
std::string bound_driver(const std::vector<const PciFunction*>& vga);

// The first driver bound to a VGA function: its name, the function's, and
// whether it is a graphics driver (it made a drm entry under the
// function's folder in devices_dir, /sys/bus/pci/devices); driver empty:
// none.
struct BoundDriver {
    std::string driver, function;
    bool graphics = false;
};
BoundDriver bound_driver(const std::vector<const PciFunction*>& vga, const std::string& devices_dir);

// The kernel's VGA text console when it is bound to the VGA, as "vtconN
// (its name)"; empty when it is not. vtconsole_dir: /sys/class/vtconsole.
std::string bound_vga_console(const std::string& vtconsole_dir);

}  // namespace linuxpc
