// The simulated PC's bus as the platform layer reaches it: every access
// advances the clock, is traced, and goes to the device that claims the
// port. The BIOS services are in bios.cpp.
#include "sim/machine.h"

#include <cstdio>

namespace sim {

RegFile absent_regs() {
    RegFile r;
    r.fill(-1);
    return r;
}

namespace {

// Cost of one I/O access on the ISA bus.
constexpr uint64_t kPortAccessNs = 1000;
constexpr size_t kRomBytes = 65536;

std::string hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

// The profile with its ROM image at the full 64 KB, bytes past it FFh.
Profile with_full_rom(const Profile& profile) {
    Profile p = profile;
    if (p.rom.size() != kRomBytes) p.rom.resize(kRomBytes, 0xFF);
    return p;
}

}  // namespace

Machine::Machine(const Profile& profile)
    : profile_(with_full_rom(profile)),
      other_ports_(profile_.ports, bus_),
      vga_(profile_, clock, faults_, bus_),
      timer_(clock, bus_),
      pci_(profile_.pci, bus_),
      screen_(bda_, faults_),
      memory_(bda_, profile_.rom, clock, screen_) {
    bda_[kBdaVideoMode] = profile_.bda_mode;
    bda_[kBdaColumns] = kCols;
    bda_[kBdaLastRow] = kRows - 1;
}

void Machine::log(const std::string& line) {
    if (tracing) trace.push_back(line);
}

// ---- the bus ---------------------------------------------------------------

uint8_t Machine::in8(uint16_t port) {
    clock.tick(kPortAccessNs);
    uint8_t v = bus_.in8(port);
    if (tracing) log("in8  " + hex(port, 4) + " = " + hex(v, 2));
    return v;
}

void Machine::out8(uint16_t port, uint8_t value) {
    clock.tick(kPortAccessNs);
    if (tracing) log("out8 " + hex(port, 4) + " " + hex(value, 2));
    bus_.out8(port, value);
}

uint16_t Machine::in16(uint16_t port) {
    clock.tick(kPortAccessNs);
    uint16_t v = (uint16_t)bus_.in(port, 2);
    if (tracing) log("in16 " + hex(port, 4) + " = " + hex(v, 4));
    return v;
}

void Machine::out16(uint16_t port, uint16_t value) {
    clock.tick(kPortAccessNs);
    if (tracing) log("out16 " + hex(port, 4) + " " + hex(value, 4));
    bus_.out(port, value, 2);
}

uint32_t Machine::in32(uint16_t port) {
    clock.tick(kPortAccessNs);
    uint32_t v = bus_.in(port, 4);
    if (tracing) log("in32 " + hex(port, 4) + " = " + hex(v, 8));
    return v;
}

void Machine::out32(uint16_t port, uint32_t value) {
    clock.tick(kPortAccessNs);
    if (tracing) log("out32 " + hex(port, 4) + " " + hex(value, 8));
    bus_.out(port, value, 4);
}

uint8_t Machine::peek(uint16_t seg, uint16_t off) {
    clock.step();
    return memory_.read(seg, off);
}

// ---- discipline -------------------------------------------------------------

std::vector<std::string> Machine::discipline_violations() const {
    std::vector<std::string> v = faults_.list();
    vga_.check_after_run(v);
    return v;
}

}  // namespace sim
