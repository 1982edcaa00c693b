// The fields of a PCI function's configuration that no run may change:
// those that set what the function decodes (its command register's decode
// bits, its BARs, its ROM BAR, a bridge's bus numbers, windows and bridge
// control) and its power or reset state (the power management state, PCI
// Express's function level reset and link disable, the MSI and MSI-X
// enables). A video BIOS has no business with any of them, and a change
// would outlast the run: a board whose decode is off is dead, a BAR moved
// over RAM takes the kernel's memory.
#pragma once

#include <cstdint>
#include <vector>

namespace linuxpc {

// The field that a configuration write of bytes (1, 2 or 4) at offset, as
// value, would change, or null when it changes none. config is the
// function's configuration as found (its header type and capability list
// tell where the fields are); a byte of the write past what config holds
// cannot be told and is named so.
const char* guarded_change(const std::vector<uint8_t>& config, unsigned offset, unsigned bytes, uint32_t value);

}  // namespace linuxpc
