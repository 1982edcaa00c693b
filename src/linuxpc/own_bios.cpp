// vcprobe's own small system BIOS.
#include "linuxpc/own_bios.h"

#include <cstring>

#include "pc/bios_data.h"

namespace linuxpc {

namespace {

constexpr uint32_t kEntriesAt = kOwnBiosSegment * 16u + kOwnBiosEntries;
// Each entry is INT n, IRET and a NOP: an INT through an unchanged vector
// is answered before its entry runs; a handler of the board's that chains
// to the vector it found (a far jump there) reaches the service through
// the entry's own INT.
constexpr unsigned kEntryBytes = 4;
constexpr uint8_t kInt = 0xCD, kIret = 0xCF, kNop = 0x90;

// The BIOS data area as a BIOS's start leaves it before any option ROM
// runs: no serial or parallel port (a port there would be reached by no
// service of this BIOS anyway), the equipment word's initial video mode
// 80x25 colour, 640 KB of conventional memory; the video bytes are the
// video BIOS's to fill.
constexpr uint8_t kBdaEquipment = 0x10;          // word
constexpr uint16_t kEquipmentColour80 = 0x0020;  // bits 5-4: 10b, 80x25 colour
constexpr uint8_t kBdaMemoryKb = 0x13;           // word
constexpr uint16_t kConventionalKb = 640;
constexpr uint32_t kConventionalTop = kConventionalKb * 1024u;

// The PCI BIOS's return codes in AH, as version 2.10 of its interface has them.
constexpr uint8_t kPciSuccessful = 0x00, kPciFuncNotSupported = 0x81, kPciDeviceNotFound = 0x86,
                  kPciBadRegisterNumber = 0x87;
constexpr uint32_t kPciSignature = 0x20494350;  // "PCI " in EDX
constexpr uint16_t kPciVersion = 0x0210;        // BH.BL: 2.10
constexpr uint8_t kPciMechanism1 = 0x01;        // AL: configuration mechanism #1
constexpr unsigned kVendorOffset = 0x00, kDeviceOffset = 0x02, kClassOffset = 0x08;

// INT 15h: what a BIOS answers for a function it does not have.
constexpr uint8_t kInt15Unsupported = 0x86;
constexpr uint8_t kInt15BlockMove = 0x87;

void answer(pc::Regs& r, uint8_t ah) {
    r.ah() = ah;
    r.set_carry(ah != 0);
}

// ---- INT 1Ah ----

// The index-th function (SI) of the view that matches.
template <typename Match>
void find(pc::Regs& r, OwnBiosRun& run, Match match) {
    unsigned left = r.si();
    for (uint16_t f : run.functions()) {
        if (!match(f)) continue;
        if (left-- == 0) {
            r.bx() = f;
            answer(r, kPciSuccessful);
            return;
        }
    }
    answer(r, kPciDeviceNotFound);
}

struct ConfigAccess {
    uint8_t al;  // B108h-B10Dh
    unsigned bytes;
    bool write;
};
const ConfigAccess config_accesses[] = {{0x08, 1, false}, {0x09, 2, false}, {0x0A, 4, false},
                                        {0x0B, 1, true},  {0x0C, 2, true},  {0x0D, 4, true}};

// BH bus, BL device-function, DI the register; the value in CL, CX or ECX.
void config(pc::Regs& r, OwnBiosRun& run, const ConfigAccess& a) {
    unsigned reg = r.di();
    if (reg > 0xFF || reg % a.bytes) return answer(r, kPciBadRegisterNumber);
    std::vector<uint16_t> view = run.functions();
    bool present = false;
    for (uint16_t f : view) present |= f == r.bx();
    uint32_t mask = a.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * a.bytes)) - 1u;
    if (a.write) {
        if (present) run.config_write(r.bx(), reg, a.bytes, r.ecx() & mask);
    } else {
        uint32_t v = present ? run.config_read(r.bx(), reg, a.bytes) : mask;
        r.ecx() = (r.ecx() & ~mask) | (v & mask);
    }
    answer(r, kPciSuccessful);
}

void pci_bios(pc::Regs& r, OwnBiosRun& run) {
    switch (r.al()) {
    case 0x01: {
        std::vector<uint16_t> view = run.functions();
        r.edx() = kPciSignature;
        r.al() = kPciMechanism1;
        r.bx() = kPciVersion;
        r.cl() = view.empty() ? 0 : (uint8_t)(view.back() >> 8);
        r.ah() = kPciSuccessful;
        r.set_carry(false);
        return;
    }
    case 0x02:
        if (r.dx() == 0xFFFF) return answer(r, 0x83);  // bad vendor ID
        return find(r, run, [&](uint16_t f) {
            return run.config_read(f, kVendorOffset, 2) == r.dx() && run.config_read(f, kDeviceOffset, 2) == r.cx();
        });
    case 0x03: {
        uint32_t cls = r.ecx() & 0xFFFFFFu;
        return find(r, run, [&](uint16_t f) { return run.config_read(f, kClassOffset, 4) >> 8 == cls; });
    }
    default:
        for (const ConfigAccess& a : config_accesses)
            if (a.al == r.al()) return config(r, run, a);
        return answer(r, kPciFuncNotSupported);
    }
}

void int1a(pc::Regs& r, OwnBiosRun& run) {
    switch (r.ah()) {
    case 0x00: {
        uint32_t t = run.ticks();
        r.cx() = (uint16_t)(t >> 16);
        r.dx() = (uint16_t)t;
        r.al() = 0;  // no midnight passes: a run is seconds long
        r.set_carry(false);
        return;
    }
    case 0x01:
        run.set_ticks((uint32_t)r.cx() << 16 | r.dx());
        r.set_carry(false);
        return;
    case 0xB1: return pci_bios(r, run);
    default: r.set_carry(true); return;
    }
}

// ---- INT 15h ----

// A segment descriptor of the block move's table (ES:SI): limit, base
// bits 0-23, access, and on a 386 base bits 24-31 at its byte 7.
uint32_t descriptor_base(OwnBiosRun& run, uint32_t at) {
    return run.read8(at + 2) | (uint32_t)run.read8(at + 3) << 8 | (uint32_t)run.read8(at + 4) << 16 |
           (uint32_t)run.read8(at + 7) << 24;
}

// CX words from the source descriptor (table + 10h) to the destination
// (table + 18h): one end in conventional memory, the other in the
// board's memory BARs, or neither is touched and the move fails (AH=03h,
// as for a move the BIOS could not make).
void block_move(pc::Regs& r, OwnBiosRun& run) {
    uint32_t table = pc::linear_address(r.es, r.si());
    uint64_t from = descriptor_base(run, table + 0x10), to = descriptor_base(run, table + 0x18);
    uint64_t bytes = 2ull * r.cx();
    bool from_low = from + bytes <= kConventionalTop, to_low = to + bytes <= kConventionalTop;
    bool from_board = run.board_memory(from, bytes), to_board = run.board_memory(to, bytes);
    if (!((from_low && to_board) || (from_board && to_low))) return answer(r, 0x03);
    for (uint64_t i = 0; i < bytes; ++i) {
        uint8_t b = from_low ? run.read8((uint32_t)(from + i)) : run.physical_read8(from + i);
        if (to_low)
            run.write8((uint32_t)(to + i), b);
        else
            run.physical_write8(to + i, b);
    }
    answer(r, 0x00);
}

void int15(pc::Regs& r, OwnBiosRun& run) {
    if (r.ah() == kInt15BlockMove) return block_move(r, run);
    answer(r, kInt15Unsupported);
}

void write16(OwnBiosRun& run, uint32_t at, uint16_t v) {
    run.write8(at, (uint8_t)v);
    run.write8(at + 1, (uint8_t)(v >> 8));
}

}  // namespace

void lay_out_own_bios(OwnBiosRun& run) {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t entry = kEntriesAt + n * kEntryBytes;
        const uint8_t code[kEntryBytes] = {kInt, (uint8_t)n, kIret, kNop};
        for (unsigned i = 0; i < kEntryBytes; ++i) run.write8(entry + i, code[i]);
        write16(run, n * 4, (uint16_t)(kOwnBiosEntries + n * kEntryBytes));
        write16(run, n * 4 + 2, kOwnBiosSegment);
    }
    for (uint32_t i = 0; i < 256; ++i) run.write8(pc::kBdaStart + i, 0);
    write16(run, pc::kBdaStart + kBdaEquipment, kEquipmentColour80);
    write16(run, pc::kBdaStart + kBdaMemoryKb, kConventionalKb);
}

int own_bios_entry(uint32_t linear) {
    if (linear < kEntriesAt || (linear - kEntriesAt) % kEntryBytes) return -1;
    uint32_t n = (linear - kEntriesAt) / kEntryBytes;
    return n < 256 ? (int)n : -1;
}

bool own_bios_call(uint8_t vector, pc::Regs& r, OwnBiosRun& run) {
    switch (vector) {
    case 0x1A: int1a(r, run); return true;
    case 0x15: int15(r, run); return true;
    default: return false;
    }
}

}  // namespace linuxpc
