// PLATCHK.COM: runs every routine of the DOS platform layer once on a real
// (or emulated) PC and prints what came back, one "name value" line each,
// for test_platform.py to compare. Stands in for the program's entry.
#include <stdint.h>

#include "driver/entry.h"
#include "platform/platform.h"
#include "platform/runtime.h"

extern "C" uint8_t __stack_bottom[], __stack_top[];

namespace {

uint8_t bss_probe[256];
uint8_t vbe_info[512];
char hello[] = "HELLO";

void put(const char* text) { con_write(text, static_cast<uint16_t>(strlen(text))); }

void put_hex(uint32_t value, int digits) {
    char text[9];
    for (int i = digits - 1; i >= 0; i--, value >>= 4) text[i] = "0123456789ABCDEF"[value & 15];
    con_write(text, static_cast<uint16_t>(digits));
}

void line(const char* name, uint32_t value, int digits) {
    put(name);
    put(" ");
    put_hex(value, digits);
    put("\n");
}

void line_text(const char* name, const char* text) {
    put(name);
    put(" ");
    put(text);
    put("\n");
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The words as the start-up split them, each in brackets.
void check_args(int argc, char** argv) {
    put("args ");
    for (int i = 0; i < argc; i++) {
        put("[");
        put(argv[i]);
        put("]");
    }
    put("\n");
    line("argv_end", argv[argc] == nullptr ? 0 : 1, 1);
}

// ESP when the program runs, and the stack the start-up set up.
void check_stack() {
    uint32_t esp;
    asm volatile("movl %%esp, %0" : "=r"(esp));
    line("esp", esp, 8);
    line("stack_bottom", reinterpret_cast<uintptr_t>(__stack_bottom), 8);
    line("stack_top", reinterpret_cast<uintptr_t>(__stack_top), 8);
}

// BSS is all zero on entry although the run before left it filled.
void check_bss() {
    uint16_t nonzero = 0;
    for (uint8_t b : bss_probe)
        if (b != 0) ++nonzero;
    line("bss_nonzero", nonzero, 4);
    memset(bss_probe, 0xFF, sizeof bss_probe);
}

// INT 10h AH=0Fh (get video mode) returns AL=mode, AH=columns, BH=page and
// leaves every other register, all 32 bits of each, as it was.
void check_regs() {
    Regs r{};
    r.eax() = 0x12340F00;
    r.ebx() = 0xA5A5C3A5;
    r.ecx() = 0x89ABCDEF;
    r.edx() = 0xFEDCBA98;
    r.esi = 0x13579BDF;
    r.edi = 0x2468ACE0;
    r.ebp = 0x0F1E2D3C;
    r.es = 0x1234;
    bios_int10(r);
    line("eax", r.eax(), 8);
    line("ebx", r.ebx(), 8);
    line("ecx", r.ecx(), 8);
    line("edx", r.edx(), 8);
    line("esi", r.esi, 8);
    line("edi", r.edi, 8);
    line("ebp", r.ebp, 8);
    line("es", r.es, 4);
}

// INT 1Ah AH=02h (read the real-time clock) clears the carry; AX=B101h
// sets it where no PCI BIOS answers.
void check_carry() {
    Regs clock{};
    clock.ah() = 0x02;
    bios_int1a(clock);
    line("carry_rtc", clock.carry(), 1);
    Regs pci{};
    pci.ax() = 0xB101;
    bios_int1a(pci);
    line("carry_pci", pci.carry(), 1);
    line("pci_edx", pci.edx(), 8);
}

// VBE function 4F00h fills the buffer at ES:DI with "VESA" and returns 004Fh.
void check_buffer_di() {
    Regs r{};
    r.ax() = 0x4F00;
    bios_int10_buffer(r, vbe_info, sizeof vbe_info, BUF_ES_DI);
    line("vbe_ax", r.ax(), 4);
    vbe_info[4] = 0;
    line_text("vbe_sig", reinterpret_cast<char*>(vbe_info));
}

// INT 10h AX=1301h writes the string at ES:BP at row 20, column 10 in
// attribute 1Eh; BP of the compiled code must survive it.
void check_buffer_bp() {
    Regs r{};
    r.ax() = 0x1301;
    r.bx() = 0x001E;
    r.cx() = 5;
    r.dh() = 20;
    r.dl() = 10;
    bios_int10_buffer(r, hello, 5, BUF_ES_BP);
}

void check_peek() {
    line("rom0", mem_peek8(0xC000, 0x0000), 2);
    line("rom1", mem_peek8(0xC000, 0x0001), 2);
    line("bda_mode", mem_peek8(0x0040, 0x0049), 2);
    line("bda_columns", mem_peek8(0x0040, 0x004A), 2);
    line("reset_vector", mem_peek8(0xF000, 0xFFF0), 2);
}

// CRTC index 0Eh/0Fh (cursor location) through 3D4h/3D5h in all widths;
// 3D6h and 3D7h answer nothing (FFh).
void check_ports() {
    io_out8(0x3D4, 0x0F);
    line("in8", io_in8(0x3D4), 2);
    io_out16(0x3D4, 0x340F);
    line("in16", io_in16(0x3D4), 4);
    io_out32(0x3D4, 0xFFFF560Eul);
    line("in32", io_in32(0x3D4), 8);
    io_out16(0x3D4, 0x000E);
    io_out16(0x3D4, 0x000F);
}

void check_runtime() {
    char fwd[] = "0123456789";
    memmove(fwd + 2, fwd, 6);
    line_text("memmove_up", fwd);
    char back[] = "0123456789";
    memmove(back, back + 2, 6);
    line_text("memmove_down", back);
    char copy[11] = {};
    line("memcpy_ret", memcpy(copy, "abcdefghij", 10) == copy, 1);
    line_text("memcpy", copy);
    char fill[6] = {};
    line("memset_ret", memset(fill, 0x141, 5) == fill, 1);
    line_text("memset", fill);
    line("memcmp_lt", sign(memcmp("abc", "abd", 3)) & 0xFF, 2);
    line("memcmp_hi", sign(memcmp("ab\xFF", "ab\x01", 3)) & 0xFF, 2);
    line("memcmp_n0", sign(memcmp("a", "b", 0)) & 0xFF, 2);
    line("strlen0", strlen(""), 4);
    line("strlen", strlen("0123456789012345678901234567890123456789"), 4);
    line("strncmp_prefix", sign(strncmp("-Helpful", "-Help", 5)) & 0xFF, 2);
    line("strncmp_short", sign(strncmp("-H", "-Help", 5)) & 0xFF, 2);
    line("strncmp_hi", sign(strncmp("\xE9", "a", 1)) & 0xFF, 2);
    line("strncmp_end", sign(strncmp("ab\0x", "ab\0y", 4)) & 0xFF, 2);
}

// Lines of 0 to 69 letters, each ended by "\n", written in one call: every
// chunk boundary of the output buffer meets a line end once.
void check_write() {
    static char text[71 * 70 / 2 + 70];
    uint16_t n = 0;
    for (int len = 0; len < 70; len++) {
        for (int i = 0; i < len; i++) text[n++] = static_cast<char>('a' + i % 26);
        text[n++] = '\n';
    }
    put("text\n");
    con_write(text, n);
    con_write(text, 0);
    put("end");
}

}  // namespace

int vcprobe_main(int argc, char** argv) {
    check_args(argc, argv);
    check_stack();
    check_bss();
    check_regs();
    check_carry();
    check_ports();
    check_buffer_di();
    check_buffer_bp();
    check_peek();
    check_runtime();
    check_write();
    return argc > 1 && strncmp(argv[1], "exit", 5) == 0 ? 0xA5 : 0;
}
