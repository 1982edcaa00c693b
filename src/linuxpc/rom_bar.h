// A board's ROM through its ROM BAR, where the kernel's sysfs rom gives
// only the empty shadow of a boot VGA (a UEFI PC's, which the firmware
// drove): read only when the BAR already holds an address inside a memory
// window of the board's bus that nothing in the kernel's memory map
// (/proc/iomem) uses, enabled for the read and put back as found after.
// No address is ever assigned here.
#pragma once

#include <cstdint>
#include <string>

#include "linuxpc/option_rom.h"
#include "linuxpc/pci_sysfs.h"

namespace linuxpc {

struct RomBarPlan {
    bool usable = false;
    uint64_t base = 0;  // usable: where the ROM is
    size_t bytes = 0;   // usable: how much of it to read, at most kRomFileMax
    std::string why;    // not usable: why not
};

// The plan for function f (its ROM BAR as found, rom_bar) against the
// memory map's text.
RomBarPlan rom_bar_plan(const PciFunction& f, uint32_t rom_bar, const std::string& iomem);

// The ROM read through the BAR at plan from dev_mem (/dev/mem), the BAR
// enabled for the read and written back as found after.
RomBytes read_rom_bar(const PciFunction& f, int dev_mem, const RomBarPlan& plan);

}  // namespace linuxpc
