// vcprobe's own small system BIOS, under which a board that the PC did not
// start (a second board, a UEFI PC's) is started from its ROM and then
// driven: the PC's own system BIOS is never called for it (a UEFI PC has
// none, and the firmware must not be a lever the board's code or the
// program pulls). It lays out low memory as a BIOS leaves it after its
// start (the vector table, the BIOS data area) and answers, in the host:
// - INT 1Ah AH=00h/01h, the tick count;
// - INT 1Ah AX=B101h-B10Dh, the PCI BIOS: installation check, find device,
//   find class, configuration reads and writes, through the run's view of
//   PCI (the board the only display function) and its configuration rules;
// - INT 15h AH=87h, a block move, only between conventional memory and the
//   board's own memory BARs (a video BIOS reaches its framebuffer so);
//   every other INT 15h function answers CF=1, AH=86h, as a BIOS that has
//   none does.
// Any other vector that still points at this BIOS is no service of it:
// the run ends, naming it.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/regs.h"

namespace linuxpc {

constexpr uint16_t kOwnBiosSegment = 0xF000;
// The entries the vector table points at, one a vector, in the last
// kilobyte of the BIOS segment: a vector that still points at its entry is
// answered here; one that the board's code changed runs its handler.
constexpr uint16_t kOwnBiosEntries = 0xFC00;

// What the BIOS reaches of the run it serves.
class OwnBiosRun {
public:
    // The run's PCI functions, bus << 8 | devfn, in bus order.
    virtual std::vector<uint16_t> functions() = 0;
    // A configuration access of bytes (1, 2, 4) at offset of a function of
    // the view, under the run's rules (a write that changes what a
    // function decodes ends the run: the call throws).
    virtual uint32_t config_read(uint16_t function, unsigned offset, unsigned bytes) = 0;
    virtual void config_write(uint16_t function, unsigned offset, unsigned bytes, uint32_t value) = 0;
    // A byte of the run's megabyte, and of the physical address space above
    // it where the board's memory BARs are (board_memory tells which
    // ranges those are).
    virtual uint8_t read8(uint32_t linear) = 0;
    virtual void write8(uint32_t linear, uint8_t value) = 0;
    virtual bool board_memory(uint64_t physical, uint64_t bytes) = 0;
    virtual uint8_t physical_read8(uint64_t physical) = 0;
    virtual void physical_write8(uint64_t physical, uint8_t value) = 0;
    // The BIOS tick count since midnight (0040:006Ch), and its midnight flag.
    virtual uint32_t ticks() = 0;
    virtual void set_ticks(uint32_t ticks) = 0;

protected:
    ~OwnBiosRun() = default;
};

// The vector table and the BIOS data area as this BIOS leaves them after
// its start, and its entries, written into the run's megabyte through run.
void lay_out_own_bios(OwnBiosRun& run);

// The vector whose entry is at linear, or -1.
int own_bios_entry(uint32_t linear);

// INT vector answered: true, r the result; false: no service of this BIOS.
bool own_bios_call(uint8_t vector, pc::Regs& r, OwnBiosRun& run);

}  // namespace linuxpc
