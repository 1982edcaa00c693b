// One frame measured with the interval timer: timer channel 2 counts from
// the end of one vertical retrace to the end of the next.
#pragma once

#include <stdint.h>

#include "hw/ports.h"
#include "hw/regs.h"
#include "platform/binary64.h"

// A retrace wait gives up at the third tick of the BIOS count at 0040:006Ch
// (timer 0, 18.2065 a second, 54.9 ms a tick) that it sees. The first may
// come at once, so a wait lasts 2 to 3 ticks: 109.9 to 164.8 ms. A wait of a
// real frame lasts at most one frame, and any frame up to two ticks is
// measured: 20 Hz (50 ms) and the frames of 65,536 timer 2 ticks (54.9 ms)
// and more, which the count shows modulo 65,536. A retrace bit that never
// changes fails the first wait, or the second when the bit stays set (the
// first then ends at its first read), and no wait follows the failing one:
// the report loses at most 165 ms on any CPU.
constexpr uint8_t retrace_wait_ticks = 3;

// A backstop for a tick count that never moves (interrupts off, timer 0
// masked, an INT 08h hook that does not chain to the BIOS), which would hold
// a wait for ever: the reads of 3DAh one wait may take. A second at the ISA
// bus's 1 us a read, and still more than one 20 Hz frame if a read took only
// 50 ns.
constexpr uint32_t retrace_poll_limit = 1000000;

// Polls the vertical retrace bit of input status 1 at status_port (3DAh, or
// 3BAh with monochrome addressing) until it equals want (set or clear);
// false when it did not within the bounds above.
bool wait_retrace(uint16_t status_port, uint8_t want);

// Timer 2, which counts down in mode 0 while its gate is open: the gate in
// port 61h (the other bits written back as read), a start from FFFFh with
// the gate closed, and the ticks counted since the start (the last two
// inline: each build has one caller of each).
void timer2_gate(bool on);

inline void timer2_start() {
    timer2_gate(false);
    port_out(PIT_CONTROL, PIT_CH2_MODE0);
    port_out(PIT_CHANNEL2, 0xFF);
    port_out(PIT_CHANNEL2, 0xFF);
}

inline uint16_t timer2_ticks() {
    port_out(PIT_CONTROL, PIT_CH2_LATCH);
    uint16_t low = port_in(PIT_CHANNEL2);
    uint16_t high = port_in(PIT_CHANNEL2);
    return static_cast<uint16_t>(0xFFFF - (high << 8 | low));
}

// Timer channel 2 ticks (838 ns each) from the end of one vertical retrace
// to the end of the next. measured is false when the retrace bit of 3DAh did
// not change within one wait's bound.
uint16_t measure_frame_ticks(bool& measured);

// The vertical refresh rate in Hz of a frame of ticks timer 2 ticks, the
// double 1.0e9 / (ticks * 838.0): +inf for 0 ticks, a frame without a rate
// (the timer did not count, or the frame lasted exactly 65,536 ticks).
Binary64 refresh_rate_hz(uint16_t ticks);
