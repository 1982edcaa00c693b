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
    // For a board the PC did not start: only A0000h-BFFFFh is mapped from
    // /dev/mem (the legacy window, routed to the board); the rest is this
    // process's own, zeros but for image (the board's video BIOS) at
    // C0000h, so that nothing of the PC's low memory or shadow ROM is read
    // or written.
    MemoryMap(int dev_mem, const std::vector<uint8_t>& image);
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
    // the mapping failed. Of an own upper memory, its state at the last
    // keep_upper() (at first, as made) is copied back.
    bool discard_upper_writes();
    // The own upper memory as it is now is what discard_upper_writes gives
    // back: the board's start leaves its image so.
    void keep_upper();

private:
    void place_pages();
    volatile uint8_t* page(uint32_t linear) const {
        return pages_[linear >> kPageShift & (kPages - 1)] + (linear & kPageMask);
    }

    static constexpr unsigned kPageShift = 12;
    static constexpr uint32_t kPageMask = (1u << kPageShift) - 1;
    static constexpr unsigned kPages = kMegabyte >> kPageShift;
    std::vector<uint8_t> low_;
    uint8_t* video_ = nullptr;                         // A0000h, shared
    uint8_t* upper_ = nullptr;                         // C0000h, private
    std::vector<uint8_t> own_upper_, own_upper_kept_;  // C0000h-FFFFFh of a board the PC did not start
    int dev_mem_;                                      // the descriptor mapped, open as long as this
    uint8_t* pages_[kPages];                           // where each 4 KB page of the megabyte is
};

struct MapError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace linuxpc
