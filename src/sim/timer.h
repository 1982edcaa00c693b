// Interval timer channel 2 (ports 42h and 43h) and system control port B
// (61h): bit 0 gates the channel, bit 5 reads its output. Only channel 2 is
// modelled; it counts the machine's clock.
#pragma once

#include <cstdint>

#include "sim/bus.h"
#include "sim/clock.h"

namespace sim {

class Timer2 : public PortDevice {
public:
    Timer2(const Clock& clock, Bus& bus);
    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;

    uint16_t count() const;  // the count as a latch would take it now
    bool output() const;     // the channel's output (port 61h bit 5)

private:
    void control(uint8_t value);
    void load_byte(uint8_t value);
    void set_gate(bool gate);

    const Clock& clock_;
    uint8_t port61_ = 0x20;
    uint16_t reload_ = 0, latch_ = 0;
    bool latched_ = false, read_high_ = false, write_high_ = false, loaded_ = false;
    uint64_t run_start_ticks_ = 0;  // timer ticks at the last gate change or load
    uint16_t count_at_start_ = 0;
    bool gate_ = false;
    uint64_t counted_ticks_ = 0;  // ticks counted since the load, up to the last gate change
};

}  // namespace sim
