// The registers a software interrupt takes and answers, as the CPU holds
// them at the INT instruction: one block for the emulated CPU, both
// machines and the simulated BIOS's handlers.
#pragma once

#include <cstdint>

namespace pc {

// One 32-bit general register with its 16- and 8-bit views (x86 is little
// endian: the low word and byte come first).
union Reg32 {
    uint32_t x;
    uint16_t w[2];
    uint8_t b[4];
};

struct Regs {
    Reg32 a{}, b{}, c{}, d{};
    uint32_t esi = 0, edi = 0, ebp = 0;
    uint16_t ds = 0, es = 0;
    uint16_t flags = 0;  // bit 0: carry

    uint32_t& eax() { return a.x; }
    uint32_t& ebx() { return b.x; }
    uint32_t& ecx() { return c.x; }
    uint32_t& edx() { return d.x; }
    uint16_t& ax() { return a.w[0]; }
    uint16_t& bx() { return b.w[0]; }
    uint16_t& cx() { return c.w[0]; }
    uint16_t& dx() { return d.w[0]; }
    uint8_t& al() { return a.b[0]; }
    uint8_t& ah() { return a.b[1]; }
    uint8_t& bl() { return b.b[0]; }
    uint8_t& bh() { return b.b[1]; }
    uint8_t& cl() { return c.b[0]; }
    uint8_t& ch() { return c.b[1]; }
    uint8_t& dl() { return d.b[0]; }
    uint8_t& dh() { return d.b[1]; }
    uint32_t eax() const { return a.x; }
    uint32_t ebx() const { return b.x; }
    uint32_t ecx() const { return c.x; }
    uint32_t edx() const { return d.x; }
    uint16_t ax() const { return a.w[0]; }
    uint16_t bx() const { return b.w[0]; }
    uint16_t cx() const { return c.w[0]; }
    uint16_t dx() const { return d.w[0]; }
    uint8_t al() const { return a.b[0]; }
    uint8_t ah() const { return a.b[1]; }
    uint8_t bl() const { return b.b[0]; }
    uint8_t bh() const { return b.b[1]; }
    uint8_t dl() const { return d.b[0]; }
    uint8_t dh() const { return d.b[1]; }
    uint16_t si() const { return (uint16_t)esi; }
    uint16_t di() const { return (uint16_t)edi; }
    uint16_t bp() const { return (uint16_t)ebp; }
    bool carry() const { return (flags & 1) != 0; }
    void set_carry(bool on) { flags = on ? (uint16_t)(flags | 1u) : (uint16_t)(flags & ~1u); }
};

}  // namespace pc
