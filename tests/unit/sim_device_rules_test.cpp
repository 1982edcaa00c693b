// The rules of each device of the simulated PC, one table a device: each
// row a sequence of port accesses (and waits on the clock, and memory
// reads) with the answer every read must give, and the fault the machine
// must record, if any.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_fixture.h"

namespace {

enum class Op { out, in, wait, peek };

struct Step {
    Op op;
    uint16_t port;   // or the segment of a memory read
    int width;       // bytes of a port access
    uint64_t value;  // written, or the answer a read must give; ns of a wait
    uint16_t off = 0;
};

Step out8(uint16_t port, uint32_t v) { return {Op::out, port, 1, v}; }
Step out16(uint16_t port, uint32_t v) { return {Op::out, port, 2, v}; }
Step out32(uint16_t port, uint32_t v) { return {Op::out, port, 4, v}; }
Step in8(uint16_t port, uint32_t want) { return {Op::in, port, 1, want}; }
Step in16(uint16_t port, uint32_t want) { return {Op::in, port, 2, want}; }
Step in32(uint16_t port, uint32_t want) { return {Op::in, port, 4, want}; }
Step wait_ns(uint64_t ns) { return {Op::wait, 0, 0, ns}; }
Step peek(uint16_t seg, uint16_t off, uint32_t want) { return {Op::peek, seg, 1, want, off}; }

struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* fault = nullptr;  // a text the one recorded fault contains
};

// The spine controller with something behind every gate and lock: clock
// ports, the LUTDAC, the sequencer PLL, shadow CRTC and attribute values,
// and one plain port beneath the monochrome CRTC.
sim::Profile device_profile() {
    sim::Profile p = spine_profile();
    p.clock_ports = {{0x11, 0x22, 0x33, 0x44}};
    p.lutdac[0x04] = 0x4C;
    for (int i = 0x16; i <= 0x19; ++i) p.sequencer_pll[i] = (int16_t)(0xA0 + i);
    for (int i = 0; i < 256; ++i) p.crtc_shadow[i] = (int16_t)(0xFF - i);
    for (int i = 0; i < 0x15; ++i) p.attribute[i] = (int16_t)(0x60 + i);
    p.ports[0x3B4] = 0x77;
    p.frame_us = 10000.0;
    p.retrace_us = 100.0;
    return p;
}

void run_case(const Case& c, const sim::Profile& profile = device_profile()) {
    SCOPED_TRACE(c.what);
    sim::Machine m(profile);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (s.op) {
        case Op::out:
            if (s.width == 1) m.out8(s.port, (uint8_t)s.value);
            if (s.width == 2) m.out16(s.port, (uint16_t)s.value);
            if (s.width == 4) m.out32(s.port, (uint32_t)s.value);
            break;
        case Op::in: {
            uint32_t got = s.width == 1 ? m.in8(s.port) : s.width == 2 ? m.in16(s.port) : m.in32(s.port);
            EXPECT_EQ(got, s.value) << std::hex << "port " << s.port;
            break;
        }
        case Op::wait: m.clock.now_ns += s.value; break;
        case Op::peek: EXPECT_EQ(m.peek(s.port, s.off), s.value) << std::hex << s.port << ":" << s.off; break;
        }
    }
    std::vector<std::string> broken = m.discipline_violations();
    if (!c.fault) {
        EXPECT_EQ(broken, std::vector<std::string>{});
    } else {
        ASSERT_EQ(broken.size(), 1u);
        EXPECT_NE(broken[0].find(c.fault), std::string::npos) << broken[0];
    }
}

}  // namespace

// Sequencer: the two banks by index 0Bh, the gate of 0Eh with the ceiling
// bit of 0Fh behind it, the lock of 11h over 16h-19h, the revision.
TEST(DeviceRules, Sequencer) {
    const Case cases[] = {
        {"a write to 0Bh selects the old bank, a read of it the new",
         {out16(0x3C4, 0x000B), out8(0x3C4, 0x0D), in8(0x3C5, 0xD0), out8(0x3C4, 0x0B), in8(0x3C5, 0xD3),
          out8(0x3C4, 0x0D), in8(0x3C5, 0x4D)}},
        {"an old-bank write stays in the old bank",
         {out16(0x3C4, 0x000B), out16(0x3C4, 0x120E), out8(0x3C4, 0x0B), in8(0x3C5, 0xD3), out8(0x3C4, 0x0E),
          in8(0x3C5, 0x05), out16(0x3C4, 0x000B), out8(0x3C4, 0x0E), in8(0x3C5, 0x12), out8(0x3C4, 0x0B),
          in8(0x3C5, 0xD3)}},
        {"the revision is read only", {out16(0x3C4, 0x5509), out8(0x3C4, 0x09), in8(0x3C5, 0x20)}},
        {"an index the controller lacks reads FFh", {out8(0x3C4, 0x20), in8(0x3C5, 0xFF)}},
        {"the ceiling bit shows only through the gate",
         {out8(0x3C4, 0x0F), in8(0x3C5, 0x00), out16(0x3C4, 0x850E), out8(0x3C4, 0x0F), in8(0x3C5, 0x04),
          out16(0x3C4, 0x050E)}},
        {"the clock registers answer once 11h holds 92h",
         {out16(0x3C4, 0x9211), out8(0x3C4, 0x18), in8(0x3C5, 0xB8), out16(0x3C4, 0x5A18), in8(0x3C5, 0x5A),
          out16(0x3C4, 0x3C11)}},
        {"a clock register read while locked reads FFh",
         {out16(0x3C4, 0x9111), out8(0x3C4, 0x16), in8(0x3C5, 0xFF), out16(0x3C4, 0x3C11)},
         "sequencer 16h read while locked"},
        {"a clock register written while locked keeps its value",
         {out16(0x3C4, 0x5A17), out16(0x3C4, 0x9211), out8(0x3C4, 0x17), in8(0x3C5, 0xB7), out16(0x3C4, 0x3C11)},
         "sequencer 17h written while locked"},
    };
    for (const Case& c : cases) run_case(c);
}

// A VGA outside the family whose sequencer 0Bh is a plain register holding
// 4Ah (a Cirrus's VCLK0 numerator): a write is kept and read back, there
// are no register banks, and a run must leave it as found.
TEST(DeviceRules, PlainSequencer0B) {
    sim::Profile p = device_profile();
    p.chip_id = 0x4A;
    p.seq_0b_plain = true;
    const Case cases[] = {
        {"a write is kept and read back",
         {out8(0x3C4, 0x0B), in8(0x3C5, 0x4A), out16(0x3C4, 0x000B), in8(0x3C5, 0x00), out8(0x3C5, 0x4A),
          in8(0x3C5, 0x4A)}},
        {"no banks: 0Dh and graphics 0Eh read the same after a write of 00h",
         {out16(0x3C4, 0x000B), out8(0x3C4, 0x0D), in8(0x3C5, 0x4D), out8(0x3CE, 0x0E), in8(0x3CF, 0x0E),
          out16(0x3C4, 0x4A0B)}},
        {"left changed", {out16(0x3C4, 0x000B), out8(0x3C4, 0x0B), in8(0x3C5, 0x00)}, "sequencer 0Bh is 00h, was 4Ah"},
    };
    for (const Case& c : cases) run_case(c, p);
}

// The gate of sequencer 0Eh bit 7 over the clock synthesizer ports and the
// hidden LUTDAC.
TEST(DeviceRules, Gate) {
    const Case cases[] = {
        {"open: the clock ports answer and keep writes",
         {out16(0x3C4, 0x850E), in8(0x43C6, 0x11), in8(0x43C9, 0x44), out8(0x43C8, 0x5B), in8(0x43C8, 0x5B),
          out16(0x3C4, 0x050E)}},
        {"open: the LUTDAC answers at its index",
         {out16(0x3C4, 0x850E), out8(0x83C8, 0x04), in8(0x83C8, 0x04), in8(0x83C6, 0x4C), out8(0x83C8, 0x05),
          in8(0x83C6, 0xFF), out16(0x3C4, 0x050E)}},
        {"closed: a clock port reads FFh", {in8(0x43C7, 0xFF)}, "clock port 43C7h read while closed"},
        {"closed: a clock port write is lost",
         {out8(0x43C6, 0x99), out16(0x3C4, 0x850E), in8(0x43C6, 0x11), out16(0x3C4, 0x050E)},
         "clock port 43C6h written while closed"},
        {"closed: the LUTDAC reads FFh", {in8(0x83C6, 0xFF)}, "LUTDAC port 83C6h read while closed"},
        {"left open", {out16(0x3C4, 0x850E)}, "clock ports left open"},
    };
    for (const Case& c : cases) run_case(c);
}

// Graphics controller: index 0Eh banked, 30h bit 6 selects the shadow CRTC.
TEST(DeviceRules, GraphicsAndCrtc) {
    const Case cases[] = {
        {"graphics 0Eh has a copy in the old bank",
         {out8(0x3CE, 0x0E), in8(0x3CF, 0x0E), out16(0x3C4, 0x000B), in8(0x3CF, 0x9E), out8(0x3C4, 0x0B),
          in8(0x3C5, 0xD3), in8(0x3CF, 0x0E)}},
        {"graphics 30h bit 6 puts the shadow registers on the CRTC ports",
         {out8(0x3D4, 0x11), in8(0x3D5, 0x11 ^ 0x5A), out16(0x3CE, 0x4030), in8(0x3D5, 0xEE), out8(0x3D5, 0x01),
          in8(0x3D5, 0x01), out16(0x3CE, 0x0030), in8(0x3D5, 0x11 ^ 0x5A)}},
        {"graphics 30h changed and left", {out16(0x3CE, 0x4030)}, "graphics 30h is 40h, was 00h"},
        {"a word access splits into index and data, low byte first",
         {out16(0x3CE, 0x7720), in16(0x3CE, 0x7720), in8(0x3CF, 0x77)}},
        {"colour addressing: the CRTC at 3D4h, the port beneath 3B4h answers",
         {out8(0x3D4, 0x1E), in8(0x3D5, 0x1E ^ 0x5A), in8(0x3B4, 0x77), in8(0x3B5, 0xFF)}},
        {"monochrome addressing moves the CRTC to 3B4h and gives 3D4h back",
         {out8(0x3C2, 0x66), out8(0x3B4, 0x1E), in8(0x3B4, 0x1E), in8(0x3B5, 0x1E ^ 0x5A), in8(0x3D5, 0xFF),
          out8(0x3D4, 0x00), in8(0x3B4, 0x1E)}},
        {"monochrome twice, then colour: 3B4h goes to the port beneath, not to the CRTC again",
         {out8(0x3C2, 0x66), out8(0x3C2, 0x66), out8(0x3C2, 0x67), in8(0x3B4, 0x77), in8(0x3B5, 0xFF)}},
        {"back to colour addressing: 3B4h answers from beneath again",
         {out8(0x3C2, 0x66), out8(0x3C2, 0x67), in8(0x3B4, 0x77), out8(0x3D4, 0x05), in8(0x3D4, 0x05),
          in8(0x3CC, 0x67)}},
    };
    for (const Case& c : cases) run_case(c);
}

// Attribute controller and input status 1: the flip-flop, the display-on
// bit and the retrace bit from the clock (frames of 10 ms, the retrace in
// the last 100 us).
TEST(DeviceRules, AttributeAndStatus) {
    const Case cases[] = {
        {"index, then data, then index again",
         {in8(0x3DA, 0x00), out8(0x3C0, 0x31), out8(0x3C0, 0x5C), in8(0x3C1, 0x5C), out8(0x3C0, 0x22), in8(0x3C0, 0x22),
          in8(0x3C1, 0x62)}},
        {"a status read puts the flip-flop back at index",
         {out8(0x3C0, 0x21), in8(0x3DA, 0x00), out8(0x3C0, 0x23), in8(0x3C0, 0x23), in8(0x3C1, 0x63)}},
        {"an index without bit 5 blanks the display", {in8(0x3DA, 0x00), out8(0x3C0, 0x10)}, "display left blank"},
        {"the retrace bit in the last 100 us of each frame",
         {in8(0x3DA, 0x00), wait_ns(9'905'000), in8(0x3DA, 0x09), wait_ns(200'000), in8(0x3DA, 0x00),
          wait_ns(9'800'000), in8(0x3DA, 0x09)}},
        {"with monochrome addressing the status is at 3BAh",
         {out8(0x3C2, 0x66), wait_ns(9'950'000), in8(0x3BA, 0x09), in8(0x3DA, 0xFF)}},
    };
    for (const Case& c : cases) run_case(c);
}

// Timer channel 2 in mode 0 (one tick is 838 ns; every access takes 1 us)
// and port 61h: bit 0 the gate, bit 5 the output.
TEST(DeviceRules, Timer2) {
    const Case cases[] = {
        // Loaded at 3 us (tick 3), gated at 4 us (tick 4), latched at 505 us
        // (tick 602): 598 ticks counted, 1000 - 598 = 402 = 0192h.
        {"the count runs down while the gate is set",
         {out8(0x43, 0xB0), out8(0x42, 0xE8), out8(0x42, 0x03), out8(0x61, 0x01), wait_ns(500'000), out8(0x43, 0x80),
          in8(0x42, 0x92), in8(0x42, 0x01), in8(0x61, 0x01)}},
        {"the count stands while the gate is clear",
         {out8(0x43, 0xB0), out8(0x42, 0xE8), out8(0x42, 0x03), wait_ns(500'000), out8(0x43, 0x80), in8(0x42, 0xE8),
          in8(0x42, 0x03)}},
        // Gated at 4 us (tick 4), stopped at 105 us (tick 125): 1000 - 121 = 879 = 036Fh.
        {"clearing the gate freezes the count",
         {out8(0x43, 0xB0), out8(0x42, 0xE8), out8(0x42, 0x03), out8(0x61, 0x01), wait_ns(100'000), out8(0x61, 0x00),
          wait_ns(500'000), out8(0x43, 0x80), in8(0x42, 0x6F), in8(0x42, 0x03)}},
        {"the output goes high when the count reaches 0 and stays",
         {out8(0x43, 0xB0), out8(0x42, 0x64), out8(0x42, 0x00), out8(0x61, 0x01), in8(0x61, 0x01), wait_ns(90'000),
          in8(0x61, 0x21), out8(0x61, 0x00), in8(0x61, 0x20)}},
        {"a new control word takes the output low again",
         {out8(0x43, 0xB0), out8(0x42, 0x01), out8(0x42, 0x00), out8(0x61, 0x01), wait_ns(10'000), in8(0x61, 0x21),
          out8(0x43, 0xB0), in8(0x61, 0x01)}},
        {"the control port reads FFh", {in8(0x43, 0xFF)}},
    };
    for (const Case& c : cases) run_case(c);
}

// PCI configuration mechanism #1 and the bus: only a dword write loads the
// address latch; a port no device claims reads FFh in every width.
TEST(DeviceRules, PciConfigAndBus) {
    const Case cases[] = {
        {"a byte or word write leaves the address latch",
         {out32(0xCF8, 0x80000000u), out8(0xCF8, 0x44), out16(0xCF8, 0x1234), in32(0xCF8, 0x80000000u)}},
        {"an unclaimed port", {in8(0x2F8, 0xFF), out8(0x2F8, 0x00), in16(0x2F8, 0xFFFF), in32(0x2F8, 0xFFFFFFFFu)}},
        {"a word read over a claimed and an unclaimed port",
         {out8(0x3CE, 0x05), in16(0x3CE, 0x0505), in16(0x3CF, 0xFF05)}},
    };
    for (const Case& c : cases) run_case(c);
}

// Memory: the BIOS tick count at 0040:006Ch (which the frame measurement
// tests follow through the clock) at any segment:offset that reaches it,
// beside the BIOS data area's own bytes.
TEST(DeviceRules, BiosDataArea) {
    const Case cases[] = {
        {"an hour: 65543 ticks (10007h), reached through other segments and past 1 MB",
         {wait_ns(3'600'000'000'000ull), peek(0x0000, 0x046C, 0x07), peek(0x0046, 0x000D, 0x00),
          peek(0x0040, 0x006E, 0x01), peek(0xFFFF, 0x047C, 0x07)}},
        {"the video mode and columns beside it", {peek(0x0040, 0x0049, 0x03), peek(0x0000, 0x044A, 80)}},
    };
    for (const Case& c : cases) run_case(c);
}
