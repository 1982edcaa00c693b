#include "hw/startup.h"

#include "hw/ports.h"
#include "hw/regs.h"
#include "platform/platform.h"

PROGRAM_STATE uint8_t chip_id;
PROGRAM_STATE uint8_t chip_rev;
PROGRAM_STATE uint32_t ref_clock_mhz;
PROGRAM_STATE uint8_t bda_mode;
PROGRAM_STATE const ChipTraits* chip_traits;

// Reading sequencer 0Bh also selects the new register bank for the run.
void take_snapshot() {
    chip_id = seq_in(SR_CHIP_ID);
    chip_rev = seq_in(SR_REVISION);
    ref_clock_mhz = (crtc_in(CR_CLOCK_CRYSTAL) & CRYSTAL_17_7315) ? ref_17_7315_mhz : ref_14_31818_mhz;
    bda_mode = mem_peek8(BDA_SEG, BDA_VIDEO_MODE);
    chip_traits = &find_chip_traits(chip_id, chip_rev);
    // An identification that names no model of the family may be no bank
    // switch at all: what 0Bh held goes back whenever the new bank is.
    if (!chip_has_model(*chip_traits)) keep_sr0b(chip_id);
}
