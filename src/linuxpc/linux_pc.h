// This PC's own hardware as the machine under the emulated CPU: the video
// BIOS and the system BIOS run from their real ROMs over a private copy of
// low memory, the board's ports and video memory are the hardware's, PCI
// configuration cycles are served from sysfs, and the text the program
// shows is drawn on the run's own text console (pc/run.h), as on the
// simulated PC.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "linuxpc/io_map.h"
#include "linuxpc/memory_map.h"
#include "linuxpc/pci_sysfs.h"
#include "linuxpc/port_io.h"
#include "linuxpc/port_set.h"
#include "linuxpc/restore.h"
#include "pc/bios_data.h"
#include "pc/pc.h"
#include "pc/regs.h"
#include "pc/run.h"

namespace linuxpc {

// What a run on this PC is made of, opened before it.
struct RunResources {
    MemoryMap* memory = nullptr;
    PortIo* ports = nullptr;
    std::vector<PciFunction> pci;        // the functions configuration cycles reach
    std::vector<PortRange> own_ports;    // the I/O BARs of the board's VGA functions, passed to the hardware
    std::vector<PortRange> other_ports;  // what the kernel's map gives to other devices
    // A board the PC did not start: memory is vcprobe's own but for the
    // video window (MemoryMap's second form), and vcprobe's own system
    // BIOS (own_bios.h) answers the vectors that still point at it.
    bool own_bios = false;
    int dev_mem = -1;  // /dev/mem, for the block moves to the board's memory BARs
};

// The board's ports (its VGA functions' I/O BARs) and what the kernel's
// map gives to other devices.
void set_ports(RunResources& resources, const std::vector<const PciFunction*>& vga, const std::vector<IoEntry>& map);

// The run's console (pc/run.h) is vcprobe's own screen, not the board's:
// the text calls do not reach the board, and a run's screen starts blank.
class LinuxPc final : public pc::Pc {
public:
    explicit LinuxPc(const RunResources& resources);
    // The VGA functions' configuration put back (put_back_config).
    ~LinuxPc();
    LinuxPc(const LinuxPc&) = delete;
    LinuxPc& operator=(const LinuxPc&) = delete;

    uint8_t read8(uint32_t linear) override;
    void write8(uint32_t linear, uint8_t value) override;
    uint32_t in(uint16_t port, unsigned bytes, pc::Code code) override;
    void out(uint16_t port, uint32_t value, unsigned bytes, pc::Code code) override;
    pc::IntAnswer interrupt(uint8_t vector, pc::Regs& r) override;
    // Of a board vcprobe started, its own BIOS answers at its entries.
    pc::IntAnswer interrupt_at_entry(uint8_t vector, pc::Regs& r) override;
    void interrupt_returned(uint8_t vector, const pc::Regs& before, const pc::Regs& after) override;
    void dos_write(uint16_t handle, const uint8_t* bytes, uint16_t len) override;
    uint8_t* plain_page(uint32_t page) override;
    uint32_t video_bios_bytes() override { return video_bios_bytes_; }
    // Every port access (the board's take about a microsecond), call,
    // microsecond waited, memory access outside the copies, cell drawn,
    // byte kept and trace line (pc/bounds.h).
    uint64_t work() const override { return run_.work.units(); }

    // The run: its work and bounds, its faults (what the console noticed:
    // writes outside a page, write string's text past the end of the
    // program's buffer), its console and its trace, timed by the monotonic
    // clock from the machine's making.
    pc::Run& run() { return run_; }
    const pc::Run& run() const { return run_; }

    // When tracing, a closing line for each port outside the VGA range that
    // the run reached, naming whose code reached it.
    void trace_ports_reached();

    // The program's changes to the family's registers (restore.h), followed
    // through every access that reaches the board.
    RestoreTracker restore;
    // Puts back the vector table, the BIOS data area's video bytes and the
    // ROMs as they were when the machine was made, for a BIOS call of the
    // clean-up; false (the ROMs as the run left them) when the ROMs could
    // not be mapped again.
    bool restore_start_copies();
    // Writes the configuration bytes that the run changed in the VGA
    // functions back from their copies taken at the start, the last
    // changed first; the count of bytes put back. Each end of a run calls
    // it (the destructor too), and a second call has nothing to do.
    size_t put_back_config();
    // The board's start has run (a board the PC did not start): the vector
    // table, the BIOS data area and the upper memory as it left them are
    // what the clean-up gives back, and the screen starts blank again.
    void board_started();

    // The longest wait of INT 15h AH=86h: a BIOS waits for milliseconds.
    static constexpr uint64_t kWaitCapUs = 1'000'000;

private:
    uint32_t pci_data_in(unsigned offset, unsigned bytes);
    const PciFunction* addressed_function() const;
    void update_ticks();
    void rebase_ticks();
    void log(bool in, uint16_t port, unsigned bytes, uint32_t value, const char* note);
    void log_call(uint8_t vector, const pc::Regs& before, const pc::Regs& after, const char* note);
    void note_reached(uint16_t port, pc::Code code);
    PortRule rule(uint16_t port, unsigned bytes, bool write, pc::Code code) const;
    void config_out(unsigned offset, uint32_t value, unsigned bytes, pc::Code code, const char*& note);
    void guarded_config_write(const PciFunction* f, unsigned at, uint32_t value, unsigned bytes,
                              const std::string& access, const char*& note);
    const PciFunction* function_at(uint16_t bus_devfn) const;
    void wait(pc::Regs& r);
    bool own_bios_answers(uint8_t vector, pc::Regs& r);
    pc::IntAnswer own_bios_serves(uint8_t vector, pc::Regs& r);
    friend class OwnBiosOfRun;

    RunResources resources_;
    pc::BiosDataArea bda_{};  // 0040:0000, out of the private copy
    std::chrono::steady_clock::time_point started_;
    pc::Run run_;
    uint32_t pci_address_ = 0;
    PortSet set_;  // from resources_
    // The VGA functions, the only ones whose configuration is written:
    // each as found, and the writes the run made to it (offset and bytes,
    // the last made last; one entry for each offset and width).
    struct ConfigCopy {
        const PciFunction* function;
        std::vector<uint8_t> start;
        std::vector<std::pair<uint8_t, uint8_t>> written;
    };
    std::vector<ConfigCopy> vga_config_;
    uint32_t video_bios_bytes_ = 0;
    std::vector<uint8_t> reached_;  // per port outside the VGA range: bit n set when pc::Code n's code reached it
    std::chrono::steady_clock::time_point ticks_since_;
    uint32_t ticks_base_ = 0;
    std::vector<uint8_t> vectors_at_start_;  // 0000:0000-03FFh
    pc::BiosDataArea bda_at_start_{};
};

}  // namespace linuxpc
