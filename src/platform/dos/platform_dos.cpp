// The platform door on a real PC under DOS: ports by IN/OUT, the BIOS through
// the register-block stubs of start.S, memory through FS, output and exit
// through INT 21h.
#include "platform/console.h"
#include "platform/platform.h"

extern "C" void dos_int10(Regs* r);
extern "C" void dos_int1a(Regs* r);

uint8_t io_in8(uint16_t port) {
    uint8_t v;
    asm volatile("inb %w1, %b0" : "=a"(v) : "Nd"(port));
    return v;
}

uint16_t io_in16(uint16_t port) {
    uint16_t v;
    asm volatile("inw %w1, %w0" : "=a"(v) : "Nd"(port));
    return v;
}

uint32_t io_in32(uint16_t port) {
    uint32_t v;
    asm volatile("inl %w1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

void io_out8(uint16_t port, uint8_t value) { asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port)); }

void io_out16(uint16_t port, uint16_t value) { asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port)); }

void io_out32(uint16_t port, uint32_t value) { asm volatile("outl %0, %w1" : : "a"(value), "Nd"(port)); }

// INT 10h: the video BIOS.
void bios_int10(Regs& r) { dos_int10(&r); }

// INT 1Ah: the PCI BIOS (AH=B1h).
void bios_int1a(Regs& r) { dos_int1a(&r); }

// The buffer's real-mode address is DS:offset; the BIOS fills only what the
// requested function defines, which the caller has sized len for.
void bios_int10_buffer(Regs& r, void* buffer, uint16_t len, BufferReg reg) {
    (void)len;
    uint16_t ds;
    asm("movw %%ds, %0" : "=r"(ds));
    uint32_t offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(buffer));
    r.es = ds;
    if (reg == BUF_ES_BP) {
        r.ebp = offset;
    } else {
        r.edi = offset;
    }
    dos_int10(&r);
}

// Reads seg:off through FS, which the compiled code never uses.
uint8_t mem_peek8(uint16_t seg, uint16_t off) {
    uint8_t v;
    uint32_t offset = off;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(seg), "r"(offset) : "memory");
    return v;
}

// INT 21h function 40h: write to a handle; DS:DX the bytes, CX the count.
void dos_write(uint16_t handle, const char* bytes, uint16_t count) {
    uint16_t ax = 0x4000;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle), "c"(count), "d"(bytes) : "memory", "cc");
}

// INT 21h function 4Ch: terminate with a return code.
[[noreturn]] void prog_exit(uint8_t code) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)));
    __builtin_unreachable();
}
