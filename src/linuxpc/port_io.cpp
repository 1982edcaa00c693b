// Port instructions on x86; elsewhere there are no such ports.
#include "linuxpc/port_io.h"

#include <cerrno>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define VCPROBE_HAS_PORTS 1
#else
#define VCPROBE_HAS_PORTS 0
#endif

namespace linuxpc {

#if VCPROBE_HAS_PORTS

bool ports_reachable() { return true; }

// This must succeed before HardwarePorts is used, or the port instructions fault in user mode.
bool raise_io_privilege() { return iopl(3) == 0; }

uint32_t HardwarePorts::in(uint16_t port, unsigned bytes) {
    switch (bytes) {
    case 1: return inb(port);
    case 2: return inw(port);
    // Any size other than 1 or 2 is taken as a dword, here and in out().
    default: return inl(port);
    }
}

void HardwarePorts::out(uint16_t port, uint32_t value, unsigned bytes) {
    switch (bytes) {
    case 1: outb((uint8_t)value, port); break;
    case 2: outw((uint16_t)value, port); break;
    default: outl(value, port); break;
    }
}

#else

bool ports_reachable() { return false; }

bool raise_io_privilege() {
    // No system call is made here to set errno, so it is set by hand for callers that report it.
    errno = ENOSYS;
    return false;
}

// All 32 bits are ones at every width; a byte read is not cut to FFh.
uint32_t HardwarePorts::in(uint16_t, unsigned) { return 0xFFFFFFFFu; }

void HardwarePorts::out(uint16_t, uint32_t, unsigned) {}

#endif

}  // namespace linuxpc
