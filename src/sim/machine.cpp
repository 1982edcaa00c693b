// The simulated PC's bus and controller: VGA register groups with the
// family's two banks, gates and locks, the interval timer, the retrace bit
// and PCI configuration mechanism #1. The BIOS services are in bios.cpp.
#include "sim/machine.h"

#include <cstdio>

namespace sim {

RegFile absent_regs() {
    RegFile r;
    r.fill(-1);
    return r;
}

namespace {

// Cost of one I/O access on the ISA bus, and of a BIOS call.
constexpr uint64_t kPortAccessNs = 1000;
constexpr uint64_t kPitHz = 1193182;

void load_file(const RegFile& src, std::array<uint8_t, 256>& value, std::array<bool, 256>& present) {
    for (int i = 0; i < 256; ++i) {
        present[i] = src[i] >= 0;
        value[i] = present[i] ? (uint8_t)src[i] : 0xFF;
    }
}

std::string hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

}  // namespace

Machine::Machine(const Profile& profile) : profile_(profile) {
    load_file(profile.seq, seq_, seq_present_);
    load_file(profile.seq_old, seq_old_, seq_old_present_);
    load_file(profile.graphics, gr_, gr_present_);
    load_file(profile.graphics_old, gr_old_, gr_old_present_);
    load_file(profile.crtc, crtc_, crtc_present_);
    load_file(profile.crtc_shadow, crtc_shadow_, crtc_shadow_present_);
    attr_ = profile.attribute;
    lutdac_ = profile.lutdac;
    pll_ = profile.sequencer_pll;
    clock_ports_ = profile.clock_ports;
    plain_ports_.assign(65536, -1);
    for (const auto& [port, value] : profile.ports) plain_ports_[port] = value;
    seq_[0x0B] = profile.chip_id;
    seq_[0x09] = profile.chip_rev;
    seq_present_[0x0B] = seq_present_[0x09] = true;
    // New-bank sequencer 0Eh holds the gate; it is always there.
    seq_present_[0x0E] = true;
    if (profile.seq[0x0E] < 0) seq_[0x0E] = 0x00;
    misc_ = profile.misc;
    double frame_ns = profile.frame_us * 1000.0;
    frame_period_ns_ = frame_ns > 0 ? (uint64_t)frame_ns : 0;
    retrace_from_ns_ = frame_ns - profile.retrace_us * 1000.0;
    if (profile_.rom.size() != 65536) profile_.rom.resize(65536, 0xFF);

    bda_[0x49] = profile.bda_mode;
    bda_[0x4A] = kCols;
    bda_[0x84] = kRows - 1;
    sr11_at_start_ = seq_[0x11];
    gate_open_at_start_ = clock_ports_open();
    gr30_at_start_ = gr_[0x30];
}

void Machine::tick(uint64_t ns) {
    now_ns += ns;
    if (++steps > step_limit) throw Hang("more than " + std::to_string(step_limit) + " machine steps");
    if (now_ns > time_limit_ns)
        throw Hang("more than " + std::to_string(time_limit_ns / 1000000) + " ms of simulated time");
}

void Machine::log(const std::string& line) {
    if (tracing) trace.push_back(line);
}

void Machine::violation(const std::string& what) {
    if (violations_.size() < 100) violations_.push_back(what);
}

// ---- the bus ---------------------------------------------------------------

uint8_t Machine::in8(uint16_t port) {
    tick(kPortAccessNs);
    uint8_t v;
    if (port == 0x42 || port == 0x43 || port == 0x61)
        v = timer_in(port);
    else if (port >= 0xCF8 && port <= 0xCFF)
        v = (uint8_t)(pci_port_dword(port) >> (8 * (port & 3)));
    else
        v = vga_in(port);
    if (tracing) log("in8  " + hex(port, 4) + " = " + hex(v, 2));
    return v;
}

void Machine::out8(uint16_t port, uint8_t value) {
    tick(kPortAccessNs);
    if (tracing) log("out8 " + hex(port, 4) + " " + hex(value, 2));
    if (port == 0x42 || port == 0x43 || port == 0x61)
        timer_out(port, value);
    else if (port < 0xCF8 || port > 0xCFF)
        vga_out(port, value);
}

// Wide accesses outside the PCI ports split into bytes, low byte first.
uint16_t Machine::in16(uint16_t port) {
    tick(kPortAccessNs);
    uint16_t v;
    if (port >= 0xCF8 && port <= 0xCFF)
        v = (uint16_t)(pci_port_dword(port) >> (8 * (port & 2)));
    else
        v = (uint16_t)(vga_in(port) | vga_in((uint16_t)(port + 1)) << 8);
    if (tracing) log("in16 " + hex(port, 4) + " = " + hex(v, 4));
    return v;
}

void Machine::out16(uint16_t port, uint16_t value) {
    tick(kPortAccessNs);
    if (tracing) log("out16 " + hex(port, 4) + " " + hex(value, 4));
    if (port >= 0xCF8 && port <= 0xCFF) return;
    vga_out(port, (uint8_t)value);
    vga_out((uint16_t)(port + 1), (uint8_t)(value >> 8));
}

uint32_t Machine::in32(uint16_t port) {
    tick(kPortAccessNs);
    uint32_t v;
    if (port == 0xCF8 || port == 0xCFC)
        v = pci_port_dword(port);
    else
        v = (uint32_t)vga_in(port) | (uint32_t)vga_in((uint16_t)(port + 1)) << 8 |
            (uint32_t)vga_in((uint16_t)(port + 2)) << 16 | (uint32_t)vga_in((uint16_t)(port + 3)) << 24;
    if (tracing) log("in32 " + hex(port, 4) + " = " + hex(v, 8));
    return v;
}

void Machine::out32(uint16_t port, uint32_t value) {
    tick(kPortAccessNs);
    if (tracing) log("out32 " + hex(port, 4) + " " + hex(value, 8));
    if (port == 0xCF8) {
        pci_address_ = value;
        return;
    }
    if (port >= 0xCF8 && port <= 0xCFF) return;  // configuration writes are not modelled
    for (int i = 0; i < 4; ++i) vga_out((uint16_t)(port + i), (uint8_t)(value >> (8 * i)));
}

uint8_t Machine::peek(uint16_t seg, uint16_t off) {
    if (++steps > step_limit) throw Hang("more than " + std::to_string(step_limit) + " machine steps");
    uint32_t linear = ((uint32_t)seg * 16 + off) & 0xFFFFF;
    // 0040:006Ch-006Fh: the BIOS's count of timer 0 interrupts, one every
    // 65,536 timer input clocks since the machine started.
    if (linear >= 0x46C && linear < 0x470)
        return (uint8_t)(now_ns * kPitHz / 1000000000ull / 65536 >> 8 * (linear - 0x46C));
    if (linear >= 0x400 && linear < 0x500) return bda_[linear - 0x400];
    if (linear >= 0xC0000 && linear < 0xD0000) return profile_.rom[linear - 0xC0000];
    return 0x00;
}

// ---- the VGA and the family's extensions ------------------------------------

bool Machine::clock_ports_open() const { return (seq_[0x0E] & 0x80) != 0; }

uint8_t Machine::seq_read(uint8_t index) {
    if (index == 0x0B) {  // reading the identification selects the new bank
        new_bank_ = true;
        return seq_[0x0B];
    }
    if (!new_bank_ && index >= 0x0D && index <= 0x0F) return seq_old_present_[index] ? seq_old_[index] : 0xFF;
    if (index == 0x0F && seq_present_[0x0F])  // the ceiling bit shows only through the gate
        return clock_ports_open() ? seq_[0x0F] : (uint8_t)(seq_[0x0F] & ~0x04);
    if (index >= 0x16 && index <= 0x19) {
        if (seq_[0x11] != 0x92) {
            violation("sequencer " + hex(index, 2) + "h read while locked");
            return 0xFF;
        }
        return pll_[index] >= 0 ? (uint8_t)pll_[index] : 0xFF;
    }
    return seq_present_[index] ? seq_[index] : 0xFF;
}

void Machine::seq_write(uint8_t index, uint8_t value) {
    if (index == 0x0B) {  // a write selects the old bank
        new_bank_ = false;
        return;
    }
    if (index == 0x09) return;  // revision: read only
    if (!new_bank_ && index >= 0x0D && index <= 0x0F) {
        if (seq_old_present_[index]) seq_old_[index] = value;
        return;
    }
    if (index >= 0x16 && index <= 0x19) {
        if (seq_[0x11] != 0x92)
            violation("sequencer " + hex(index, 2) + "h written while locked");
        else if (pll_[index] >= 0)
            pll_[index] = value;
        return;
    }
    if (seq_present_[index]) seq_[index] = value;
}

uint8_t Machine::gr_read(uint8_t index) {
    if (index == 0x0E && !new_bank_) return gr_old_present_[index] ? gr_old_[index] : 0xFF;
    return gr_present_[index] ? gr_[index] : 0xFF;
}

void Machine::gr_write(uint8_t index, uint8_t value) {
    if (index == 0x0E && !new_bank_) {
        if (gr_old_present_[index]) gr_old_[index] = value;
        return;
    }
    if (gr_present_[index]) gr_[index] = value;
}

// Graphics index 30h bit 6 puts the shadow CRTC registers on the CRTC ports.
uint8_t Machine::crtc_read(uint8_t index) {
    if (gr_present_[0x30] && (gr_[0x30] & 0x40)) return crtc_shadow_present_[index] ? crtc_shadow_[index] : 0xFF;
    return crtc_present_[index] ? crtc_[index] : 0xFF;
}

void Machine::crtc_write(uint8_t index, uint8_t value) {
    if (gr_present_[0x30] && (gr_[0x30] & 0x40)) {
        if (crtc_shadow_present_[index]) crtc_shadow_[index] = value;
    } else if (crtc_present_[index]) {
        crtc_[index] = value;
    }
}

// The retrace bit is set for the last retrace_us of each frame_us; the
// period and the threshold are worked out once, as the status port is polled
// a million times when the bit never changes.
bool Machine::retrace_active() const {
    if (profile_.retrace_stuck >= 0) return profile_.retrace_stuck != 0;
    if (frame_period_ns_ == 0) return false;
    return (double)(now_ns % frame_period_ns_) >= retrace_from_ns_;
}

// Input status 1: bit 3 vertical retrace, bit 0 display disabled. A read
// resets the attribute controller's flip-flop to "index".
uint8_t Machine::input_status1() {
    attr_flipflop_data_ = false;
    return retrace_active() ? 0x09 : 0x00;
}

uint8_t Machine::vga_in(uint16_t port) {
    bool colour = (misc_ & 1) != 0;
    uint16_t crtc_base = colour ? 0x3D4 : 0x3B4;
    if (port == crtc_base) return crtc_index_;
    if (port == crtc_base + 1) return crtc_read(crtc_index_);
    if (port == (colour ? 0x3DA : 0x3BA)) return input_status1();
    switch (port) {
    case 0x3C0: return attr_index_;
    case 0x3C1: {
        int16_t v = attr_[attr_index_ & 0x1F];
        return v >= 0 ? (uint8_t)v : 0xFF;
    }
    case 0x3C4: return seq_index_;
    case 0x3C5: return seq_read(seq_index_);
    case 0x3CC: return misc_;
    case 0x3CE: return gr_index_;
    case 0x3CF: return gr_read(gr_index_);
    case 0x43C6:
    case 0x43C7:
    case 0x43C8:
    case 0x43C9:
        if (!clock_ports_open()) {
            violation("clock port " + hex(port, 4) + "h read while closed");
            return 0xFF;
        }
        return clock_ports_[port - 0x43C6] >= 0 ? (uint8_t)clock_ports_[port - 0x43C6] : 0xFF;
    case 0x83C8:
    case 0x83C6:
        if (!clock_ports_open()) {
            violation("LUTDAC port " + hex(port, 4) + "h read while closed");
            return 0xFF;
        }
        if (port == 0x83C8) return lut_index_;
        return lutdac_[lut_index_] >= 0 ? (uint8_t)lutdac_[lut_index_] : 0xFF;
    default: break;
    }
    return plain_ports_[port] >= 0 ? (uint8_t)plain_ports_[port] : 0xFF;
}

void Machine::vga_out(uint16_t port, uint8_t value) {
    bool colour = (misc_ & 1) != 0;
    uint16_t crtc_base = colour ? 0x3D4 : 0x3B4;
    if (port == crtc_base) {
        crtc_index_ = value;
        return;
    }
    if (port == crtc_base + 1) {
        crtc_write(crtc_index_, value);
        return;
    }
    switch (port) {
    case 0x3C0:  // the flip-flop alternates index and data
        if (!attr_flipflop_data_) {
            attr_index_ = value;
        } else if (attr_[attr_index_ & 0x1F] >= 0) {
            attr_[attr_index_ & 0x1F] = value;
        }
        attr_flipflop_data_ = !attr_flipflop_data_;
        return;
    case 0x3C2: misc_ = value; return;
    case 0x3C4: seq_index_ = value; return;
    case 0x3C5: seq_write(seq_index_, value); return;
    case 0x3CE: gr_index_ = value; return;
    case 0x3CF: gr_write(gr_index_, value); return;
    case 0x43C6:
    case 0x43C7:
    case 0x43C8:
    case 0x43C9:
        if (!clock_ports_open())
            violation("clock port " + hex(port, 4) + "h written while closed");
        else if (clock_ports_[port - 0x43C6] >= 0)
            clock_ports_[port - 0x43C6] = value;
        return;
    case 0x83C8:
    case 0x83C6:
        if (!clock_ports_open())
            violation("LUTDAC port " + hex(port, 4) + "h written while closed");
        else if (port == 0x83C8)
            lut_index_ = value;
        else if (lutdac_[lut_index_] >= 0)
            lutdac_[lut_index_] = value;
        return;
    default: break;
    }
    if (plain_ports_[port] >= 0) plain_ports_[port] = value;
}

// ---- interval timer channel 2 (ports 42h, 43h; gate in port 61h bit 0) ------

namespace {
uint64_t pit_ticks(uint64_t ns) { return ns * kPitHz / 1000000000ull; }
}  // namespace

uint16_t Machine::timer_count() const {
    if (!pit_loaded_) return pit_reload_;
    if (!pit_gate_) return pit_count_at_start_;
    uint64_t elapsed = pit_ticks(now_ns) - pit_run_start_ticks_;
    return (uint16_t)(pit_count_at_start_ - (uint16_t)(elapsed & 0xFFFF));
}

uint8_t Machine::timer_in(uint16_t port) {
    if (port == 0x61) {  // bit 5: timer 2 output (mode 0: high once the count passed 0)
        return (uint8_t)((port61_ & 0x0F) | (pit_gate_ ? 0x20 : 0));
    }
    if (port != 0x42) return 0xFF;
    uint16_t v = pit_latched_ ? pit_latch_ : timer_count();
    uint8_t b = pit_read_high_ ? (uint8_t)(v >> 8) : (uint8_t)v;
    if (pit_read_high_) pit_latched_ = false;
    pit_read_high_ = !pit_read_high_;
    return b;
}

void Machine::timer_out(uint16_t port, uint8_t value) {
    if (port == 0x61) {
        bool gate = (value & 1) != 0;
        if (gate != pit_gate_) {  // freeze or resume the count at this tick
            pit_count_at_start_ = timer_count();
            pit_run_start_ticks_ = pit_ticks(now_ns);
            pit_gate_ = gate;
        }
        port61_ = value;
        return;
    }
    if (port == 0x43) {
        if ((value >> 6) != 2) return;  // only channel 2 is modelled
        if ((value & 0x30) == 0) {      // latch command
            if (!pit_latched_) pit_latch_ = timer_count();
            pit_latched_ = true;
            pit_read_high_ = false;
            return;
        }
        pit_write_high_ = false;
        pit_read_high_ = false;
        pit_loaded_ = false;
        return;
    }
    if (port == 0x42) {  // low byte, then high byte; the count starts when both are in
        if (!pit_write_high_) {
            pit_reload_ = (uint16_t)((pit_reload_ & 0xFF00) | value);
        } else {
            pit_reload_ = (uint16_t)((pit_reload_ & 0x00FF) | value << 8);
            pit_loaded_ = true;
            pit_count_at_start_ = pit_reload_;
            pit_run_start_ticks_ = pit_ticks(now_ns);
        }
        pit_write_high_ = !pit_write_high_;
    }
}

// ---- PCI configuration space ------------------------------------------------

const PciFunction* Machine::pci_find(uint8_t bus, uint8_t devfn) const {
    for (const PciFunction& f : profile_.pci)
        if (f.bus == bus && f.device == (devfn >> 3) && f.function == (devfn & 7)) return &f;
    return nullptr;
}

uint8_t Machine::pci_config_byte(uint8_t bus, uint8_t devfn, uint8_t reg) const {
    const PciFunction* f = pci_find(bus, devfn);
    return f ? f->config[reg] : 0xFF;
}

// Mechanism #1: bit 31 enables, bits 23-16 bus, 15-8 device/function,
// 7-2 register. A function that is not there reads all ones.
uint32_t Machine::pci_config_read(uint32_t address) {
    if (!(address & 0x80000000u)) return 0xFFFFFFFFu;
    uint8_t bus = (uint8_t)(address >> 16), devfn = (uint8_t)(address >> 8), reg = (uint8_t)(address & 0xFC);
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | pci_config_byte(bus, devfn, (uint8_t)(reg + i));
    return v;
}

// The dword behind a port of CF8h-CFFh: the address latch or the data.
uint32_t Machine::pci_port_dword(uint16_t port) { return port < 0xCFC ? pci_address_ : pci_config_read(pci_address_); }

// ---- discipline -------------------------------------------------------------

std::vector<std::string> Machine::discipline_violations() const {
    std::vector<std::string> v = violations_;
    if (!new_bank_) v.push_back("old register bank left selected");
    // A gate found open may stay open: the program closes it only after
    // opening it itself.
    if (clock_ports_open() && !gate_open_at_start_) v.push_back("clock ports left open (sequencer 0Eh bit 7 set)");
    if (seq_[0x11] != sr11_at_start_)
        v.push_back("sequencer 11h is " + hex(seq_[0x11], 2) + "h, was " + hex(sr11_at_start_, 2) + "h");
    if (gr_[0x30] != gr30_at_start_)
        v.push_back("graphics 30h is " + hex(gr_[0x30], 2) + "h, was " + hex(gr30_at_start_, 2) + "h");
    if (!display_on()) v.push_back("display left blank (attribute index bit 5 clear)");
    return v;
}

}  // namespace sim
