// The megabyte from /dev/mem.
#include "linuxpc/memory_map.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>

namespace linuxpc {

namespace {

// Builds the megabyte from three regions and resolves it through pages_, a table of one host
// pointer per 4 KB page that reads and writes index. Both constructors fill the regions first and
// call place_pages last, since the table stores raw addresses. Resetting upper memory therefore
// keeps its address, and whether own_upper_ is empty tells a mapped upper region from an owned
// one.
uint8_t* map(int fd, uint32_t at, uint32_t bytes, int flags, const char* what) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, fd, at);
    if (p == MAP_FAILED) throw MapError(std::string("/dev/mem: mapping ") + what + " failed: " + std::strerror(errno));
    return static_cast<uint8_t*>(p);
}

}  // namespace

MemoryMap::MemoryMap(int dev_mem) : low_(kLowMemoryTop), dev_mem_(dev_mem) {
    uint8_t* low = map(dev_mem, 0, kLowMemoryTop, MAP_PRIVATE, "00000h-9FFFFh");
    std::memcpy(low_.data(), low, kLowMemoryTop);
    munmap(low, kLowMemoryTop);
    video_ = map(dev_mem, kLowMemoryTop, kVideoTop - kLowMemoryTop, MAP_SHARED, "A0000h-BFFFFh");
    // The destructor does not run when a constructor throws, so the video mapping is released
    // here.
    try {
        upper_ = map(dev_mem, kVideoTop, kMegabyte - kVideoTop, MAP_PRIVATE, "C0000h-FFFFFh");
    } catch (...) {
        munmap(video_, kVideoTop - kLowMemoryTop);
        throw;
    }
    place_pages();
}

void MemoryMap::place_pages() {
    for (uint32_t p = 0; p < kPages; ++p) {
        uint32_t at = p << kPageShift;
        // For example, B8000h is page B8h and lands at video_ + 18000h.
        pages_[p] = at < kLowMemoryTop ? low_.data() + at
                    : at < kVideoTop   ? video_ + (at - kLowMemoryTop)
                                       : upper_ + (at - kVideoTop);
    }
}

MemoryMap::MemoryMap(int dev_mem, const std::vector<uint8_t>& image)
    : low_(kLowMemoryTop), own_upper_(kMegabyte - kVideoTop), dev_mem_(dev_mem) {
    if (image.size() > own_upper_.size()) throw MapError("a video BIOS image larger than C0000h-FFFFFh");
    std::memcpy(own_upper_.data(), image.data(), image.size());
    own_upper_kept_ = own_upper_;
    // Mapped after the size check and the vector copies, so a throw from those leaves no mapping
    // behind.
    video_ = map(dev_mem, kLowMemoryTop, kVideoTop - kLowMemoryTop, MAP_SHARED, "A0000h-BFFFFh");
    upper_ = own_upper_.data();
    place_pages();
}

void MemoryMap::keep_upper() {
    if (!own_upper_.empty()) own_upper_kept_ = own_upper_;
}

bool MemoryMap::discard_upper_writes() {
    if (!own_upper_.empty()) {
        // In place: the CPU holds the pages' addresses.
        std::memcpy(own_upper_.data(), own_upper_kept_.data(), own_upper_.size());
        return true;
    }
    // MAP_FIXED replaces the old mapping at the same address, dropping its copied-on-write pages
    // while pages_ stays valid.
    void* p = mmap(upper_, kMegabyte - kVideoTop, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, dev_mem_, kVideoTop);
    return p == upper_;
}

MemoryMap::~MemoryMap() {
    munmap(video_, kVideoTop - kLowMemoryTop);
    // Otherwise upper_ points into own_upper_, which the vector frees itself.
    if (own_upper_.empty()) munmap(upper_, kMegabyte - kVideoTop);
}

}  // namespace linuxpc
