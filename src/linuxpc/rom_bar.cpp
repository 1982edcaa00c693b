// A board's ROM through its ROM BAR.
#include "linuxpc/rom_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace linuxpc {

namespace {

// Decides from the kernel's memory map whether the address already in a ROM BAR may be read, then
// reads the ROM there. rom_bar_plan works only on the values passed to it and touches no hardware;
// read_rom_bar does the configuration writes and the read. It takes base and size from the plan
// without looking at usable, so the caller must check that first.
constexpr unsigned kRomBar = 0x30;                // a type 0 header's expansion ROM base address
constexpr uint32_t kRomBarAddress = 0xFFFFF800u;  // bits 31-11: the address
constexpr uint32_t kRomBarEnable = 0x00000001u;   // bit 0: the ROM decodes
constexpr const char* kBusWindowPrefix = "PCI Bus ";

struct MemEntry {
    uint64_t first, last;
    std::string name;
};

std::vector<MemEntry> parse_iomem(const std::string& text) {
    std::vector<MemEntry> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long first, last;
        // Stays 0 unless the scan gets past the colon, since %n adds nothing to sscanf's count of
        // 2.
        int name_at = 0;
        if (std::sscanf(line.c_str(), " %llx-%llx : %n", &first, &last, &name_at) != 2 || name_at == 0) continue;
        if (first <= last) out.push_back({first, last, line.substr((size_t)name_at)});
    }
    return out;
}

std::string address(uint64_t a) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%08llXh", (unsigned long long)a);
    return buf;
}

}  // namespace

RomBarPlan rom_bar_plan(const PciFunction& f, uint32_t rom_bar, const std::string& iomem) {
    RomBarPlan plan;
    uint64_t base = rom_bar & kRomBarAddress;
    // All ones is what a configuration read gives when no function answers, so it is no address
    // either.
    if (base == 0 || rom_bar == 0xFFFFFFFFu) {
        plan.why = "its ROM BAR holds no address";
        return plan;
    }
    char bus_name[32];
    std::snprintf(bus_name, sizeof bus_name, "%s%s", kBusWindowPrefix, f.name.substr(0, 7).c_str());  // "0000:01"
    std::vector<MemEntry> map = parse_iomem(iomem);
    const MemEntry* window = nullptr;
    for (const MemEntry& e : map)
        if (e.name == bus_name && base >= e.first && base <= e.last) window = &e;
    if (!window) {
        plan.why = "its ROM BAR's address " + address(base) + " lies in no memory window of its bus";
        return plan;
    }
    // From base to the window's end, both included: base C0080000h in a window ending at C00FFFFFh
    // leaves 80000h bytes.
    uint64_t bytes = std::min<uint64_t>(kRomFileMax, window->last - base + 1);
    // The function's own entry at base, when there is one, tells the ROM's real size and can only
    // shorten the range.
    for (const MemEntry& e : map)
        if (e.name == f.name && e.first == base) bytes = std::min<uint64_t>(bytes, e.last - base + 1);
    for (const MemEntry& e : map) {
        bool bus_window = e.name.rfind(kBusWindowPrefix, 0) == 0;
        // Bus windows enclose the range and the function's own entries are no conflict; another
        // entry counts when it shares even one byte with the range.
        if (bus_window || e.name == f.name || e.last < base || e.first > base + bytes - 1) continue;
        plan.why = "its ROM BAR's address " + address(base) + " is used by " + e.name;
        return plan;
    }
    plan.usable = true;
    plan.base = base;
    plan.bytes = (size_t)bytes;
    return plan;
}

RomBytes read_rom_bar(const PciFunction& f, int dev_mem, const RomBarPlan& plan) {
    RomBytes out;
    uint32_t found = config_read(f, kRomBar, 4);
    config_write(f, kRomBar, 4, (found & kRomBarAddress) | kRomBarEnable);
    std::vector<uint8_t> bytes(plan.bytes);
    ssize_t n = pread(dev_mem, bytes.data(), bytes.size(), (off_t)plan.base);
    // Kept now, as the configuration write below may change errno.
    int err = errno;
    // Comes before the result is looked at, so the BAR is put back after a failed read too.
    config_write(f, kRomBar, 4, found);
    if (n <= 0) {
        out.error = f.name + ": its ROM through its ROM BAR at " + address(plan.base) +
                    " could not be read: " + (n < 0 ? std::strerror(err) : "no bytes");
        return out;
    }
    bytes.resize((size_t)n);
    out.status = RomStatus::found;
    out.bytes = std::move(bytes);
    return out;
}

}  // namespace linuxpc
