// The platform door of the Linux build: every call goes to the simulated PC
// of the current run.
#include "platform/platform.h"
#include "platform/sim/bridge.h"

sim::Machine* sim::current = nullptr;

uint8_t io_in8(uint16_t port) { return sim::current->in8(port); }
uint16_t io_in16(uint16_t port) { return sim::current->in16(port); }
uint32_t io_in32(uint16_t port) { return sim::current->in32(port); }
void io_out8(uint16_t port, uint8_t value) { sim::current->out8(port, value); }
void io_out16(uint16_t port, uint16_t value) { sim::current->out16(port, value); }
void io_out32(uint16_t port, uint32_t value) { sim::current->out32(port, value); }

void bios_int10(Regs& r) { sim::current->int10(r); }
void bios_int1a(Regs& r) { sim::current->int1a(r); }

void bios_int10_buffer(Regs& r, void* buffer, uint16_t len, BufferReg reg) { sim::current->int10(r, buffer, len, reg); }

uint8_t mem_peek8(uint16_t seg, uint16_t off) { return sim::current->peek(seg, off); }

void con_write(const char* text, uint16_t len) { sim::current->con_write(text, len); }

void prog_exit(uint8_t code) { throw sim::ProgramExit{code}; }
