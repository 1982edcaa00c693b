// The profile's other ports (input status 0, the DAC, the CGA registers,
// the setup port...): plain latches that read what was last written. They
// sit beneath the devices: a device that claims one of them takes it over,
// and a port the VGA gives up (the CRTC base it left) answers from here.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sim/bus.h"

namespace sim {

class OtherPorts : public PortDevice {
public:
    OtherPorts(const std::map<uint16_t, uint8_t>& ports, Bus& bus);
    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;

private:
    std::map<uint16_t, uint8_t> latches_;
};

}  // namespace sim
