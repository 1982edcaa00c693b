// The VGA controller with the family's extensions: sequencer, graphics
// controller, CRTC (at 3D4h or 3B4h by miscellaneous output bit 0, with the
// shadow registers behind graphics 30h), attribute controller with its
// flip-flop and the display-on bit, input status 1 with the retrace bit
// driven by the machine's clock, both register banks (sequencer 0Bh), the
// gate of sequencer 0Eh over the clock synthesizer ports 43C6h-43C9h and the
// hidden LUTDAC at 83C6h/83C8h, and the protection register sequencer 11h
// over the clock registers 16h-19h. Absent or closed registers read FFh.
// A VGA outside the family may have a plain register at sequencer 0Bh
// instead of the bank switch.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/faults.h"
#include "sim/bus.h"
#include "sim/clock.h"
#include "sim/profile.h"

namespace sim {

class Vga : public PortDevice {
public:
    Vga(const Profile& profile, const Clock& clock, pc::Faults& faults, Bus& bus);
    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;

    // What the video BIOS programs on a mode set.
    void write_misc(uint8_t value);  // also moves the CRTC and input status 1
    uint8_t misc() const { return misc_; }
    void set_frame(double frame_us);           // one frame, the retrace in its last retrace_us
    void display_on_after_reset();             // flip-flop at "index", index 20h written
    void set_cursor_location(uint16_t cells);  // CRTC 0Eh/0Fh, in cells from the buffer's start

    // State for the discipline checks and for tests.
    bool new_bank() const { return new_bank_; }
    bool clock_ports_open() const;
    bool display_on() const;
    uint8_t seq_reg(uint8_t index) const { return seq_.value[index]; }
    uint8_t graphics_reg(uint8_t index) const { return gr_.read(index); }  // new bank; absent: FFh
    uint8_t crtc_reg(uint8_t index) const { return crtc_.read(index); }    // not the shadow; absent: FFh
    uint64_t frame_period_ns() const { return frame_period_ns_; }

    // The rules a run must leave kept: the new bank selected (a plain 0Bh as
    // found), the gate closed unless found open, sequencer 11h and graphics
    // 30h as found, the display on.
    void check_after_run(std::vector<std::string>& broken) const;

private:
    // A register group of 256 indexes; an absent index reads FFh and keeps
    // no write.
    struct RegGroup {
        std::array<uint8_t, 256> value{};
        std::array<bool, 256> present{};
        void load(const RegFile& src);
        uint8_t read(uint8_t index) const { return present[index] ? value[index] : 0xFF; }
        void write(uint8_t index, uint8_t v) {
            if (present[index]) value[index] = v;
        }
    };

    uint8_t seq_read(uint8_t index);
    void seq_write(uint8_t index, uint8_t value);
    uint8_t gr_read(uint8_t index) const;
    void gr_write(uint8_t index, uint8_t value);
    bool shadow_crtc() const;
    uint8_t crtc_read(uint8_t index) const;
    void crtc_write(uint8_t index, uint8_t value);
    void attr_write(uint8_t value);
    uint8_t input_status1();
    bool retrace_active() const;
    bool gate_present() const;  // the controller has sequencer 0Eh, the clock ports' gate
    bool gated_access(uint16_t port, const char* what, const char* how);
    uint8_t clock_port_read(uint16_t port);
    void clock_port_write(uint16_t port, uint8_t value);
    uint8_t lutdac_read(uint16_t port);
    void lutdac_write(uint16_t port, uint8_t value);
    void claim_crtc_ports(Bus& bus);

    const Clock& clock_;
    pc::Faults& faults_;
    Bus& bus_;
    RegGroup seq_, seq_old_, gr_, gr_old_, crtc_, crtc_shadow_;
    std::array<int16_t, 256> attr_{}, lutdac_{}, pll_{};
    std::array<int16_t, 4> clock_ports_{};
    uint8_t seq_index_ = 0, gr_index_ = 0, crtc_index_ = 0, attr_index_ = 0x20, lut_index_ = 0;
    bool attr_flipflop_data_ = false;
    bool new_bank_ = true;
    bool sr0b_plain_ = false;  // 0Bh is a plain register: no banks
    uint8_t misc_ = 0;
    double retrace_us_ = 0;
    int retrace_stuck_ = -1;        // 0 or 1: the retrace bit never changes
    uint64_t frame_period_ns_ = 0;  // 0: no frames, the retrace bit stays clear
    double retrace_from_ns_ = 0;    // phase in the frame where the retrace starts
    // values as the run started, for the discipline checks
    uint8_t protect_at_start_ = 0, shadow_select_at_start_ = 0, sr0b_at_start_ = 0;
    bool gate_open_at_start_ = false;
};

}  // namespace sim
