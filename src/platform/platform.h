// The one door between VCPROBE and the machine it runs on. The DOS build
// (dos/) reaches real ports, the real BIOS and DOS; the Linux build (sim/)
// reaches the simulated PC. Everything above src/platform uses only this.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/bios_regs.h"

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
