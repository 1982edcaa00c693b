// Interval timer channel 2 in mode 0, as the frame measurement uses it.
#include "sim/timer.h"

namespace sim {

namespace {

constexpr uint16_t kChannel2 = 0x42;
constexpr uint16_t kControl = 0x43;
constexpr uint8_t kSelectChannel = 0xC0;  // bits 7-6: the channel
constexpr uint8_t kChannel2Select = 0x80;
constexpr uint8_t kAccessMode = 0x30;  // bits 5-4: 00b latches the count
constexpr uint16_t kSystemControlB = 0x61;
constexpr uint8_t kGate2 = 0x01;       // port 61h bit 0: timer 2 gate
constexpr uint8_t kOutput2 = 0x20;     // port 61h bit 5: timer 2 output
constexpr uint8_t kPort61Kept = 0x0F;  // bits 3-0 read back as written

}  // namespace

Timer2::Timer2(const Clock& clock, Bus& bus) : clock_(clock) {
    for (uint16_t port : {kChannel2, kControl, kSystemControlB}) bus.claim(port, this);
}

uint16_t Timer2::count() const {
    if (!loaded_) return reload_;
    if (!gate_) return count_at_start_;
    uint64_t elapsed = clock_.pit_ticks() - run_start_ticks_;
    return (uint16_t)(count_at_start_ - (uint16_t)(elapsed & 0xFFFF));
}

// Mode 0: the output is low from the control word on and goes high when the
// count loaded reaches 0 (a count of 0 stands for 65536), then stays high.
bool Timer2::output() const {
    if (!loaded_) return false;
    uint64_t counted = counted_ticks_;
    if (gate_) counted += clock_.pit_ticks() - run_start_ticks_;
    return counted >= (reload_ ? reload_ : 0x10000u);
}

uint8_t Timer2::read(uint16_t port) {
    if (port == kSystemControlB) return (uint8_t)((port61_ & kPort61Kept) | (output() ? kOutput2 : 0));
    if (port != kChannel2) return 0xFF;  // the control port is write-only
    uint16_t v = latched_ ? latch_ : count();
    uint8_t b = read_high_ ? (uint8_t)(v >> 8) : (uint8_t)v;
    if (read_high_) latched_ = false;
    read_high_ = !read_high_;
    return b;
}

void Timer2::write(uint16_t port, uint8_t value) {
    if (port == kSystemControlB) {
        set_gate((value & kGate2) != 0);
        port61_ = value;
    } else if (port == kControl) {
        control(value);
    } else {
        load_byte(value);
    }
}

// Freezes or resumes the count at this tick.
void Timer2::set_gate(bool gate) {
    if (gate == gate_) return;
    count_at_start_ = count();
    if (gate_ && loaded_) counted_ticks_ += clock_.pit_ticks() - run_start_ticks_;
    run_start_ticks_ = clock_.pit_ticks();
    gate_ = gate;
}

void Timer2::control(uint8_t value) {
    if ((value & kSelectChannel) != kChannel2Select) return;  // only channel 2 is modelled
    if ((value & kAccessMode) == 0) {                         // latch command
        // A second latch before the count is read is ignored, byte order
        // included: the next read still gives what the first one took.
        if (latched_) return;
        latch_ = count();
        latched_ = true;
        read_high_ = false;
        return;
    }
    write_high_ = false;
    read_high_ = false;
    loaded_ = false;
}

// Low byte, then high byte; the count starts when both are in.
void Timer2::load_byte(uint8_t value) {
    if (!write_high_) {
        reload_ = (uint16_t)((reload_ & 0xFF00) | value);
    } else {
        reload_ = (uint16_t)((reload_ & 0x00FF) | value << 8);
        loaded_ = true;
        count_at_start_ = reload_;
        counted_ticks_ = 0;
        run_start_ticks_ = clock_.pit_ticks();
    }
    write_high_ = !write_high_;
}

}  // namespace sim
