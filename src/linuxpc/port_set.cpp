// The port set of a run on this PC's hardware.
//
// The family's ports are stated here again, apart from the program's
// src/hw/ports.h and the simulated board's sim/vga.cpp, on purpose: the
// restore tests run this PC's machine, this port set with it, over the
// simulated board, which stays an independent board for them, so that a
// port stated wrong here is a failing test, not a mistake both sides
// share.
#include "linuxpc/port_set.h"

namespace linuxpc {

namespace {

enum Access : uint8_t { reads = 1, writes = 2, both = 3 };

enum class Who : uint8_t { any, video_bios };

struct FixedRange {
    PortRange range;
    PortRule rule;
    Access access;
    unsigned width;  // the one access width allowed; 0: any
    Who who;
    bool narrowed;  // refused when the kernel's map gives it to another device
};

// The ports a run may reach, one range a row. Every code: timer 2 (42h)
// is the frame timer; a BIOS built with debug messages writes them to
// 402h (QEMU's debug console there); a byte or word at CF8h-CFBh is an
// ordinary port, not the configuration address (CF9h resets the PC); the
// controller family's clock synthesizer and LUTDAC ports are decoded only
// by its boards, and 46E8h is the VGA adapter's setup port. The video
// BIOS's code also:
// - 1CEh-1D0h, the display interface's index and data words of QEMU's
//   VGAs (std, QXL, virtio, VMware's, the ISA VGA of -M isapc, which has
//   no PCI function) and of other boards that follow it; a word at 1CFh
//   covers 1D0h. Their BIOSes reach it in every mode set.
const FixedRange fixed_ranges[] = {
    {{0x0040, 0x0040}, PortRule::timer0_read, reads, 1, Who::any, false},
    {{0x0042, 0x0042}, PortRule::hardware, both, 1, Who::any, false},
    {{0x0043, 0x0043}, PortRule::timer_control, writes, 1, Who::any, false},
    {{0x0061, 0x0061}, PortRule::system_control, both, 1, Who::any, false},
    {{0x0080, 0x0080}, PortRule::delay, writes, 1, Who::any, false},
    {{0x01CE, 0x01D0}, PortRule::hardware, both, 0, Who::video_bios, true},
    {{0x03B0, 0x03DF}, PortRule::hardware, both, 0, Who::any, false},
    {{0x0402, 0x0402}, PortRule::debug_output, writes, 1, Who::any, false},
    {{0x0CF8, 0x0CFB}, PortRule::pci_address, both, 4, Who::any, false},
    {{0x0CFC, 0x0CFF}, PortRule::pci_data, both, 0, Who::any, false},
    {{0x43C6, 0x43C9}, PortRule::hardware, both, 0, Who::any, true},
    {{0x46E8, 0x46E8}, PortRule::hardware, both, 0, Who::any, true},
    {{0x83C6, 0x83C6}, PortRule::hardware, both, 0, Who::any, true},
    {{0x83C8, 0x83C8}, PortRule::hardware, both, 0, Who::any, true},
};

struct RefusedRange {
    PortRange range;
    const char* reason;
};

// The ports no code reaches, whatever the kernel's map says: the resets,
// the SMI and configuration ports of the chipset, and the standard ISA
// devices, which a video BIOS has no business with. (An MDA's parallel
// port at 3BCh lies in the VGA range, which the VGA decodes.)
const RefusedRange always_refused_ranges[] = {
    {{0x002E, 0x002F}, "the Super I/O configuration ports"},
    {{0x004E, 0x004F}, "the Super I/O configuration ports"},
    {{0x0092, 0x0092}, "system control port A: bit 0 resets the PC"},
    {{0x00B2, 0x00B3}, "APM's control and status ports: a write is an SMI"},
    {{0x0170, 0x0177}, "the secondary disk controller"},
    {{0x01F0, 0x01F7}, "the primary disk controller"},
    {{0x0200, 0x0207}, "the game port"},
    {{0x0278, 0x027F}, "the second parallel port"},
    {{0x02E8, 0x02EF}, "the fourth serial port"},
    {{0x02F8, 0x02FF}, "the second serial port"},
    {{0x0376, 0x0376}, "the secondary disk controller's control port"},
    {{0x0378, 0x037F}, "the first parallel port"},
    {{0x03E8, 0x03EF}, "the third serial port"},
    {{0x03F0, 0x03F7}, "the floppy controller (and the primary disk controller's control port)"},
    {{0x03F8, 0x03FF}, "the first serial port"},
    {{0x04D0, 0x04D1}, "the interrupt controllers' edge and level registers"},
    {{0x0CF9, 0x0CF9}, "the reset control register"},
};

constexpr uint8_t kPitChannelBits = 0xC0;  // control word bits 7-6: the channel
constexpr uint8_t kPitChannel2 = 0x80;
constexpr uint8_t kPitCommandBits = 0xF0;          // bits 7-4: channel and access
constexpr uint8_t kPitLatchChannel0 = 0x00;        // channel 0, counter latch command
constexpr uint8_t kSystemControlTimerBits = 0x03;  // bit 0: timer 2 gate, bit 1: speaker data

bool within(uint16_t port, unsigned bytes, PortRange r) { return port >= r.first && port + bytes - 1u <= r.last; }

}  // namespace

bool touches(uint16_t port, unsigned bytes, const std::vector<PortRange>& ranges) {
    uint32_t last = port + bytes - 1u;
    for (const PortRange& r : ranges)
        if (port <= r.last && r.first <= last) return true;
    return false;
}

const char* always_refused(uint16_t port, unsigned bytes) {
    uint32_t last = port + bytes - 1u;
    for (const RefusedRange& r : always_refused_ranges)
        if (port <= r.range.last && r.range.first <= last) return r.reason;
    return nullptr;
}

bool video_bios_port(uint16_t port, unsigned bytes) {
    for (const FixedRange& f : fixed_ranges)
        if (f.who == Who::video_bios && within(port, bytes, f.range)) return true;
    return false;
}

// The board's ranges first, then the fixed set, whose rows decide for the
// ports they hold; nothing else is reached.
PortRule port_rule(uint16_t port, unsigned bytes, bool write, pc::Code code, const PortSet& set) {
    for (const PortRange& r : set.board)
        if (within(port, bytes, r)) return PortRule::hardware;
    for (const FixedRange& f : fixed_ranges) {
        if (!within(port, bytes, f.range)) continue;
        bool allowed = (f.who == Who::any || code == pc::Code::video_bios) && (f.access & (write ? writes : reads)) &&
                       (f.width == 0 || f.width == bytes);
        if (f.narrowed && touches(port, bytes, set.others)) allowed = false;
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
