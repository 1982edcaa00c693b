// The ports a run on this PC's own hardware may reach, and how each is
// reached: only what a video BIOS and VCPROBE need goes to the hardware;
// PCI configuration mechanism #1 is served from the kernel's view of
// configuration space; every other port ends the run before the access.
// The program's code reaches a fixed set and the board's own ranges; the
// firmware's code (a BIOS running from its ROM) also, above 100h, the
// ports that no other device of the PC holds, less a few that no code
// reaches whatever the kernel's map says.
#pragma once

#include <cstdint>
#include <vector>

namespace linuxpc {

enum class PortRule : uint8_t {
    hardware,        // passed to the port as it is
    pci_address,     // CF8h as a dword: the configuration address
    pci_data,        // CFCh-CFFh: data of the addressed configuration dword
    timer0_read,     // port 40h: reads of timer 0's count only
    timer_control,   // port 43h: channel 2's control words and timer 0's latch command only
    system_control,  // port 61h: its timer 2 gate and speaker bits only
    delay,           // port 80h: writes only, a delay (a POST code on a debug card)
    debug_output,    // port 402h: writes only, the BIOS's debug messages; dropped
    refused,
};

struct PortRange {
    uint16_t first, last;
};

// What a run may reach besides the fixed set, from the board and the
// kernel's I/O map.
struct PortSet {
    std::vector<PortRange> board;     // the board's own: its I/O BARs, its kind's extension ports; any code
    std::vector<PortRange> firmware;  // above 100h, the firmware's code also: held by no device, or by the VGA
    std::vector<PortRange> others;    // held by other devices: the family's extension ports there are refused
};

// The rule for an access of bytes (1, 2 or 4) at port by the firmware's
// code or the program's. A write that a rule does not allow (a timer 0
// write, a read of port 80h) is refused.
PortRule port_rule(uint16_t port, unsigned bytes, bool write, bool firmware, const PortSet& set);

// The program's rule with the board's own ranges and no map.
PortRule port_rule(uint16_t port, unsigned bytes, bool write, const std::vector<PortRange>& board);

// Why no code reaches the port (one of the PC's standard devices, a
// reset), or null when the list does not name it.
const char* always_refused(uint16_t port, unsigned bytes);

// True when a byte of [port, port + bytes) lies in one of ranges.
bool touches(uint16_t port, unsigned bytes, const std::vector<PortRange>& ranges);

// The ports a board decodes outside the VGA range and its BARs, by its
// PCI vendor and device; none for most boards.
std::vector<PortRange> extension_ports(uint16_t vendor, uint16_t device);

// A control word for port 43h that the run may write: one for channel 2,
// or timer 0's counter latch command.
bool timer_control_allowed(uint8_t value);

// Port 61h as written: the program's gate and speaker bits (1 and 0) over
// the hardware's other bits (the NMI and parity controls), as read.
uint8_t system_control_write(uint8_t hardware, uint8_t program);

}  // namespace linuxpc
