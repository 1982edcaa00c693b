// The PCI functions as the kernel sees them in sysfs: identity, driver,
// I/O ranges and configuration space (read and written through each
// function's config file, so that no configuration cycle of ours races the
// kernel's own).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "linuxpc/port_set.h"

namespace linuxpc {

struct MemoryRange {
    uint64_t first, last;
};

struct PciFunction {
    uint8_t bus = 0, devfn = 0;  // devfn: device << 3 | function
    std::string name;            // "0000:00:02.0"
    std::string config_path;     // sysfs config file
    uint16_t vendor = 0, device = 0;
    uint32_t class_code = 0;               // base class, subclass, programming interface
    bool boot_vga = false;                 // the function that decodes the legacy VGA ranges
    std::string driver;                    // the kernel driver bound to it; empty: none
    std::vector<PortRange> io_bars;        // its I/O port ranges
    std::vector<MemoryRange> memory_bars;  // its memory BARs, physical addresses
};

constexpr uint32_t kClassVga = 0x030000;      // display controller, VGA compatible
constexpr uint32_t kBaseClassDisplay = 0x03;  // the class code's base class: display controllers

// A display controller of any kind (PCI base class 03h).
inline bool is_display(const PciFunction& f) { return f.class_code >> 16 == kBaseClassDisplay; }

// The function's class for a message: "PCI class 0380h, interface 00h".
std::string class_text(const PciFunction& f);

// Every function of PCI domain 0 under devices_dir (/sys/bus/pci/devices),
// the only domain mechanism #1 reaches, in bus order.
std::vector<PciFunction> pci_functions(const std::string& devices_dir);

// The VGA functions whose board the run drives: the boot VGA one, else
// every VGA-compatible one.
std::vector<const PciFunction*> vga_functions(const std::vector<PciFunction>& all);

// A configuration access of bytes (1, 2 or 4) at offset of function f;
// a read that the kernel does not give (past the space the file holds)
// answers all ones, a write it refuses is dropped.
uint32_t config_read(const PciFunction& f, unsigned offset, unsigned bytes);
void config_write(const PciFunction& f, unsigned offset, unsigned bytes, uint32_t value);

// The function's configuration space as the kernel gives it (256 bytes,
// 4 KB for PCI Express, 64 to a reader who is not root); empty when it
// cannot be read.
std::vector<uint8_t> config_bytes(const PciFunction& f);

}  // namespace linuxpc
