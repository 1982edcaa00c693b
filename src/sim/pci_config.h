// PCI configuration mechanism #1: the address latch at CF8h and the data
// window at CFCh, over the profile's list of functions with their 256-byte
// configuration spaces. The device decodes its own wide accesses.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/bus.h"
#include "sim/profile.h"

namespace sim {

class PciConfig : public WidePortDevice {
public:
    PciConfig(const std::vector<PciFunction>& functions, Bus& bus);
    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;
    uint32_t read_wide(uint16_t port, int bytes) override;
    void write_wide(uint16_t port, uint32_t value, int bytes) override;

    // One configuration cycle: the dword at address (enable bit 31, bus in
    // bits 23-16, device/function 15-8, register 7-2); all ones when not
    // enabled or when no function answers.
    uint32_t config_read(uint32_t address) const;

private:
    const PciFunction* find(uint8_t bus, uint8_t devfn) const;
    uint32_t port_dword(uint16_t port) const;

    const std::vector<PciFunction>& functions_;
    uint32_t address_ = 0;
};

}  // namespace sim
