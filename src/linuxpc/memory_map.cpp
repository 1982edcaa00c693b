// The megabyte from /dev/mem.
#include "linuxpc/memory_map.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>

namespace linuxpc {

namespace {

uint8_t* map(int fd, uint32_t at, uint32_t bytes, int flags, const char* what) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, fd, at);
    if (p == MAP_FAILED) throw MapError(std::string("/dev/mem: mapping ") + what + " failed: " + std::strerror(errno));
    return static_cast<uint8_t*>(p);
}

}  // namespace

MemoryMap::MemoryMap(int dev_mem) : low_(kLowMemoryTop) {
    uint8_t* low = map(dev_mem, 0, kLowMemoryTop, MAP_PRIVATE, "00000h-9FFFFh");
    std::memcpy(low_.data(), low, kLowMemoryTop);
    munmap(low, kLowMemoryTop);
    video_ = map(dev_mem, kLowMemoryTop, kVideoTop - kLowMemoryTop, MAP_SHARED, "A0000h-BFFFFh");
    try {
        upper_ = map(dev_mem, kVideoTop, kMegabyte - kVideoTop, MAP_PRIVATE, "C0000h-FFFFFh");
    } catch (...) {
        munmap(video_, kVideoTop - kLowMemoryTop);
        throw;
    }
}

MemoryMap::~MemoryMap() {
    munmap(video_, kVideoTop - kLowMemoryTop);
    munmap(upper_, kMegabyte - kVideoTop);
}

// Video memory is read and written as one access each, as the CPU would.
uint8_t MemoryMap::read(uint32_t linear) const {
    if (linear < kLowMemoryTop) return low_[linear];
    if (linear < kVideoTop) return *static_cast<volatile uint8_t*>(video_ + (linear - kLowMemoryTop));
    return upper_[(linear - kVideoTop) % (kMegabyte - kVideoTop)];
}

void MemoryMap::write(uint32_t linear, uint8_t value) {
    if (linear < kLowMemoryTop)
        low_[linear] = value;
    else if (linear < kVideoTop)
        *static_cast<volatile uint8_t*>(video_ + (linear - kLowMemoryTop)) = value;
    else
        upper_[(linear - kVideoTop) % (kMegabyte - kVideoTop)] = value;
}

}  // namespace linuxpc
