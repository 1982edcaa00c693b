// The register block of a software interrupt, as the program fills it and
// the BIOS answers it. Its own header, so that the simulated PC's BIOS can
// take it without seeing the rest of the platform door.
#pragma once

#include <stddef.h>
#include <stdint.h>

// One 32-bit general register with its 16- and 8-bit views.
union Reg32 {
    uint32_t x;
    uint16_t w[2];
    uint8_t b[4];
};

// Register block for a software interrupt: filled before the call, read back
// after it. Zero it, fill it, call, check.
struct Regs {
    Reg32 a, b, c, d;
    uint32_t esi, edi, ebp;
    uint16_t es;
    uint16_t flags;  // bit 0: carry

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
    uint16_t si() const { return (uint16_t)esi; }
    uint16_t di() const { return (uint16_t)edi; }
    uint16_t bp() const { return (uint16_t)ebp; }
    bool carry() const { return (flags & 1) != 0; }
};

// The DOS stub addresses these by offset: keep the layout fixed.
static_assert(offsetof(Regs, a) == 0, "Regs layout");
static_assert(offsetof(Regs, d) == 12, "Regs layout");
static_assert(offsetof(Regs, esi) == 16, "Regs layout");
static_assert(offsetof(Regs, edi) == 20, "Regs layout");
static_assert(offsetof(Regs, ebp) == 24, "Regs layout");
static_assert(offsetof(Regs, es) == 28, "Regs layout");
static_assert(offsetof(Regs, flags) == 30, "Regs layout");
static_assert(sizeof(Regs) == 32, "Regs layout");

// Which register pair carries a buffer's address to the BIOS.
enum BufferReg : uint8_t { BUF_ES_DI, BUF_ES_BP };
