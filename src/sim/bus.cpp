// The I/O bus's routing tables.
#include "sim/bus.h"

#include <stdexcept>

namespace sim {

// Routes each port access through tables that hold a device number per port, 0 meaning nobody.
// Claims fill the tables, registering a device the first time it is seen, and releases restore the
// number saved beneath. Accesses then look the number up, and wide ones fall back to bytes where
// no wide device is set.
Bus::Bus()
    : readers_(kPorts, 0),
      writers_(kPorts, 0),
      readers_under_(kPorts, 0),
      writers_under_(kPorts, 0),
      wide_(kPorts, 0) {}

uint8_t Bus::number_of(PortDevice* device) {
    for (size_t i = 1; i < device_count_; ++i)
        if (devices_[i] == device) return (uint8_t)i;
    // Slot 0 stays null for unclaimed ports, so 15 of the 16 slots can hold devices.
    if (device_count_ == kMaxDevices) throw std::logic_error("more devices than the bus has slots for");
    devices_[device_count_] = device;
    return (uint8_t)device_count_++;
}

void Bus::take(std::vector<uint8_t>& owner, std::vector<uint8_t>& under, uint16_t port, PortDevice* device) {
    uint8_t n = number_of(device);
    // A repeated claim must stop here, or the device would be saved beneath itself and a release
    // would leave it in place.
    if (owner[port] == n) return;
    under[port] = owner[port];
    owner[port] = n;
}

void Bus::give_back(std::vector<uint8_t>& owner, std::vector<uint8_t>& under, uint16_t port, PortDevice* device) {
    // Only the current owner can release; with owner 5 over 2, releasing 5 leaves 2 over 0.
    if (owner[port] != number_of(device)) return;
    owner[port] = under[port];
    under[port] = 0;
}

void Bus::claim_read(uint16_t port, PortDevice* device) { take(readers_, readers_under_, port, device); }
void Bus::claim_write(uint16_t port, PortDevice* device) { take(writers_, writers_under_, port, device); }
void Bus::release_read(uint16_t port, PortDevice* device) { give_back(readers_, readers_under_, port, device); }
void Bus::release_write(uint16_t port, PortDevice* device) { give_back(writers_, writers_under_, port, device); }

void Bus::claim(uint16_t port, PortDevice* device) {
    claim_read(port, device);
    claim_write(port, device);
}

void Bus::claim_wide(uint16_t port, WidePortDevice* device) {
    uint8_t n = number_of(device);
    wide_devices_[n] = device;
    wide_[port] = n;
}

uint8_t Bus::in8(uint16_t port) {
    PortDevice* d = devices_[readers_[port]];
    return d ? d->read(port) : 0xFF;
}

void Bus::out8(uint16_t port, uint8_t value) {
    if (PortDevice* d = devices_[writers_[port]]) d->write(port, value);
}

uint32_t Bus::in(uint16_t port, int bytes) {
    if (bytes > 1 && wide_[port]) return wide_devices_[wide_[port]]->read_wide(port, bytes);
    uint32_t v = 0;
    // The cast wraps the port number, so the byte after FFFFh comes from port 0.
    for (int i = 0; i < bytes && i < 4; ++i) v |= (uint32_t)in8((uint16_t)(port + i)) << (8 * i);
    return v;
}

void Bus::out(uint16_t port, uint32_t value, int bytes) {
    if (bytes > 1 && wide_[port]) {
        wide_devices_[wide_[port]]->write_wide(port, value, bytes);
        return;
    }
    for (int i = 0; i < bytes && i < 4; ++i) out8((uint16_t)(port + i), (uint8_t)(value >> (8 * i)));
}

}  // namespace sim
