// The one door between VCPROBE and the machine it runs on. The DOS build
// (dos/) reaches real ports, the real BIOS and DOS; the Linux build (sim/)
// reaches the simulated PC. Everything above src/platform uses only this.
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

// I/O ports, 8, 16 and 32 bits wide.
uint8_t io_in8(uint16_t port);
uint16_t io_in16(uint16_t port);
uint32_t io_in32(uint16_t port);
void io_out8(uint16_t port, uint8_t value);
void io_out16(uint16_t port, uint16_t value);
void io_out32(uint16_t port, uint32_t value);

// Software interrupts: video BIOS (INT 10h) and PCI BIOS (INT 1Ah).
void bios_int10(Regs& r);
void bios_int1a(Regs& r);

// INT 10h with a program buffer of len bytes handed over as ES:DI or ES:BP.
// The BIOS reads or writes the buffer; it must never get more than len bytes.
void bios_int10_buffer(Regs& r, void* buffer, uint16_t len, BufferReg reg);

// One byte of real-mode memory at seg:off (BIOS data area, video ROM).
uint8_t mem_peek8(uint16_t seg, uint16_t off);

// Standard output (DOS handle 1); each "\n" goes out as CR LF.
void con_write(const char* text, uint16_t len);

// Ends the program with an exit code; never returns.
[[noreturn]] void prog_exit(uint8_t code);

// Program-wide variables that change during a run are marked with
// PROGRAM_STATE. DOS loads them fresh on every start; the simulation puts
// them in one section that it restores before each run.
#if defined(VCPROBE_DOS)
#define PROGRAM_STATE
#else
#define PROGRAM_STATE __attribute__((section("vcp_state")))
#endif
