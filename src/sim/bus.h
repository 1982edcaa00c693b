// The I/O bus: each device claims the ports it decodes, reads and writes
// separately; a port no device claims reads FFh and ignores writes. 16- and
// 32-bit accesses split into byte accesses, low byte first, except at ports
// whose device decodes wide accesses itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t read(uint16_t port) = 0;
    virtual void write(uint16_t port, uint8_t value) = 0;
};

// A device that decodes 16- and 32-bit accesses as one cycle.
class WidePortDevice : public PortDevice {
public:
    virtual uint32_t read_wide(uint16_t port, int bytes) = 0;
    virtual void write_wide(uint16_t port, uint32_t value, int bytes) = 0;
};

class Bus {
public:
    Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // A claim takes the port over from the device that had it; a release
    // hands it back to that device (or to nobody).
    void claim_read(uint16_t port, PortDevice* device);
    void claim_write(uint16_t port, PortDevice* device);
    void claim(uint16_t port, PortDevice* device);
    void release_read(uint16_t port, PortDevice* device);
    void release_write(uint16_t port, PortDevice* device);
    void claim_wide(uint16_t port, WidePortDevice* device);

    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    uint32_t in(uint16_t port, int bytes);  // 1, 2 or 4 bytes
    void out(uint16_t port, uint32_t value, int bytes);

private:
    static constexpr size_t kPorts = 65536;
    static constexpr size_t kMaxDevices = 16;
    // Devices by number (0: nobody); the tables hold numbers, so that a bus
    // costs a few hundred kilobytes however many machines a test builds.
    uint8_t number_of(PortDevice* device);
    void take(std::vector<uint8_t>& owner, std::vector<uint8_t>& under, uint16_t port, PortDevice* device);
    void give_back(std::vector<uint8_t>& owner, std::vector<uint8_t>& under, uint16_t port, PortDevice* device);

    std::array<PortDevice*, kMaxDevices> devices_{};
    std::array<WidePortDevice*, kMaxDevices> wide_devices_{};  // the same numbers, for wide cycles
    size_t device_count_ = 1;
    std::vector<uint8_t> readers_, writers_;              // who answers each port
    std::vector<uint8_t> readers_under_, writers_under_;  // who had it before the claim
    std::vector<uint8_t> wide_;                           // who decodes a wide access there
};

}  // namespace sim
