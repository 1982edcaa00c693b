// The port set of a run on this PC's hardware.
#include "linuxpc/port_set.h"

namespace linuxpc {

namespace {

enum Access : uint8_t { reads = 1, writes = 2, both = 3 };

struct FixedRange {
    PortRange range;
    PortRule rule;
    Access access;
    unsigned width;  // the one access width allowed; 0: any
};

// The ports every run may reach. The controller family's clock synthesizer
// and LUTDAC ports are decoded only by its boards; 46E8h is the VGA
// adapter's setup port. Timer 2 (42h) is the frame timer. A BIOS built
// with debug messages writes them to 402h (QEMU's debug console there). A
// byte or word at CF8h-CFBh is an ordinary port, not the configuration
// address: CF9h resets the PC.
const FixedRange fixed_ranges[] = {
    {{0x0040, 0x0040}, PortRule::timer0_read, reads, 1},    {{0x0042, 0x0042}, PortRule::hardware, both, 1},
    {{0x0043, 0x0043}, PortRule::timer_control, writes, 1}, {{0x0061, 0x0061}, PortRule::system_control, both, 1},
    {{0x0080, 0x0080}, PortRule::delay, writes, 1},         {{0x0402, 0x0402}, PortRule::debug_output, writes, 1},
    {{0x03B0, 0x03DF}, PortRule::hardware, both, 0},        {{0x0CF8, 0x0CFB}, PortRule::pci_address, both, 4},
    {{0x0CFC, 0x0CFF}, PortRule::pci_data, both, 0},        {{0x43C6, 0x43C9}, PortRule::hardware, both, 0},
    {{0x46E8, 0x46E8}, PortRule::hardware, both, 0},        {{0x83C6, 0x83C6}, PortRule::hardware, both, 0},
    {{0x83C8, 0x83C8}, PortRule::hardware, both, 0},
};

constexpr uint8_t kPitChannelBits = 0xC0;  // control word bits 7-6: the channel
constexpr uint8_t kPitChannel2 = 0x80;
constexpr uint8_t kPitCommandBits = 0xF0;          // bits 7-4: channel and access
constexpr uint8_t kPitLatchChannel0 = 0x00;        // channel 0, counter latch command
constexpr uint8_t kSystemControlTimerBits = 0x03;  // bit 0: timer 2 gate, bit 1: speaker data

bool within(uint16_t port, unsigned bytes, PortRange r) { return port >= r.first && port + bytes - 1u <= r.last; }

}  // namespace

PortRule port_rule(uint16_t port, unsigned bytes, bool write, const std::vector<PortRange>& board) {
    for (const PortRange& r : board)
        if (within(port, bytes, r)) return PortRule::hardware;
    for (const FixedRange& f : fixed_ranges) {
        if (!within(port, bytes, f.range)) continue;
        bool allowed = (f.access & (write ? writes : reads)) && (f.width == 0 || f.width == bytes);
        return allowed ? f.rule : PortRule::refused;
    }
    return PortRule::refused;
}

// A control word may program channel 2 or latch timer 0's count; any other
// (channel 0 or 1 programmed, a read-back) is refused.
bool timer_control_allowed(uint8_t value) {
    return (value & kPitChannelBits) == kPitChannel2 || (value & kPitCommandBits) == kPitLatchChannel0;
}

uint8_t system_control_write(uint8_t hardware, uint8_t program) {
    return (uint8_t)((hardware & ~kSystemControlTimerBits) | (program & kSystemControlTimerBits));
}

}  // namespace linuxpc
