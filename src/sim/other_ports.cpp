// The profile's plain ports.
#include "sim/other_ports.h"

namespace sim {

// Claims every port of the profile's map on the bus; reads and writes then go to the latch, and a
// port without one reads FFh.
OtherPorts::OtherPorts(const std::map<uint16_t, uint8_t>& ports, Bus& bus) : latches_(ports) {
    for (const auto& entry : latches_) bus.claim(entry.first, this);
}

uint8_t OtherPorts::read(uint16_t port) {
    auto it = latches_.find(port);
    return it != latches_.end() ? it->second : 0xFF;
}

void OtherPorts::write(uint16_t port, uint8_t value) {
    auto it = latches_.find(port);
    if (it != latches_.end()) it->second = value;
}

}  // namespace sim
