// The ports a run on this PC's own hardware may reach, and how each is
// reached: only what a video BIOS and VCPROBE need goes to the hardware;
// PCI configuration mechanism #1 is served from the kernel's view of
// configuration space; every other port ends the run before the access.
// Every code reaches a fixed set and the board's own I/O BARs; the video
// BIOS's code also a fixed table of the ports that video BIOSes use
// beyond the VGA ranges. No port is ever reached because no device holds
// it: a PC has devices that no driver claimed, and a BIOS service that
// takes its port from memory the program writes (the printer and serial
// ports in the BIOS data area, a CRTC address in a saved video state)
// would hand the program that port. The kernel's map only narrows: a
// port of the family or of the video BIOS's table that it gives to
// another device is refused.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/pc.h"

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
    std::vector<PortRange> board;   // the board's own I/O BARs: any code
    std::vector<PortRange> others;  // held by other devices: the family's and the video BIOS's rows there refused
};

// The rule for an access of bytes (1, 2 or 4) at port by code's code. An
// access must lie within one range; a write that a rule does not allow (a
// timer 0 write, a read of port 80h) is refused.
PortRule port_rule(uint16_t port, unsigned bytes, bool write, pc::Code code, const PortSet& set);

// Why no code reaches the port (one of the PC's standard devices, a
// reset), or null when the list does not name it.
const char* always_refused(uint16_t port, unsigned bytes);

// True when the fixed table gives an access of bytes at port to the video
// BIOS's code alone.
bool video_bios_port(uint16_t port, unsigned bytes);

// True when a byte of [port, port + bytes) lies in one of ranges.
bool touches(uint16_t port, unsigned bytes, const std::vector<PortRange>& ranges);

// A control word for port 43h that the run may write: one for channel 2,
// or timer 0's counter latch command.
bool timer_control_allowed(uint8_t value);

// Port 61h as written: the program's gate and speaker bits (1 and 0) over
// the hardware's other bits (the NMI and parity controls), as read.
uint8_t system_control_write(uint8_t hardware, uint8_t program);

}  // namespace linuxpc
