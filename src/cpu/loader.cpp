// The loader: DOS's layout of a .COM program's block (the PSP at its start,
// the image at offset 100h) and its start state, and the two-instruction
// stub of a call through the vector table.
#include "cpu/loader.h"

#include <algorithm>
#include <array>

#include "cpu/session.h"
#include "pc/text_console.h"

namespace cpu {

namespace {

constexpr uint16_t kPspTail = 0x80;  // length byte, text, CR
constexpr uint16_t kComOrigin = 0x100;
constexpr uint16_t kStackTop = 0xFFFE;
constexpr uint32_t kStartFlags = 0x0202;  // interrupts enabled, the reserved bit 1
constexpr uint16_t kStubSegment = 0x1000;
constexpr uint8_t kInt = 0xCD, kHlt = 0xF4, kIret = 0xCF;
// DOS's own code, where its kernel lies on a PC (the segment of IO.SYS):
// the entries of INT 20h and INT 21h, each "INT n; IRET", where their
// vectors point as the program starts. A handler of the program's that
// chains to the vector it found reaches DOS there (the CPU answers an INT
// at its vector's own entry as DOS itself).
constexpr uint16_t kDosSegment = 0x0070;
constexpr uint8_t kDosVectors[] = {0x20, 0x21};

// n bytes from bytes (or zeros when null) at linear on, wrapping at 1 MB,
// as the loader puts them before the program starts. Each page's first
// byte goes through the machine (a machine may make a page of RAM plain
// only once it is written); where the page is then plain, the rest is
// written in place. The answers are not kept: they hold from the start on.
void store(Session& s, uint32_t linear, const uint8_t* bytes, uint32_t n) {
    for (uint32_t done = 0; done < n;) {
        uint32_t at = (linear + done) & kAddressMask;
        uint32_t run = std::min(n - done, pc::kPageBytes - at % pc::kPageBytes);
        s.machine.write8(at, bytes ? bytes[done] : 0);
        uint8_t* page = s.machine.plain_page(at / pc::kPageBytes);
        for (uint32_t i = 1; i < run; ++i) {
            uint8_t b = bytes ? bytes[done + i] : 0;
            if (page)
                page[at % pc::kPageBytes + i] = b;
            else
                s.machine.write8(at + i, b);
        }
        done += run;
    }
}

void set_segments(x86emu_t* emu, uint16_t seg) {
    x86emu_set_seg_register(emu, emu->x86.R_CS_SEL, seg);
    x86emu_set_seg_register(emu, emu->x86.R_DS_SEL, seg);
    x86emu_set_seg_register(emu, emu->x86.R_ES_SEL, seg);
    x86emu_set_seg_register(emu, emu->x86.R_SS_SEL, seg);
}

}  // namespace

void load_com(Session& s, const ComRun& run) {
    for (unsigned i = 0; i < sizeof kDosVectors; ++i) {
        uint8_t n = kDosVectors[i];
        uint16_t entry = (uint16_t)(3 * i);
        const uint8_t code[] = {kInt, n, kIret};
        const uint8_t vector[] = {(uint8_t)entry, (uint8_t)(entry >> 8), (uint8_t)kDosSegment,
                                  (uint8_t)(kDosSegment >> 8)};
        store(s, (uint32_t)kDosSegment * 16 + entry, code, sizeof code);
        store(s, n * 4u, vector, sizeof vector);
    }
    uint32_t base = (uint32_t)run.psp_segment * 16;
    store(s, base, nullptr, 0x10000);
    std::array<uint8_t, 128> tail = pc::psp_tail(run.args);
    // INT 20h, where a RET from the program's top level ends it; the top of its memory
    const uint8_t psp[] = {kInt, 0x20, (uint8_t)run.memory_top, (uint8_t)(run.memory_top >> 8)};
    store(s, base, psp, sizeof psp);
    store(s, base + kPspTail, tail.data(), (uint32_t)tail.size());
    store(s, base + kComOrigin, run.image.data(), (uint32_t)run.image.size());
    set_segments(s.emu, run.psp_segment);
    s.emu->x86.R_EIP = kComOrigin;
    s.emu->x86.R_ESP = kStackTop;  // the zero word there returns to the INT 20h at PSP:0000
    s.emu->x86.R_FLG = kStartFlags;
}

void load_vector_call(Session& s, uint8_t vector) {
    const uint32_t stub = (uint32_t)kStubSegment * 16;
    s.machine.write8(stub, kInt);
    s.machine.write8(stub + 1, vector);
    s.machine.write8(stub + 2, kHlt);
    set_segments(s.emu, kStubSegment);
    s.emu->x86.R_EIP = 0;
    s.emu->x86.R_ESP = kStackTop;
}

bool vector_call_returned(const Session& s) {
    return s.ending.halted && s.emu->x86.R_IP == 3 && s.emu->x86.R_CS == kStubSegment;
}

}  // namespace cpu
