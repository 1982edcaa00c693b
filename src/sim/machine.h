// The simulated PC: one object that owns the bus, the clock and every device
// (the VGA controller, interval timer, PCI configuration ports, profile's
// other ports, text screen, BIOS data area and video ROM) and the BIOSes
// over them. Every test builds a fresh one from a profile.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "platform/bios_regs.h"
#include "sim/bios_data.h"
#include "sim/bounds.h"
#include "sim/bus.h"
#include "sim/clock.h"
#include "sim/faults.h"
#include "sim/memory.h"
#include "sim/other_ports.h"
#include "sim/pci_config.h"
#include "sim/profile.h"
#include "sim/text_screen.h"
#include "sim/timer.h"
#include "sim/trace.h"
#include "sim/vga.h"

namespace sim {

// A buffer of the program's, as a BIOS function may fill it: its linear
// address in the program's block and its size.
struct ProgramBuffer {
    uint32_t linear;
    uint16_t len;
};

class Machine : public cpu::Machine {
public:
    explicit Machine(const Profile& profile);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- the bus, as the platform layer reaches it ----
    uint8_t in8(uint16_t port);
    uint16_t in16(uint16_t port);
    uint32_t in32(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    void out16(uint16_t port, uint16_t value);
    void out32(uint16_t port, uint32_t value);
    // The BIOSes take and give buffers in the address space, where the
    // register pair of the function points.
    void int10(Regs& r);
    void int1a(Regs& r);
    uint8_t peek(uint16_t seg, uint16_t off);         // a program's read of memory outside its block
    void show_command_line(const std::string& line);  // as typed at the prompt, then CR LF

    // ---- the same machine under the emulated CPU (cpu/machine.h) ----
    uint8_t read8(uint32_t linear) override;
    void write8(uint32_t linear, uint8_t value) override;
    uint32_t in(uint16_t port, unsigned bytes, cpu::Code code) override;
    void out(uint16_t port, uint32_t value, unsigned bytes, cpu::Code code) override;
    cpu::IntAnswer interrupt(uint8_t vector, cpu::IntRegs& r) override;
    // DOS write: handle 1 to the redirection file or the console, handle 2
    // to the console; the bytes as the program gives them (CR LF ends a line).
    void dos_write(uint16_t handle, const uint8_t* bytes, uint16_t len) override;
    // The program's block, once loaded: plain RAM that counts no step.
    uint8_t* plain_page(uint32_t page) override;
    // Every port access, BIOS and DOS call, memory access outside the
    // program's block, cell drawn, byte kept and trace line (bounds.h).
    uint64_t work() const override { return work_.units(); }
    // The vector table as the BIOSes see it: no step counted.
    uint32_t vector(uint8_t n) override;

    // The address space as the BIOSes and the host door reach it: no step.
    uint8_t mem_read(uint32_t linear) const { return memory_.read(linear); }
    void mem_write(uint32_t linear, uint8_t value) { memory_.write(linear, value); }
    void mem_copy_in(uint32_t linear, const uint8_t* bytes, uint16_t len) { memory_.copy_in(linear, bytes, len); }
    void mem_copy_out(uint32_t linear, uint8_t* bytes, uint16_t len) const { memory_.copy_out(linear, bytes, len); }

    // The program's buffers that a BIOS function may fill, so that an answer
    // longer than its buffer is a fault; empty: the sizes are not known.
    std::vector<ProgramBuffer> program_buffers;

    // ---- what tests and the front end look at ----
    const Profile& profile() const { return profile_; }
    const std::array<Row, kRows>& page(int p = 0) const { return screen_.page(p); }
    int active_page() const { return screen_.active_page(); }
    const std::vector<Row>& scrolled() const { return screen_.scrolled(); }  // rows that scrolled off page 0
    int cursor_row(int p = 0) const { return screen_.cursor_row(p); }
    int cursor_col(int p = 0) const { return screen_.cursor_col(p); }
    uint8_t video_mode() const { return bda_[kBdaVideoMode]; }

    // What the run may make the machine keep; past a bound it ends the run
    // (cpu::Bound). Tests and the fuzzer may lower them.
    Bounds bounds;

    // Standard output redirected to a file: bytes as DOS writes them (CR
    // LF), to redirect_sink as they come when there is one, else kept in
    // redirected; either way at most bounds.redirected_bytes.
    bool redirect_stdout = false;
    std::ostream* redirect_sink = nullptr;
    std::string redirected;

    // Trace of every port access and BIOS call, when enabled: each entry's
    // text line to trace_sink as it comes when there is one (at most
    // bounds.trace_bytes of text), else the entries kept in trace (at most
    // bounds.trace_bytes of them), and their text form, one line an entry.
    bool tracing = false;
    std::ostream* trace_sink = nullptr;
    std::vector<TraceEntry> trace;
    std::vector<std::string> trace_text() const;

    // The one clock; every port access and BIOS call advances it.
    Clock clock;

    // Access discipline, checked after a run: empty when every rule held.
    std::vector<std::string> discipline_violations() const;

    // Controller state, for tests.
    bool new_bank() const { return vga_.new_bank(); }
    bool clock_ports_open() const { return vga_.clock_ports_open(); }
    bool gate_present() const { return vga_.gate_present(); }
    bool display_on() const { return vga_.display_on(); }
    uint8_t seq_reg(uint8_t index) const { return vga_.seq_reg(index); }
    uint8_t graphics_reg(uint8_t index) const { return vga_.graphics_reg(index); }
    uint8_t crtc_reg(uint8_t index) const { return vga_.crtc_reg(index); }
    uint64_t frame_period_ns() const { return vga_.frame_period_ns(); }

    // Test hooks: set the active display page and the cursor as DOS left them.
    void set_active_page(int p) { screen_.set_active_page(p); }
    void set_cursor(int p, int row, int col) { screen_.set_cursor(p, row, col); }

private:
    void port_access(uint16_t port);
    void old_bank_rule(const std::string& what);
    void log_port(TraceKind kind, uint16_t port, int width, uint32_t value);
    void log_bios(TraceKind kind, const Regs& before, const Regs& after);
    void keep_trace(const TraceEntry& e);
    double mode_frame_us(uint8_t mode) const;

    // A program buffer handed to a BIOS function; misplaced: it came in the
    // other register pair, so the function does not reach it.
    struct Buffer {
        uint32_t linear;  // where the pair points
        uint32_t len;     // bytes the program's buffer has from there
        bool misplaced;
    };
    Buffer buffer_at(const Regs& r, BufferReg reg) const;
    void buffer_write(const Buffer& b, uint32_t i, uint8_t value);
    struct BiosFunction;
    static const BiosFunction int10_functions[];
    static const BiosFunction int1a_functions[];
    template <size_t N>
    void bios_call(const char* name, const BiosFunction (&table)[N], Regs& r);

    // video BIOS and PCI BIOS, one handler a function number
    void int10_00(Regs& r, Buffer);
    void int10_02(Regs& r, Buffer);
    void int10_03(Regs& r, Buffer);
    void int10_05(Regs& r, Buffer);
    void int10_09(Regs& r, Buffer);
    void int10_0e(Regs& r, Buffer);
    void int10_0f(Regs& r, Buffer);
    void int10_12_bl10(Regs& r, Buffer);
    void int10_1200_bl12(Regs& r, Buffer);
    void int10_1200_bl14(Regs& r, Buffer);
    void int10_1201_bl14(Regs& r, Buffer buffer);
    void int10_1202_bl14(Regs& r, Buffer);
    void int10_1203_bl14(Regs& r, Buffer);
    void int10_1206_bl14(Regs& r, Buffer);
    void int10_13(Regs& r, Buffer buffer);
    void int10_4f15(Regs& r, Buffer buffer);
    void int1a_b101(Regs& r, Buffer);
    void int1a_b102(Regs& r, Buffer);
    void int1a_b108(Regs& r, Buffer);
    const ModeAnswer* oem_mode(Regs& r) const;
    void set_mode(uint8_t mode);
    uint8_t pci_bios_config_byte(uint8_t bus, uint8_t devfn, uint8_t reg) const;
    void pci_bios_enumerate();
    uint8_t pci_last_bus() const;

    // In the order they are built: the devices claim their ports on the bus
    // as they are made, the other ports first, beneath the rest.
    Work work_;
    uint64_t redirect_written_ = 0;  // bytes that went to redirect_sink
    uint64_t trace_written_ = 0;     // bytes that went to trace_sink
    Profile profile_;
    Faults faults_{work_};
    Bus bus_;
    OtherPorts other_ports_;
    Vga vga_;
    Timer2 timer_;
    PciConfig pci_;
    BiosDataArea bda_{};
    TextScreen screen_;
    Memory memory_;
    // PCI BIOS: the functions it found on buses 0 to its last bus, in order
    bool pci_enumerated_ = false;
    std::vector<uint16_t> pci_slots_;  // bus << 8 | device/function
};

}  // namespace sim
