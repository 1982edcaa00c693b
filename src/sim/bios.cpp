// The simulated video BIOS (INT 10h), PCI BIOS (INT 1Ah) and DOS standard
// output, over the BIOS data area and the 80x25 text pages. Each handler is
// named after its function number.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pc/trace_line.h"
#include "sim/machine.h"

namespace sim {

namespace {

constexpr uint16_t kCarryFlag = 0x0001;  // FLAGS bit 0: the call failed
constexpr uint64_t kBiosCallNs = 20000;
constexpr uint64_t kDosCallNs = 50000;

// The host's work, in units of about one emulated instruction's (bounds.h),
// as measured: finding and calling a BIOS function 20 to 35 ns, a DOS write
// 15 ns; a byte of a BIOS answer written to the program's buffer 5.5 ns (an
// EDID block of 128 in 0.71 us); a configuration cycle of the PCI BIOS 10
// to 25 ns. The cells a function draws and the bytes redirected are the
// console's (pc/text_console.cpp).
constexpr uint64_t kBiosCallUnits = 1;
constexpr uint64_t kDosCallUnits = 1;
constexpr uint64_t kBufferByteUnits = 1;
constexpr uint64_t kConfigCycleUnits = 1;

// Modes 00h-13h that a VGA BIOS sets (08h-0Ch do not exist).
bool standard_mode(uint8_t mode) { return mode <= 0x13 && !(mode >= 0x08 && mode <= 0x0C); }

}  // namespace

// The VGA's frames: 449 or 525 lines of 800 dots at 25.175 MHz (70 Hz and,
// for the 480-line modes 11h and 12h, 60 Hz).
constexpr double kVga70HzFrameUs = 14268.0;
constexpr double kVga60HzFrameUs = 16683.0;

// The frame of a mode as this BIOS programs it: the mode the machine
// started in keeps the timing it had; an extended mode has its own if its
// answer gives one, else (-1) the frame stays.
double Machine::mode_frame_us(uint8_t mode) const {
    if (mode == profile_.bda_mode) return profile_.frame_us;
    if (standard_mode(mode)) return mode == 0x11 || mode == 0x12 ? kVga60HzFrameUs : kVga70HzFrameUs;
    auto it = profile_.modes.find(mode);
    return it != profile_.modes.end() && it->second.frame_us > 0 ? it->second.frame_us : -1;
}

// The cursor shape a BIOS sets with a mode (0040:0060, end line then start
// line): lines 11-12 of the monochrome modes' 14-line cells, 6-7 of the
// colour modes' 8-line ones.
void Machine::set_cursor_shape(uint8_t mode) {
    bool mono = mode == 0x07 || mode == 0x0F;
    bda_[pc::kBdaCursorShape] = mono ? 0x0C : 0x07;
    bda_[pc::kBdaCursorShape + 1] = mono ? 0x0B : 0x06;
}

void Machine::set_mode(uint8_t mode, bool blank) {
    // Miscellaneous output bit 0: the monochrome modes put the CRTC and
    // input status 1 at 3B4h/3BAh, the others at 3D4h/3DAh.
    bool mono = mode == 0x07 || mode == 0x0F;
    vga_.write_misc(mono ? (uint8_t)(vga_.misc() & ~0x01) : (uint8_t)(vga_.misc() | 0x01));
    double frame_us = mode_frame_us(mode);
    if (frame_us >= 0) vga_.set_frame(frame_us);
    bda_[pc::kBdaVideoMode] = mode;
    set_cursor_shape(mode);
    run_.console.screen().reset(blank);
    // The attribute controller is reprogrammed and left as a BIOS leaves it,
    // with the display on.
    vga_.display_on_after_reset();
}

void Machine::log_bios(uint8_t vector, const pc::Regs& before, const pc::Regs& after) {
    if (!run_.trace.on) return;
    pc::TraceEntry e{pc::TraceKind::call};
    e.vector = vector;
    e.before = before;
    e.after = after;
    run_.trace.add(e);
}

// ---- INT 10h -----------------------------------------------------------------

namespace {

constexpr int16_t kAny = -1;  // a selector register whose value does not matter

const char* pair_name(BufferPair reg) { return reg == BufferPair::es_bp ? "ES:BP" : "ES:DI"; }

}  // namespace

// The functions this BIOS knows, by AH, AL and BL, and the register pair each
// takes its buffer in; the first row that matches answers.
struct Machine::BiosFunction {
    uint8_t ah;
    int16_t al, bl;
    bool takes_buffer;
    BufferPair buffer_reg;
    void (Machine::*handler)(pc::Regs&, Buffer);
};

const Machine::BiosFunction Machine::int10_functions[] = {
    {0x00, kAny, kAny, false, BufferPair::es_di, &Machine::int10_00},
    {0x02, kAny, kAny, false, BufferPair::es_di, &Machine::int10_text},
    {0x03, kAny, kAny, false, BufferPair::es_di, &Machine::int10_text},
    {0x05, kAny, kAny, false, BufferPair::es_di, &Machine::int10_05},
    {0x09, kAny, kAny, false, BufferPair::es_di, &Machine::int10_text},
    {0x0E, kAny, kAny, false, BufferPair::es_di, &Machine::int10_text},
    {0x0F, kAny, kAny, false, BufferPair::es_di, &Machine::int10_0f},
    {0x12, kAny, 0x10, false, BufferPair::es_di, &Machine::int10_12_bl10},
    {0x12, 0x00, 0x12, false, BufferPair::es_di, &Machine::int10_1200_bl12},
    {0x12, 0x00, 0x14, false, BufferPair::es_di, &Machine::int10_1200_bl14},
    {0x12, 0x01, 0x14, true, BufferPair::es_di, &Machine::int10_1201_bl14},
    {0x12, 0x02, 0x14, false, BufferPair::es_di, &Machine::int10_1202_bl14},
    {0x12, 0x03, 0x14, false, BufferPair::es_di, &Machine::int10_1203_bl14},
    {0x12, 0x06, 0x14, false, BufferPair::es_di, &Machine::int10_1206_bl14},
    {0x13, kAny, kAny, true, BufferPair::es_bp, &Machine::int10_text},
    {0x4F, 0x15, kAny, true, BufferPair::es_di, &Machine::int10_4f15},
};

const Machine::BiosFunction Machine::int1a_functions[] = {
    {0xB1, 0x01, kAny, false, BufferPair::es_di, &Machine::int1a_b101},
    {0xB1, 0x02, kAny, false, BufferPair::es_di, &Machine::int1a_b102},
    {0xB1, 0x08, kAny, false, BufferPair::es_di, &Machine::int1a_b108},
};

// Where the register pair of a function points, and how much of the
// program's buffer lies from there: the buffer that holds the address (an
// answer past its end is a fault), or, while the sizes are not known, the
// rest of the segment. A pair that misses every buffer while the other pair
// points into one: the buffer was passed in the wrong pair.
Machine::Buffer Machine::buffer_at(const pc::Regs& r, BufferPair reg) const {
    uint16_t off = reg == BufferPair::es_bp ? r.bp() : r.di();
    uint32_t linear = pc::linear_address(r.es, off);
    uint32_t room = pc::buffer_room(run_.console.program_buffers, linear, off);
    if (room || run_.console.program_buffers.empty()) return Buffer{linear, room, false};
    uint32_t other = pc::linear_address(r.es, reg == BufferPair::es_bp ? r.di() : r.bp());
    return Buffer{linear, 0, pc::buffer_room(run_.console.program_buffers, other, 0) != 0};
}

// Finds the function of r in table and calls it with the buffer its register
// pair points at; a buffer passed in the other pair stays untouched (the
// BIOS uses whatever its own pair points at).
template <size_t N>
void Machine::bios_call(const char* name, const BiosFunction (&table)[N], pc::Regs& r) {
    for (const BiosFunction& f : table) {
        if (f.ah != r.ah() || (f.al != kAny && f.al != r.al()) || (f.bl != kAny && f.bl != r.bl())) continue;
        Buffer buffer{0, 0, false};
        if (f.takes_buffer) buffer = buffer_at(r, f.buffer_reg);
        if (buffer.misplaced) {
            BufferPair other = f.buffer_reg == BufferPair::es_bp ? BufferPair::es_di : BufferPair::es_bp;
            run_.faults.add(std::string(name) + " " + pc::regs_text(r) + ": buffer passed in " + pair_name(other) +
                            ", the function takes it in " + pair_name(f.buffer_reg));
        }
        (this->*f.handler)(r, buffer);
        return;
    }
    run_.faults.add(std::string(name) + " " + pc::regs_text(r) + ": function not modelled");
}

void Machine::buffer_write(const Buffer& b, uint32_t i, uint8_t value) {
    run_.work.add(kBufferByteUnits);
    memory_.write(b.linear + i, value);
}

void Machine::int10(pc::Regs& r) {
    clock.tick(kBiosCallNs);
    run_.work.add(kBiosCallUnits);
    if (!vga_.new_bank()) old_bank_rule("int10 " + pc::regs_text(r));
    pc::Regs before = r;
    bios_call("int10", int10_functions, r);
    log_bios(0x10, before, r);
}

// Set mode AL (bit 7: keep video memory, the screen's cells): the
// standard modes, and the extended modes that this BIOS can set.
void Machine::int10_00(pc::Regs& r, Buffer) {
    uint8_t mode = r.al() & 0x7F;
    auto it = profile_.modes.find(mode);
    if (standard_mode(mode) || (it != profile_.modes.end() && it->second.set_ok)) set_mode(mode, !(r.al() & 0x80));
}

// The text functions are the console's (pc/text_console.h); write string
// reads its text where ES:BP points, unless the buffer came in ES:DI.
void Machine::int10_text(pc::Regs& r, Buffer buffer) {
    if (!buffer.misplaced) run_.console.text_call(r);
}

void Machine::int10_05(pc::Regs& r, Buffer) { run_.console.screen().set_active_page(r.al()); }

void Machine::int10_0f(pc::Regs& r, Buffer) {
    r.al() = bda_[pc::kBdaVideoMode];
    r.ah() = pc::kCols;
    r.bh() = (uint8_t)run_.console.screen().active_page();
}

// EGA/VGA information: colour, 256 KB.
void Machine::int10_12_bl10(pc::Regs& r, Buffer) {
    r.bh() = 0x00;
    r.bl() = 0x03;
    r.cx() = 0x0009;
}

// The memory size test (AX=1200h BX=0012h): the size code in AH.
void Machine::int10_1200_bl12(pc::Regs& r, Buffer) { r.ah() = profile_.memory_code; }

// The OEM mode of BH, if this BIOS knows it.
const ModeAnswer* Machine::oem_mode(pc::Regs& r) const {
    auto it = profile_.modes.find(r.bh());
    return it != profile_.modes.end() ? &it->second : nullptr;
}

// OEM set mode BH.
void Machine::int10_1200_bl14(pc::Regs& r, Buffer) {
    const ModeAnswer* mode = oem_mode(r);
    if (standard_mode(r.bh()) || (mode && mode->set_ok)) {
        set_mode(r.bh(), true);
        r.ah() = 0x00;
    } else if (mode) {
        r.ah() = profile_.unknown_mode_ah ? profile_.unknown_mode_ah : 0x01;  // known, not settable: fails
    } else {
        r.ah() = profile_.unknown_mode_ah;
    }
}

// Supported refresh rates of mode BH: a mask in BX, or, from a BIOS of
// controller D3h revision 10h or below, a zero-terminated code list at ES:DI.
void Machine::int10_1201_bl14(pc::Regs& r, Buffer buffer) {
    const ModeAnswer* mode = oem_mode(r);
    if (profile_.chip_id == 0xD3 && profile_.chip_rev <= 0x10) {
        size_t n = mode ? mode->rate_list.size() : 0;
        if (buffer.misplaced) return;
        if (buffer.len < n + 1) {
            run_.faults.add("supported-rates list of " + std::to_string(n + 1) + " bytes for a buffer of " +
                            std::to_string(buffer.len));
            n = buffer.len ? buffer.len - 1u : 0;
        }
        if (buffer.len) {
            for (size_t i = 0; i < n; ++i) buffer_write(buffer, (uint32_t)i, mode->rate_list[i]);
            buffer_write(buffer, (uint32_t)n, 0);
        }
    } else if (mode) {
        r.ah() = mode->rates_ah;
        r.bx() = mode->rate_mask;
    } else {
        r.ah() = profile_.unknown_mode_ah;
    }
}

// Default refresh rate of mode BH.
void Machine::int10_1202_bl14(pc::Regs& r, Buffer) {
    if (const ModeAnswer* mode = oem_mode(r)) {
        r.al() = mode->default_code;
        r.bl() = mode->default_bl;
    } else {
        r.bl() = profile_.unknown_mode_ah ? profile_.unknown_mode_ah : 0x01;
    }
}

namespace {

// The refresh codes that a ceiling nibble of graphics 5Eh/5Fh selects.
constexpr uint8_t kRefreshCodes[16] = {0x00, 0xD7, 0xE0, 0x38, 0x3C, 0x41, 0x46, 0x48,
                                       0x4B, 0x50, 0x55, 0x64, 0x78, 0x8C, 0xA0, 0xC8};
constexpr uint8_t kGrCeilingLow = 0x5E;   // nibbles of classes 1 (bits 3-0) and 2 (7-4)
constexpr uint8_t kGrCeilingHigh = 0x5F;  // classes 3 and 4
constexpr uint8_t kCeilingClass0 = 0x46;  // the 25-row and 400-line modes: 70 Hz
constexpr uint8_t kCeilingClasses = 6;    // class 5 has no nibble: 00h, no rate
constexpr uint8_t kCrBiosSetup = 0x1F;    // bits 6-4: the monitor group the BIOS set up
constexpr uint8_t kSetupMonitorShift = 4;
constexpr uint8_t kSetupMonitorMask = 0x07;

}  // namespace

// Refresh ceiling of resolution class BH: the profile's override, or what
// the BIOS reads from graphics 5Eh/5Fh; a class above 5 leaves AL.
void Machine::int10_1203_bl14(pc::Regs& r, Buffer) {
    uint8_t cls = r.bh();
    if (cls >= kCeilingClasses) return;
    if (profile_.ceiling_codes) {
        r.al() = (*profile_.ceiling_codes)[cls];
    } else if (cls == 0) {
        r.al() = kCeilingClass0;
    } else if (cls == kCeilingClasses - 1) {
        r.al() = 0x00;
    } else {
        uint8_t reg = vga_.graphics_reg(cls <= 2 ? kGrCeilingLow : kGrCeilingHigh);
        r.al() = kRefreshCodes[(cls % 2 ? reg : reg >> 4) & 0x0F];
    }
}

// Monitor group: the profile's override, or CRTC 1Fh bits 6-4 as the
// controller holds them.
void Machine::int10_1206_bl14(pc::Regs& r, Buffer) {
    r.al() = profile_.monitor_group ? *profile_.monitor_group
                                    : (uint8_t)(vga_.crtc_reg(kCrBiosSetup) >> kSetupMonitorShift & kSetupMonitorMask);
}

// VBE/DDC: BL=00h capabilities, BL=01h read EDID block DX to ES:DI.
void Machine::int10_4f15(pc::Regs& r, Buffer buffer) {
    if (!profile_.vbe_ddc) return;
    if (r.bl() == 0x00) {
        r.al() = profile_.ddc_al;
        r.ah() = profile_.ddc_ah;
        r.bl() = profile_.ddc_bl;
        r.bh() = 0x00;
        return;
    }
    if (r.bl() == 0x01) {
        bool unreadable = std::find(profile_.edid_unreadable.begin(), profile_.edid_unreadable.end(), r.dx()) !=
                          profile_.edid_unreadable.end();
        if (r.dx() >= profile_.edid.size() || unreadable) {
            r.ax() = 0x014F;
            return;
        }
        r.ax() = 0x004F;
        if (buffer.misplaced) return;
        if (buffer.len < 128)
            run_.faults.add("EDID block read into a buffer of " + std::to_string(buffer.len) + " bytes");
        for (uint32_t i = 0; i < 128 && i < buffer.len; ++i) buffer_write(buffer, i, profile_.edid[r.dx()][i]);
        return;
    }
    run_.faults.add("int10 " + pc::regs_text(r) + ": function not modelled");
    r.ax() = 0x014F;
}

// ---- INT 1Ah: the PCI BIOS -----------------------------------------------------

void Machine::int1a(pc::Regs& r) {
    clock.tick(kBiosCallNs);
    run_.work.add(kBiosCallUnits);
    if (!vga_.new_bank()) old_bank_rule("int1a " + pc::regs_text(r));
    pc::Regs before = r;
    if (r.ah() == 0xB1 && !profile_.pci_bios)
        r.flags |= kCarryFlag;  // no PCI BIOS: the call is not supported
    else
        bios_call("int1a", int1a_functions, r);
    log_bios(0x1A, before, r);
}

// The last bus the PCI BIOS enumerated at boot: the profile's, or the
// highest bus that has a function.
uint8_t Machine::pci_last_bus() const {
    if (profile_.pci_bios_last_bus >= 0) return (uint8_t)profile_.pci_bios_last_bus;
    uint8_t last_bus = 0;
    for (const PciFunction& f : profile_.pci)
        if (f.bus > last_bus) last_bus = f.bus;
    return last_bus;
}

// Installation check: EDX = "PCI ", mechanism #1.
void Machine::int1a_b101(pc::Regs& r, Buffer) {
    r.edx() = 0x20490000u | profile_.pci_bios_dx;
    r.ax() = 0x0001;
    r.bx() = 0x0210;
    r.cl() = pci_last_bus();
    r.flags &= static_cast<uint16_t>(~kCarryFlag);
}

namespace {

// The configuration address of register reg of bus/devfn, enable bit set.
uint32_t pci_address(uint8_t bus, uint8_t devfn, uint8_t reg) {
    return 0x80000000u | (uint32_t)bus << 16 | (uint32_t)devfn << 8 | (uint32_t)(reg & 0xFC);
}

}  // namespace

// A configuration byte as the BIOS reads it: a mechanism #1 cycle.
uint8_t Machine::pci_bios_config_byte(uint8_t bus, uint8_t devfn, uint8_t reg) const {
    return (uint8_t)(pci_.config_read(pci_address(bus, devfn, reg)) >> (8 * (reg & 3)));
}

// What the BIOS does at boot, done at its first search: every function of
// buses 0 to the last bus whose vendor ID reads other than FFFFh.
void Machine::pci_bios_enumerate() {
    pci_enumerated_ = true;
    run_.work.add(kConfigCycleUnits * 256 * (pci_last_bus() + 1u));
    for (unsigned bus = 0; bus <= pci_last_bus(); ++bus)
        for (unsigned devfn = 0; devfn < 256; ++devfn)
            if ((pci_.config_read(pci_address((uint8_t)bus, (uint8_t)devfn, 0x00)) & 0xFFFF) != 0xFFFF)
                pci_slots_.push_back((uint16_t)(bus << 8 | devfn));
}

// Find device CX of vendor DX, the SI-th one, in bus order up to the last bus.
void Machine::int1a_b102(pc::Regs& r, Buffer) {
    if (!pci_enumerated_) pci_bios_enumerate();
    unsigned seen = 0;
    for (uint16_t slot : pci_slots_) {
        run_.work.add(kConfigCycleUnits);
        uint32_t id = pci_.config_read(pci_address((uint8_t)(slot >> 8), (uint8_t)slot, 0x00));
        if ((id & 0xFFFF) != r.dx() || (id >> 16) != r.cx() || seen++ != r.si()) continue;
        r.bh() = (uint8_t)(slot >> 8);
        r.bl() = (uint8_t)slot;
        r.ah() = 0x00;
        r.flags &= static_cast<uint16_t>(~kCarryFlag);
        return;
    }
    r.ah() = 0x86;  // device not found
    if (profile_.pci_bios_not_found_carry)
        r.flags |= kCarryFlag;
    else
        r.flags &= static_cast<uint16_t>(~kCarryFlag);
}

// Read configuration byte DI of BH/BL into CL.
void Machine::int1a_b108(pc::Regs& r, Buffer) {
    r.cl() = pci_bios_config_byte(r.bh(), r.bl(), (uint8_t)r.di());
    r.ah() = 0x00;
    r.flags &= static_cast<uint16_t>(~kCarryFlag);
}

// ---- DOS standard output -----------------------------------------------------------

// INT 21h function 40h, through the console.
void Machine::dos_write(uint16_t handle, const uint8_t* bytes, uint16_t len) {
    clock.tick(kDosCallNs);
    run_.work.add(kDosCallUnits);
    log_port(pc::TraceKind::dos_write, handle, 0, len);
    run_.console.dos_output(handle, bytes, len);
}

}  // namespace sim
