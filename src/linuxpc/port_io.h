// The hardware's own I/O ports, reached with the privilege iopl(3) gives.
#pragma once

#include <cstdint>

namespace linuxpc {

class PortIo {
public:
    virtual uint32_t in(uint16_t port, unsigned bytes) = 0;
    virtual void out(uint16_t port, uint32_t value, unsigned bytes) = 0;

protected:
    ~PortIo() = default;
};

// True when this build can reach ports (an x86 PC).
bool ports_reachable();

// Raises the process's I/O privilege to 3; false (errno set) when the
// kernel refuses.
bool raise_io_privilege();

// The ports as in/out instructions reach them.
class HardwarePorts final : public PortIo {
public:
    uint32_t in(uint16_t port, unsigned bytes) override;
    void out(uint16_t port, uint32_t value, unsigned bytes) override;
};

}  // namespace linuxpc
