// The simulated PC's bus as the platform layer reaches it: every access
// advances the clock, is traced, and goes to the device that claims the
// port. The BIOS services are in bios.cpp.
#include "sim/machine.h"

#include "pc/hex.h"

namespace sim {

RegFile absent_regs() {
    RegFile r;
    r.fill(-1);
    return r;
}

namespace {

// Cost of one I/O access on the ISA bus.
constexpr uint64_t kPortAccessNs = 1000;

// The host's work, in units of about one emulated instruction's (bounds.h),
// as measured: a port access through the bus 10 to 25 ns; a byte of the
// BIOS data area, the text pages or the ROM 4 to 8 ns. The trace's is the
// run's (pc/run.cpp).
constexpr uint64_t kPortAccessUnits = 1;
constexpr uint64_t kMemoryUnits = 1;

// The ports the frame measurement takes its time from: the interval timer's
// (channels 0-2, control), system control port B with the timer 2 gate, and
// input status 1 with the retrace bit (colour and monochrome).
bool timing_port(uint16_t port) {
    return (port >= 0x40 && port <= 0x43) || port == 0x61 || port == 0x3DA || port == 0x3BA;
}

constexpr size_t kRomBytes = 65536;

// The profile with its ROM image at the full 64 KB, bytes past it FFh.
Profile with_full_rom(const Profile& profile) {
    Profile p = profile;
    if (p.rom.size() != kRomBytes) p.rom.resize(kRomBytes, 0xFF);
    return p;
}

}  // namespace

Machine::Machine(const Profile& profile)
    : profile_(with_full_rom(profile)),
      run_(*this, bda_, [this] { return clock.now_ns; }),
      other_ports_(profile_.ports, bus_),
      vga_(profile_, clock, run_.faults, bus_),
      timer_(clock, bus_),
      pci_(profile_.pci, bus_),
      memory_(bda_, profile_.rom, clock, run_.console.screen()) {
    run_.console.screen().show_cursor_at = [this](uint16_t at) { vga_.set_cursor_location(at); };
    bda_[pc::kBdaVideoMode] = profile_.bda_mode;
    bda_[pc::kBdaColumns] = pc::kCols;
    bda_[pc::kBdaLastRow] = pc::kRows - 1;
    set_cursor_shape(profile_.bda_mode);  // as the BIOS's mode set left it
}

void Machine::log_port(pc::TraceKind kind, uint16_t port, int width, uint32_t value) {
    if (!run_.trace.on) return;
    pc::TraceEntry e{kind};
    e.port = port;
    e.width = (uint8_t)width;
    e.value = value;
    run_.trace.add(e);
}

// ---- the bus ---------------------------------------------------------------

// Every access takes its time on the bus. The program keeps the old
// register bank selected only while it reads the banked registers; the
// timer and the retrace bit are no business of that moment.
void Machine::port_access(uint16_t port) {
    clock.tick(kPortAccessNs);
    run_.work.add(kPortAccessUnits);
    // The text only for a breach: the retrace bit is polled a million times.
    if (timing_port(port) && !vga_.new_bank())
        old_bank_rule("timer or retrace port " + pc::hex(port, 2) + "h accessed");
}

// The video BIOS expects the new bank (its own registers are there), and
// neither a BIOS call nor a timer or retrace access has any need of the old
// one.
void Machine::old_bank_rule(const std::string& what) {
    if (!vga_.new_bank()) run_.faults.add(what + " while the old register bank is selected");
}

uint8_t Machine::in8(uint16_t port) {
    port_access(port);
    uint8_t v = bus_.in8(port);
    log_port(pc::TraceKind::port_in, port, 1, v);
    return v;
}

void Machine::out8(uint16_t port, uint8_t value) {
    port_access(port);
    log_port(pc::TraceKind::port_out, port, 1, value);
    bus_.out8(port, value);
}

uint16_t Machine::in16(uint16_t port) {
    port_access(port);
    uint16_t v = (uint16_t)bus_.in(port, 2);
    log_port(pc::TraceKind::port_in, port, 2, v);
    return v;
}

void Machine::out16(uint16_t port, uint16_t value) {
    port_access(port);
    log_port(pc::TraceKind::port_out, port, 2, value);
    bus_.out(port, value, 2);
}

uint32_t Machine::in32(uint16_t port) {
    port_access(port);
    uint32_t v = bus_.in(port, 4);
    log_port(pc::TraceKind::port_in, port, 4, v);
    return v;
}

void Machine::out32(uint16_t port, uint32_t value) {
    port_access(port);
    log_port(pc::TraceKind::port_out, port, 4, value);
    bus_.out(port, value, 4);
}

uint8_t Machine::peek(uint16_t seg, uint16_t off) {
    clock.step();
    run_.work.add(kMemoryUnits);
    return memory_.read(seg, off);
}

// ---- under the emulated CPU ---------------------------------------------------

// The program's own block is plain memory; a read outside it is a step
// toward the hang limit, as the host build's peek is.
uint8_t Machine::read8(uint32_t linear) {
    if (in_program_block(linear)) return memory_.read(linear);
    clock.step();
    run_.work.add(kMemoryUnits);
    return memory_.read(linear);
}

void Machine::write8(uint32_t linear, uint8_t value) {
    if (!in_program_block(linear)) run_.work.add(kMemoryUnits);
    memory_.write(linear, value);
}

static_assert(Memory::kPieceBytes == pc::kPageBytes, "a page of the CPU is a piece of RAM");

uint8_t* Machine::plain_page(uint32_t page) {
    uint32_t linear = page * pc::kPageBytes;
    return in_program_block(linear) ? memory_.ram_piece(linear) : nullptr;
}

uint32_t Machine::vector(uint8_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) v |= (uint32_t)memory_.read(n * 4u + i) << (8 * i);
    return v;
}

uint32_t Machine::in(uint16_t port, unsigned bytes, pc::Code) {
    if (bytes == 1) return in8(port);
    return bytes == 2 ? in16(port) : in32(port);
}

void Machine::out(uint16_t port, uint32_t value, unsigned bytes, pc::Code) {
    if (bytes == 1)
        out8(port, (uint8_t)value);
    else if (bytes == 2)
        out16(port, (uint16_t)value);
    else
        out32(port, value);
}

// The simulated BIOSes answer INT 10h and INT 1Ah; this PC has no other
// service a program may call.
pc::IntAnswer Machine::interrupt(uint8_t vector, pc::Regs& r) {
    void (Machine::*service)(pc::Regs&) = vector == 0x10 ? &Machine::int10 : vector == 0x1A ? &Machine::int1a : nullptr;
    if (!service) return pc::IntAnswer::refuse;
    (this->*service)(r);
    return pc::IntAnswer::done;
}

// ---- discipline -------------------------------------------------------------

std::vector<std::string> Machine::discipline_violations() const {
    std::vector<std::string> v = run_.faults.list();
    vga_.check_after_run(v);
    return v;
}

}  // namespace sim
