// The machine of a run on this PC's own hardware.
#include "linuxpc/linux_pc.h"

#include "linuxpc/own_bios.h"
#include "linuxpc/pci_guard.h"
#include "pc/hex.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

namespace linuxpc {

namespace {

constexpr uint32_t kTickCountAt = pc::kBdaStart + pc::kBdaTickCount;

constexpr uint32_t kRomBlockBytes = 512;      // an option ROM's length byte counts these
constexpr uint32_t kPciEnable = 0x80000000u;  // mechanism #1: bit 31 enables the cycle
constexpr uint16_t kPciDataPort = 0x0CFC;

// The host's work, in units of about one emulated instruction's (50 ns,
// pc/bounds.h). A port access on the board takes about 1 us, as a cycle
// at ISA speed does (a write of port 61h is a read and a write); a
// configuration access through the function's sysfs file (open, pread,
// close) took 74 us here, in a virtual machine that traps each cycle, a
// few us on a PC; a port kept here (the configuration address, the dropped
// debug output) is a store. A read of the board's video memory waits for
// the board, about 1 us; a write there is posted, about 0.1 us; a byte of
// the BIOS data area kept here or of the first page 4 ns. A BIOS call
// answered or passed on 20 to 35 ns, as on the simulated PC. The cells
// drawn and the bytes redirected are the console's
// (pc/text_console.cpp), the trace's lines the run's (pc/run.cpp).
constexpr uint64_t kBoardPortUnits = 20;
constexpr uint64_t kConfigFileUnits = 500;
constexpr uint64_t kKeptPortUnits = 1;
constexpr uint64_t kVideoReadUnits = 20;
constexpr uint64_t kVideoWriteUnits = 2;
constexpr uint64_t kMemoryUnits = 1;
constexpr uint64_t kCallUnits = 1;
constexpr uint64_t kWaitUnitsPerUs = 20;  // a microsecond waited: twenty units of 50 ns

// The work of an access by its rule, in the order of PortRule.
constexpr uint64_t kPortRuleUnits[] = {
    kBoardPortUnits,   // hardware
    kKeptPortUnits,    // pci_address
    kConfigFileUnits,  // pci_data
    kBoardPortUnits,   // timer0_read
    kBoardPortUnits,   // timer_control
    kBoardPortUnits,   // system_control (a write reads the port first)
    kBoardPortUnits,   // delay
    kKeptPortUnits,    // debug_output
    0,                 // refused: no access
};
static_assert(sizeof kPortRuleUnits / sizeof kPortRuleUnits[0] == (size_t)PortRule::refused + 1,
              "a work for every rule");

// Nanoseconds on the monotonic clock since t.
uint64_t since(std::chrono::steady_clock::time_point t) {
    auto elapsed = std::chrono::steady_clock::now() - t;
    return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
}

bool video_memory(uint32_t at) { return at >= kLowMemoryTop && at < kVideoTop; }

constexpr uint16_t kVgaFirst = 0x03B0, kVgaLast = 0x03DF;  // the VGA's own range, not noted in the trace

// The port of a refused access, whose code made it, and why.
std::string refusal(uint16_t port, unsigned bytes, pc::Code code) {
    const char* reason = always_refused(port, bytes);
    std::string why = reason ? std::string(reason) + ", which no code of vcprobe --hardware reaches"
                      : video_bios_port(port, bytes) ? "a port that only the video BIOS's code reaches"
                                                     : "not a port vcprobe --hardware reaches";
    return pc::hex(port, 4) + "h by " + pc::whose(code) + " code: " + why;
}

}  // namespace

void set_ports(RunResources& resources, const std::vector<const PciFunction*>& vga, const std::vector<IoEntry>& map) {
    std::vector<std::string> names;
    resources.own_ports.clear();
    for (const PciFunction* f : vga) {
        names.push_back(f->name);
        resources.own_ports.insert(resources.own_ports.end(), f->io_bars.begin(), f->io_bars.end());
    }
    resources.other_ports = other_devices(map, names);
}

// The run as vcprobe's own system BIOS reaches it: the run's PCI view
// (the functions configuration cycles reach, the board the only display
// function among them) under its configuration rules, its megabyte, the
// board's memory BARs through /dev/mem, the tick count it keeps.
class OwnBiosOfRun final : public OwnBiosRun {
public:
    explicit OwnBiosOfRun(LinuxPc& pc) : pc_(pc) {}
    std::vector<uint16_t> functions() override {
        std::vector<uint16_t> out;
        for (const PciFunction& f : pc_.resources_.pci) out.push_back((uint16_t)(f.bus << 8 | f.devfn));
        return out;
    }
    uint32_t config_read(uint16_t function, unsigned offset, unsigned bytes) override {
        pc_.run_.work.add(kConfigFileUnits);
        const PciFunction* f = pc_.function_at(function);
        return f ? linuxpc::config_read(*f, offset, bytes) : pc::all_ones(bytes);
    }
    void config_write(uint16_t function, unsigned offset, unsigned bytes, uint32_t value) override {
        pc_.run_.work.add(kConfigFileUnits);
        const char* note = "";
        pc_.guarded_config_write(pc_.function_at(function), offset, value, bytes, "a PCI BIOS call", note);
    }
    uint8_t read8(uint32_t linear) override { return pc_.read8(linear); }
    void write8(uint32_t linear, uint8_t value) override { pc_.write8(linear, value); }
    bool board_memory(uint64_t physical, uint64_t bytes) override {
        for (const PciFunction* f : vga_functions(pc_.resources_.pci))
            for (const MemoryRange& m : f->memory_bars)
                if (physical >= m.first && bytes <= m.last - physical + 1) return true;
        return false;
    }
    uint8_t physical_read8(uint64_t physical) override {
        pc_.run_.work.add(kVideoReadUnits);
        uint8_t b = 0xFF;
        if (pread(pc_.resources_.dev_mem, &b, 1, (off_t)physical) != 1) b = 0xFF;
        return b;
    }
    void physical_write8(uint64_t physical, uint8_t value) override {
        pc_.run_.work.add(kVideoWriteUnits);
        ssize_t n = pwrite(pc_.resources_.dev_mem, &value, 1, (off_t)physical);
        (void)n;
    }
    uint32_t ticks() override {
        pc_.update_ticks();
        uint32_t t = 0;
        for (size_t i = 0; i < 4; ++i) t |= (uint32_t)pc_.bda_[pc::kBdaTickCount + i] << (8 * i);
        return t;
    }
    void set_ticks(uint32_t t) override {
        for (size_t i = 0; i < 4; ++i) pc_.bda_[pc::kBdaTickCount + i] = (uint8_t)(t >> (8 * i));
        pc_.rebase_ticks();
    }

private:
    LinuxPc& pc_;
};

LinuxPc::LinuxPc(const RunResources& resources)
    : resources_(resources),
      started_(std::chrono::steady_clock::now()),
      run_(*this, bda_, [this] { return since(started_); }),
      set_{resources.own_ports, resources.other_ports},
      reached_(0x10000) {
    for (uint32_t i = 0; i < bda_.size(); ++i) bda_[i] = resources_.memory->read(pc::kBdaStart + i);
    if (resources_.own_bios) {
        OwnBiosOfRun run(*this);
        lay_out_own_bios(run);
    }
    bda_at_start_ = bda_;
    for (uint32_t i = 0; i < pc::kVectorTableBytes; ++i) vectors_at_start_.push_back(resources_.memory->read(i));
    for (const PciFunction* f : vga_functions(resources_.pci)) vga_config_.push_back({f, config_bytes(*f), {}});
    if (resources_.memory->read(pc::kVideoRomStart) == 0x55 && resources_.memory->read(pc::kVideoRomStart + 1) == 0xAA)
        video_bios_bytes_ = resources_.memory->read(pc::kVideoRomStart + 2) * kRomBlockBytes;
    rebase_ticks();
    // vcprobe's own screen starts blank, its cursors home, whatever the
    // kernel's console left at those offsets of the BIOS data area.
    run_.console.screen().reset(true);
}

// ---- memory -------------------------------------------------------------------------

uint8_t LinuxPc::read8(uint32_t at) {
    run_.work.add(video_memory(at) ? kVideoReadUnits : kMemoryUnits);
    if (at - pc::kBdaStart < bda_.size()) {
        if (at == kTickCountAt) update_ticks();
        return bda_[at - pc::kBdaStart];
    }
    return resources_.memory->read(at);
}

void LinuxPc::write8(uint32_t at, uint8_t value) {
    run_.work.add(video_memory(at) ? kVideoWriteUnits : kMemoryUnits);
    if (at - pc::kBdaStart < bda_.size()) {
        bda_[at - pc::kBdaStart] = value;
        if (at >= kTickCountAt && at < kTickCountAt + 4) rebase_ticks();
        return;
    }
    resources_.memory->write(at, value);
}

bool LinuxPc::restore_start_copies() {
    for (uint32_t i = 0; i < pc::kVectorTableBytes; ++i) resources_.memory->write(i, vectors_at_start_[i]);
    for (const pc::BdaSpan& s : pc::kBdaVideoSpans)
        for (unsigned i = s.first; i <= s.last; ++i) bda_[i] = bda_at_start_[i];
    return resources_.memory->discard_upper_writes();
}

// Every page but the first (the BIOS data area with its tick count, kept
// here) and video memory: the copies the CPU may use in place.
uint8_t* LinuxPc::plain_page(uint32_t page) {
    uint32_t at = page * pc::kPageBytes;
    return at < pc::kBdaStart + bda_.size() ? nullptr : resources_.memory->copied_page(at);
}

// No timer interrupt runs while the program does: the count at 0040:006Ch
// follows the monotonic clock from where the BIOS left it, 18.2065 ticks a
// second, and wraps at midnight as the BIOS's handler does.
void LinuxPc::update_ticks() {
    uint64_t ticks = ticks_base_ + since(ticks_since_) * pc::kPitHz / (pc::kPitCountsPerTick * 1000000000ull);
    if (ticks >= pc::kTicksPerDay) {
        ticks %= pc::kTicksPerDay;
        bda_[pc::kBdaMidnight] = 1;
        ticks_base_ = (uint32_t)ticks;
        ticks_since_ = std::chrono::steady_clock::now();
    }
    for (size_t i = 0; i < 4; ++i) bda_[pc::kBdaTickCount + i] = (uint8_t)(ticks >> (8 * i));
}

void LinuxPc::rebase_ticks() {
    ticks_base_ = 0;
    for (size_t i = 0; i < 4; ++i) ticks_base_ |= (uint32_t)bda_[pc::kBdaTickCount + i] << (8 * i);
    ticks_since_ = std::chrono::steady_clock::now();
}

// ---- ports --------------------------------------------------------------------------

// Each line of the trace begins with the seconds since the run began, to
// the microsecond: on real hardware where the time goes is worth seeing.
void LinuxPc::log(bool in, uint16_t port, unsigned bytes, uint32_t value, const char* note) {
    if (!run_.trace.on) return;
    pc::TraceEntry e{in ? pc::TraceKind::port_in : pc::TraceKind::port_out};
    e.port = port;
    e.width = (uint8_t)bytes;
    e.value = value;
    e.note = note;
    run_.trace.add(e);
}

void LinuxPc::log_call(uint8_t vector, const pc::Regs& before, const pc::Regs& after, const char* note) {
    if (!run_.trace.on) return;
    pc::TraceEntry e{pc::TraceKind::call};
    e.vector = vector;
    e.before = before;
    e.after = after;
    e.note = note;
    run_.trace.add(e);
}

const PciFunction* LinuxPc::addressed_function() const { return function_at((uint16_t)(pci_address_ >> 8)); }

// A function that is not there answers all ones; a cycle without the
// enable bit reaches nothing.
uint32_t LinuxPc::pci_data_in(unsigned offset, unsigned bytes) {
    const PciFunction* f = pci_address_ & kPciEnable ? addressed_function() : nullptr;
    return f ? config_read(*f, (pci_address_ & 0xFC) + offset, bytes) : pc::all_ones(bytes);
}

// Configuration writes reach the VGA functions only; to any other the
// write is dropped, as to a function that is not there. One that would
// change what the function decodes, or its power or reset state, ends the
// run before it is made; any other is made, and put back at the end.
void LinuxPc::config_out(unsigned offset, uint32_t value, unsigned bytes, pc::Code code, const char*& note) {
    const PciFunction* f = pci_address_ & kPciEnable ? addressed_function() : nullptr;
    std::string access = "out" + std::to_string(8 * bytes) + " " + pc::hex(value, (int)(2 * bytes)) + " to port " +
                         pc::hex(kPciDataPort + offset, 4) + "h by " + pc::whose(code) + " code";
    guarded_config_write(f, (pci_address_ & 0xFC) + offset, value, bytes, access, note);
}

// access: how the write came, for the refusal ("out16 0000 to port 0CFCh
// by the program's code").
void LinuxPc::guarded_config_write(const PciFunction* f, unsigned at, uint32_t value, unsigned bytes,
                                   const std::string& access, const char*& note) {
    auto copy =
        std::find_if(vga_config_.begin(), vga_config_.end(), [f](const ConfigCopy& c) { return c.function == f; });
    if (!f || copy == vga_config_.end()) {
        note = " (not a VGA function's: dropped)";
        return;
    }
    if (const char* field = guarded_change(copy->start, at, bytes, value))
        throw pc::Refused(access + ": a configuration write to " + f->name + " at " + pc::hex(at, 2) +
                          "h that would change " + field + ", which no code of vcprobe --hardware changes");
    std::pair<uint8_t, uint8_t> entry{(uint8_t)at, (uint8_t)bytes};
    copy->written.erase(std::remove(copy->written.begin(), copy->written.end(), entry), copy->written.end());
    copy->written.push_back(entry);
    config_write(*f, at, bytes, value);
    note = " (configuration space to sysfs)";
}

const PciFunction* LinuxPc::function_at(uint16_t bus_devfn) const {
    for (const PciFunction& f : resources_.pci)
        if ((f.bus << 8 | f.devfn) == bus_devfn) return &f;
    return nullptr;
}

size_t LinuxPc::put_back_config() {
    size_t bytes = 0;
    for (ConfigCopy& c : vga_config_) {
        for (auto w = c.written.rbegin(); w != c.written.rend(); ++w) {
            uint32_t value = 0;
            for (unsigned i = 0; i < w->second; ++i) value |= (uint32_t)c.start[w->first + i] << (8 * i);
            config_write(*c.function, w->first, w->second, value);
            bytes += w->second;
        }
        c.written.clear();
    }
    return bytes;
}

LinuxPc::~LinuxPc() { put_back_config(); }

PortRule LinuxPc::rule(uint16_t port, unsigned bytes, bool write, pc::Code code) const {
    return port_rule(port, bytes, write, code, set_);
}

// Which code reached each port outside the VGA range, for the trace's
// closing lines.
void LinuxPc::note_reached(uint16_t port, pc::Code code) {
    if (port < kVgaFirst || port > kVgaLast) reached_[port] = (uint8_t)(reached_[port] | 1u << (unsigned)code);
}

// One line a port outside the VGA range that the run reached, naming whose
// code did, so that a trace shows which ports a board's BIOS needs; past
// the trace's bound the lines stop.
void LinuxPc::trace_ports_reached() {
    if (!run_.trace.on) return;
    try {
        for (uint32_t port = 0; port < reached_.size(); ++port) {
            if (!reached_[port]) continue;
            pc::TraceEntry e{pc::TraceKind::port_reached};
            e.port = (uint16_t)port;
            e.value = reached_[port];
            run_.trace.add(e);
        }
    } catch (const pc::Bound&) {}
}

uint32_t LinuxPc::in(uint16_t port, unsigned bytes, pc::Code code) {
    uint32_t v = 0;
    PortRule rule = this->rule(port, bytes, false, code);
    run_.work.add(kPortRuleUnits[(size_t)rule]);
    switch (rule) {
    case PortRule::hardware:
    case PortRule::timer0_read:
    case PortRule::system_control: v = resources_.ports->in(port, bytes); break;
    case PortRule::pci_address: v = pci_address_; break;
    case PortRule::pci_data:
        v = pci_data_in(port - kPciDataPort, bytes);
        note_reached(port, code);
        log(true, port, bytes, v, " (configuration space from sysfs)");
        return v;
    default: throw pc::Refused("in" + std::to_string(8 * bytes) + " from port " + refusal(port, bytes, code));
    }
    if (rule == PortRule::hardware) restore.read(port, bytes, v, code);
    note_reached(port, code);
    log(true, port, bytes, v, "");
    return v;
}

void LinuxPc::out(uint16_t port, uint32_t value, unsigned bytes, pc::Code code) {
    PortRule rule = this->rule(port, bytes, true, code);
    if (rule == PortRule::timer_control && !timer_control_allowed((uint8_t)value)) rule = PortRule::refused;
    run_.work.add(kPortRuleUnits[(size_t)rule]);
    if (rule == PortRule::hardware) restore.before_write(*resources_.ports, port, value, bytes, code);
    const char* note = "";
    switch (rule) {
    case PortRule::hardware:
    case PortRule::delay:
    case PortRule::timer_control: resources_.ports->out(port, value, bytes); break;
    case PortRule::system_control:
        run_.work.add(kBoardPortUnits);
        value = system_control_write((uint8_t)resources_.ports->in(port, 1), (uint8_t)value);
        resources_.ports->out(port, value, 1);
        break;
    case PortRule::pci_address:
        pci_address_ = value;
        note = " (configuration address, kept here)";
        break;
    case PortRule::pci_data: config_out(port - kPciDataPort, value, bytes, code, note); break;
    case PortRule::debug_output: note = " (the BIOS's debug output: dropped)"; break;
    default:
        throw pc::Refused("out" + std::to_string(8 * bytes) + " " + pc::hex(value, (int)(2 * bytes)) + " to port " +
                          refusal(port, bytes, code));
    }
    note_reached(port, code);
    log(false, port, bytes, value, note);
}

// ---- interrupts ---------------------------------------------------------------------

// Wait CX:DX microseconds: the host sleeps, at most kWaitCapUs, and a
// signal ends the sleep early (it is not taken up again). Either way the
// wait is done, the carry clear, as the BIOS answers it; the work is the
// wait asked (capped), so that a run's cost does not hang on when a signal
// came.
void LinuxPc::wait(pc::Regs& r) {
    uint64_t us = (uint64_t)r.cx() << 16 | r.dx();
    if (us > kWaitCapUs) us = kWaitCapUs;
    run_.work.add(us * kWaitUnitsPerUs);
    timespec t{(time_t)(us / 1000000), (long)(us % 1000000 * 1000)};
    nanosleep(&t, nullptr);
    r.set_carry(false);
}

pc::IntAnswer LinuxPc::interrupt(uint8_t vector, pc::Regs& r) {
    run_.work.add(kCallUnits);
    pc::Regs before = r;
    if (vector == 0x10 && run_.console.text_call(r)) {  // the console's
        log_call(vector, before, r, " (vcprobe's screen)");
        return pc::IntAnswer::done;
    }
    if (resources_.own_bios) {
        if (own_bios_answers(vector, r)) {
            log_call(vector, before, r, " (vcprobe's own BIOS)");
            return pc::IntAnswer::done;
        }
    } else if (vector == 0x15 && r.ah() == 0x86) {
        wait(r);
        log_call(vector, before, r, " (a host sleep)");
        return pc::IntAnswer::done;
    }
    // A mode set clears the screen unless AL bit 7 keeps video memory; the
    // board's BIOS itself moves the cursors and the active page in the BIOS
    // data area, where the console reads them.
    if (vector == 0x10 && r.ah() == 0x00 && !(r.al() & 0x80)) run_.console.screen().reset(true);
    return pc::IntAnswer::vector;
}

// Of a board the PC did not start, a vector that still points at vcprobe's
// own BIOS is answered there; one that is no service of it ends the run.
bool LinuxPc::own_bios_answers(uint8_t n, pc::Regs& r) {
    uint32_t v = vector(n);
    if (own_bios_entry(pc::linear_address((uint16_t)(v >> 16), v & 0xFFFFu)) != n) return false;
    own_bios_serves(n, r);
    return true;
}

pc::IntAnswer LinuxPc::interrupt_at_entry(uint8_t n, pc::Regs& r) {
    if (!resources_.own_bios) return interrupt(n, r);
    run_.work.add(kCallUnits);
    pc::Regs before = r;
    pc::IntAnswer answer = own_bios_serves(n, r);
    log_call(n, before, r, " (vcprobe's own BIOS, at its entry)");
    return answer;
}

// A service of vcprobe's own BIOS answered, or the run ended.
pc::IntAnswer LinuxPc::own_bios_serves(uint8_t n, pc::Regs& r) {
    OwnBiosOfRun run(*this);
    if (own_bios_call(n, r, run)) return pc::IntAnswer::done;
    throw pc::Refused("INT " + pc::hex(n, 2) + "h AX=" + pc::hex(r.ax(), 4) +
                      "h: no service of vcprobe's own BIOS, under which it started the board");
}

void LinuxPc::board_started() {
    for (uint32_t i = 0; i < pc::kVectorTableBytes; ++i) vectors_at_start_[i] = resources_.memory->read(i);
    bda_at_start_ = bda_;
    resources_.memory->keep_upper();
    run_.console.screen().reset(true);
}

// The call the board's BIOS (or whatever the vector points at) answered,
// traced at its return.
void LinuxPc::interrupt_returned(uint8_t vector, const pc::Regs& before, const pc::Regs& after) {
    run_.work.add(kCallUnits);
    log_call(vector, before, after, " (the BIOS's own)");
}

// ---- DOS ------------------------------------------------------------------------------

void LinuxPc::dos_write(uint16_t handle, const uint8_t* bytes, uint16_t len) {
    run_.work.add(kCallUnits);
    if (run_.trace.on) {
        pc::TraceEntry e{pc::TraceKind::dos_write};
        e.port = handle;
        e.value = len;
        run_.trace.add(e);
    }
    run_.console.dos_output(handle, bytes, len);
}

}  // namespace linuxpc
