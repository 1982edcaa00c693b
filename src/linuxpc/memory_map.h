// The real-mode megabyte of this PC as a run sees it, taken from /dev/mem
// with mmap (read() of /dev/mem answers zeros for some pages of RAM):
// - 00000h-9FFFFh: a private copy made at the start (vectors, BIOS data
//   area, EBDA; the program is loaded into it), so that nothing written
//   there reaches the running kernel's memory;
// - A0000h-BFFFFh: mapped shared, the board's video memory itself;
// - C0000h-FFFFFh: mapped private, copy on write: the board's ROM and the
//   system BIOS as they are, but a write to shadow RAM (where ACPI and
//   SMBIOS tables live) stays in this process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "pc/bios_data.h"

namespace linuxpc {

constexpr uint32_t kLowMemoryTop = 0xA0000;
constexpr uint32_t kVideoTop = pc::kVideoRomStart;
constexpr uint32_t kMegabyte = pc::kAddressSpace;

class MemoryMap {
public:
    // Maps /dev/mem (an open descriptor, read-write); throws MapError.
    explicit MemoryMap(int dev_mem);
    ~MemoryMap();
    MemoryMap(const MemoryMap&) = delete;
    MemoryMap& operator=(const MemoryMap&) = delete;

    // A byte of the megabyte (linear below kMegabyte), one access each, as
    // the CPU would make it; inline, as the CPU fetches every instruction
    // byte through here.
    uint8_t read(uint32_t linear) const { return *page(linear); }
    void write(uint32_t linear, uint8_t value) { *page(linear) = value; }

    // The 4 KB page at linear as memory of this process (the copies, not
    // the shared video memory, whose accesses stay one at a time), or null.
    uint8_t* copied_page(uint32_t linear) const {
        bool video = linear >= kLowMemoryTop && linear < kVideoTop;
        return video ? nullptr : pages_[linear >> kPageShift & (kPages - 1)];
    }

    // Maps C0000h-FFFFFh again where it is, so that the ROMs and the system
    // BIOS are as they are, the run's writes to the copy gone; false when
    // the mapping failed.
    bool discard_upper_writes();

private:
    volatile uint8_t* page(uint32_t linear) const {
        return pages_[linear >> kPageShift & (kPages - 1)] + (linear & kPageMask);
    }

    static constexpr unsigned kPageShift = 12;
    static constexpr uint32_t kPageMask = (1u << kPageShift) - 1;
    static constexpr unsigned kPages = kMegabyte >> kPageShift;
    std::vector<uint8_t> low_;
    uint8_t* video_ = nullptr;  // A0000h, shared
    uint8_t* upper_ = nullptr;  // C0000h, private
    int dev_mem_;               // the descriptor mapped, open as long as this
    uint8_t* pages_[kPages];    // where each 4 KB page of the megabyte is
};

struct MapError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace linuxpc
