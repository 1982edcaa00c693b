#include "hw/frame.h"

#include "hw/ports.h"
#include "hw/regs.h"
#include "platform/platform.h"

// Timer 2 input clock period and one second, in ns.
static const uint32_t timer_tick_ns = 838;
static const uint32_t second_ns = 1000000000;

// The bit may never change (a monochrome mode leaves 3DAh undecoded,
// reading FFh), so the wait gives up at the retrace_wait_ticks-th change of
// the tick count's low byte (a byte read is whole; it changes at every tick,
// also when the BIOS resets the count at midnight), or after
// retrace_poll_limit reads.
bool wait_retrace(uint16_t status_port, uint8_t want) {
    uint16_t last = 0x100;  // no byte: the first read is taken as a change
    uint8_t changes = retrace_wait_ticks + 1;
    for (uint32_t n = retrace_poll_limit; n; --n) {
        uint8_t now = mem_peek8(BDA_SEG, BDA_TIMER_TICKS);
        if (now != last) {
            if (!--changes) return false;
            last = now;
        }
        if ((port_in(status_port) & STATUS1_RETRACE) == want) return true;
    }
    return false;
}

// From anywhere in a frame to the end of the next vertical retrace.
static bool wait_retrace_end() {
    return wait_retrace(INPUT_STATUS1_COLOUR, STATUS1_RETRACE) && wait_retrace(INPUT_STATUS1_COLOUR, 0);
}

void timer2_gate(bool on) {
    uint8_t v = port_in(SYSTEM_CONTROL_B);
    port_out(SYSTEM_CONTROL_B, on ? (v | TIMER2_GATE) : static_cast<uint8_t>(v & ~TIMER2_GATE));
}

// The gate is open from the end of one retrace to the end of the next. When
// a wait gives up, the gate is closed at once and the count read back as
// usual.
uint16_t measure_frame_ticks(bool& measured) {
    timer2_start();
    measured = wait_retrace_end();
    if (measured) {
        timer2_gate(true);
        measured = wait_retrace_end();
        timer2_gate(false);
    }
    return timer2_ticks();
}

// The product ticks * 838 is exact in a double: the one rounding is the
// division's.
Binary64 refresh_rate_hz(uint16_t ticks) {
    if (!ticks) return {{0, 0, 0, 0x7FF0}};  // 1e9 / 0.0: +inf
    return binary64_quotient(second_ns, 0, ticks * timer_tick_ns);
}
