// The simulated PC: one object that owns the bus, the clock and every device
// (the graphics controller, video BIOS, BIOS data area, text screen, interval
// timer, PCI BIOS and configuration ports, video ROM). Every test builds a
// fresh one from a profile.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bios_regs.h"
#include "sim/profile.h"

namespace sim {

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
};
using Row = std::array<Cell, 80>;

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kPages = 8;
constexpr uint32_t kTextPageBytes = 0x1000;  // an 80x25 page and its gap, as the BIOS lays them out

// Thrown when a run exceeds its bound of simulated steps: the program hangs.
struct Hang : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Machine {
public:
    explicit Machine(const Profile& profile);

    // ---- the bus, as the platform layer reaches it ----
    uint8_t in8(uint16_t port);
    uint16_t in16(uint16_t port);
    uint32_t in32(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    void out16(uint16_t port, uint16_t value);
    void out32(uint16_t port, uint32_t value);
    void int10(Regs& r, void* buffer = nullptr, uint16_t len = 0, BufferReg reg = BUF_ES_DI);
    void int1a(Regs& r);
    uint8_t peek(uint16_t seg, uint16_t off);
    void con_write(const char* text, uint16_t len);   // DOS standard output
    void show_command_line(const std::string& line);  // as typed at the prompt, then CR LF

    // ---- what tests and the front end look at ----
    const Profile& profile() const { return profile_; }
    const std::array<Row, kRows>& page(int p = 0) const { return pages_[p & 7]; }
    int active_page() const { return active_page_; }
    const std::vector<Row>& scrolled() const { return scrolled_; }  // rows that scrolled off page 0
    int cursor_row(int p = 0) const;
    int cursor_col(int p = 0) const;
    uint8_t bda_mode() const { return bda_[0x49]; }

    // Standard output redirected to a file: bytes as DOS writes them (CR LF).
    bool redirect_stdout = false;
    std::string redirected;

    // Trace of every port access and BIOS call, one a line, when enabled.
    bool tracing = false;
    std::vector<std::string> trace;

    // Simulated time in nanoseconds; every port access and BIOS call advances it.
    uint64_t now_ns = 0;
    uint64_t steps = 0;
    uint64_t step_limit = 50'000'000;     // a run beyond this many accesses hangs
    uint64_t time_limit_ns = UINT64_MAX;  // and one beyond this much simulated time

    // Access discipline, checked after a run: empty when every rule held.
    std::vector<std::string> discipline_violations() const;

    // Controller state, for tests.
    bool new_bank() const { return new_bank_; }
    bool clock_ports_open() const;
    bool gate_present() const;
    bool display_on() const { return (attr_index_ & 0x20) != 0; }
    uint8_t seq_reg(uint8_t index) const { return seq_[index]; }
    uint8_t graphics_reg(uint8_t index) const { return gr_[index]; }
    uint64_t frame_period_ns() const { return frame_period_ns_; }

    // Test hooks: set the active display page and the cursor as DOS left them.
    void set_active_page(int p);
    void set_cursor(int p, int row, int col);

private:
    void tick(uint64_t ns);
    void log(const std::string& line);
    void violation(const std::string& what);

    // devices
    uint8_t vga_in(uint16_t port);
    void vga_out(uint16_t port, uint8_t value);
    uint8_t seq_read(uint8_t index);
    void seq_write(uint8_t index, uint8_t value);
    uint8_t gr_read(uint8_t index);
    void gr_write(uint8_t index, uint8_t value);
    uint8_t crtc_read(uint8_t index);
    void crtc_write(uint8_t index, uint8_t value);
    uint8_t input_status1();
    bool retrace_active() const;
    void set_frame(double frame_us);
    double mode_frame_us(uint8_t mode) const;
    uint8_t timer_in(uint16_t port);
    void timer_out(uint16_t port, uint8_t value);
    uint16_t timer_count() const;
    bool timer_output() const;
    uint32_t pci_config_read(uint32_t address) const;
    uint32_t pci_port_dword(uint16_t port);
    const PciFunction* pci_find(uint8_t bus, uint8_t devfn) const;
    uint8_t pci_bios_config_byte(uint8_t bus, uint8_t devfn, uint8_t reg) const;
    void pci_bios_enumerate();
    uint8_t pci_last_bus() const;

    // A program buffer handed to a BIOS function; misplaced: it came in the
    // other register pair, so the function does not reach it.
    struct Buffer {
        uint8_t* data;
        uint16_t len;
        bool misplaced;
    };
    struct BiosFunction;
    static const BiosFunction int10_functions[];
    static const BiosFunction int1a_functions[];
    template <size_t N>
    void bios_call(const char* name, const BiosFunction (&table)[N], Regs& r, Buffer buffer, BufferReg reg);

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
    void teletype(int p, uint8_t ch, uint8_t attr, bool use_attr);
    void scroll_up(int p);

    Profile profile_;
    // sequencer, graphics, CRTC, attribute controller
    std::array<uint8_t, 256> seq_{}, seq_old_{}, gr_{}, gr_old_{}, crtc_{}, crtc_shadow_{};
    std::array<bool, 256> seq_present_{}, seq_old_present_{}, gr_present_{}, gr_old_present_{}, crtc_present_{},
        crtc_shadow_present_{};
    std::array<int16_t, 256> attr_{}, lutdac_{}, pll_{};
    std::array<int16_t, 4> clock_ports_{};
    // The profile's plain ports as one flat table (-1: nothing answers), so
    // that a poll of an undecoded port costs one look-up.
    std::vector<int16_t> plain_ports_;
    uint8_t seq_index_ = 0, gr_index_ = 0, crtc_index_ = 0, attr_index_ = 0x20, lut_index_ = 0;
    bool attr_flipflop_data_ = false;
    bool new_bank_ = true;
    uint8_t misc_ = 0;
    uint64_t frame_period_ns_ = 0;  // 0: no frames, the retrace bit stays clear
    double retrace_from_ns_ = 0;    // phase in the frame where the retrace starts
    uint8_t port61_ = 0x20;
    // interval timer channel 2
    uint16_t pit_reload_ = 0, pit_latch_ = 0;
    bool pit_latched_ = false, pit_read_high_ = false, pit_write_high_ = false, pit_loaded_ = false;
    uint64_t pit_run_start_ticks_ = 0;  // timer ticks at the last gate change
    uint16_t pit_count_at_start_ = 0;
    bool pit_gate_ = false;
    uint64_t pit_counted_ticks_ = 0;  // ticks counted since the load, up to the last gate change
    // PCI configuration mechanism #1
    uint32_t pci_address_ = 0;
    // PCI BIOS: the functions it found on buses 0 to its last bus, in order
    bool pci_enumerated_ = false;
    std::vector<uint16_t> pci_slots_;  // bus << 8 | device/function
    // memory
    std::array<uint8_t, 256> bda_{};
    // screen
    std::array<std::array<Row, kRows>, kPages> pages_{};
    std::vector<Row> scrolled_;
    int active_page_ = 0;
    // values as the run started, for the discipline checks
    uint8_t sr11_at_start_ = 0, gr30_at_start_ = 0;
    bool gate_open_at_start_ = false;
    std::vector<std::string> violations_;
};

}  // namespace sim
