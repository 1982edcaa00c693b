// The simulated PC: one object that owns the bus, the clock and every device
// (the VGA controller, interval timer, PCI configuration ports, profile's
// other ports, BIOS data area and video ROM), the BIOSes over them, and the
// run on it (pc/run.h), whose console holds the text screen. Every test
// builds a fresh one from a profile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/bios_data.h"
#include "pc/pc.h"
#include "pc/regs.h"
#include "pc/run.h"
#include "sim/bus.h"
#include "sim/clock.h"
#include "sim/memory.h"
#include "sim/other_ports.h"
#include "sim/pci_config.h"
#include "sim/profile.h"
#include "sim/timer.h"
#include "sim/vga.h"

namespace sim {

// Which register pair carries a buffer's address to the BIOS.
enum class BufferPair : uint8_t { es_di, es_bp };

// The run's console (pc/run.h) is the text screen of this PC's video BIOS
// and DOS: the screen, the cursors, standard output and its redirection,
// as tests and the front end see them.
class Machine : public pc::Pc {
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
    void int10(pc::Regs& r);
    void int1a(pc::Regs& r);
    uint8_t peek(uint16_t seg, uint16_t off);  // a program's read of memory outside its block

    // ---- the same machine under the emulated CPU (pc/pc.h) ----
    uint8_t read8(uint32_t linear) override;
    void write8(uint32_t linear, uint8_t value) override;
    uint32_t in(uint16_t port, unsigned bytes, pc::Code code) override;
    void out(uint16_t port, uint32_t value, unsigned bytes, pc::Code code) override;
    pc::IntAnswer interrupt(uint8_t vector, pc::Regs& r) override;
    // DOS write: to the run's console (pc/text_console.h), traced.
    void dos_write(uint16_t handle, const uint8_t* bytes, uint16_t len) override;
    // The program's block, once loaded: plain RAM that counts no step.
    uint8_t* plain_page(uint32_t page) override;
    // Every port access, BIOS and DOS call, memory access outside the
    // program's block, cell drawn, byte kept and trace line (pc/bounds.h).
    uint64_t work() const override { return run_.work.units(); }
    // The vector table as the BIOSes see it: no step counted.
    uint32_t vector(uint8_t n) override;

    // The address space as the BIOSes and the host door reach it: no step.
    uint8_t mem_read(uint32_t linear) const { return memory_.read(linear); }
    void mem_write(uint32_t linear, uint8_t value) { memory_.write(linear, value); }
    void mem_copy_in(uint32_t linear, const uint8_t* bytes, uint16_t len) { memory_.copy_in(linear, bytes, len); }
    void mem_copy_out(uint32_t linear, uint8_t* bytes, uint16_t len) const { memory_.copy_out(linear, bytes, len); }

    // ---- what tests and the front end look at ----
    const Profile& profile() const { return profile_; }

    // The one clock; every port access and BIOS call advances it; the
    // trace's lines are timed by it.
    Clock clock;

    // The run: its work and bounds, faults, console and trace. Its
    // console's program_buffers are also those that a BIOS function may
    // fill, so that an answer longer than its buffer is a fault.
    pc::Run& run() { return run_; }
    const pc::Run& run() const { return run_; }

    // Access discipline, checked after a run: empty when every rule held.
    std::vector<std::string> discipline_violations() const;

    // Controller state, for tests.
    bool new_bank() const { return vga_.new_bank(); }
    bool clock_ports_open() const { return vga_.clock_ports_open(); }
    bool display_on() const { return vga_.display_on(); }
    uint8_t seq_reg(uint8_t index) const { return vga_.seq_reg(index); }
    uint8_t graphics_reg(uint8_t index) const { return vga_.graphics_reg(index); }
    uint8_t crtc_reg(uint8_t index) const { return vga_.crtc_reg(index); }
    uint64_t frame_period_ns() const { return vga_.frame_period_ns(); }

private:
    void port_access(uint16_t port);
    void old_bank_rule(const std::string& what);
    void log_port(pc::TraceKind kind, uint16_t port, int width, uint32_t value);
    void log_bios(uint8_t vector, const pc::Regs& before, const pc::Regs& after);
    double mode_frame_us(uint8_t mode) const;

    // A program buffer handed to a BIOS function; misplaced: it came in the
    // other register pair, so the function does not reach it.
    struct Buffer {
        uint32_t linear;  // where the pair points
        uint32_t len;     // bytes the program's buffer has from there
        bool misplaced;
    };
    Buffer buffer_at(const pc::Regs& r, BufferPair pair) const;
    void buffer_write(const Buffer& b, uint32_t i, uint8_t value);
    struct BiosFunction;
    static const BiosFunction int10_functions[];
    static const BiosFunction int1a_functions[];
    template <size_t N>
    void bios_call(const char* name, const BiosFunction (&table)[N], pc::Regs& r);

    // video BIOS and PCI BIOS, one handler a function number
    void int10_00(pc::Regs& r, Buffer);
    void int10_text(pc::Regs& r, Buffer buffer);
    void int10_05(pc::Regs& r, Buffer);
    void int10_0f(pc::Regs& r, Buffer);
    void int10_12_bl10(pc::Regs& r, Buffer);
    void int10_1200_bl12(pc::Regs& r, Buffer);
    void int10_1200_bl14(pc::Regs& r, Buffer);
    void int10_1201_bl14(pc::Regs& r, Buffer buffer);
    void int10_1202_bl14(pc::Regs& r, Buffer);
    void int10_1203_bl14(pc::Regs& r, Buffer);
    void int10_1206_bl14(pc::Regs& r, Buffer);
    void int10_4f15(pc::Regs& r, Buffer buffer);
    void int1a_b101(pc::Regs& r, Buffer);
    void int1a_b102(pc::Regs& r, Buffer);
    void int1a_b108(pc::Regs& r, Buffer);
    const ModeAnswer* oem_mode(pc::Regs& r) const;
    void set_mode(uint8_t mode, bool blank);
    void set_cursor_shape(uint8_t mode);
    uint8_t pci_bios_config_byte(uint8_t bus, uint8_t devfn, uint8_t reg) const;
    void pci_bios_enumerate();
    uint8_t pci_last_bus() const;

    // In the order they are built: the run over the BIOS data area before
    // the devices, which tell it their faults; the devices claim their
    // ports on the bus as they are made, the other ports first, beneath the
    // rest.
    Profile profile_;
    pc::BiosDataArea bda_{};
    pc::Run run_;
    Bus bus_;
    OtherPorts other_ports_;
    Vga vga_;
    Timer2 timer_;
    PciConfig pci_;
    Memory memory_;
    // PCI BIOS: the functions it found on buses 0 to its last bus, in order
    bool pci_enumerated_ = false;
    std::vector<uint16_t> pci_slots_;  // bus << 8 | device/function
};

}  // namespace sim
