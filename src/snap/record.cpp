// What VCSNAP records, part by part, through the same register primitives
// and in the same access discipline as VCPROBE: the clock ports and the
// LUTDAC only between clock_ports_on/off, sequencer 16h-19h only between
// clock_regs_unlock/relock, graphics 30h put back after each CRTC view.
#include "hw/ports.h"
#include "hw/regs.h"
#include "hw/traits.h"
#include "hw/vbios.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "snap/json.h"
#include "snap/snap.h"

namespace {

PROGRAM_STATE uint8_t chip_id, chip_rev;
PROGRAM_STATE const ChipTraits* traits;
PROGRAM_STATE uint8_t regs[256];

// ---- writing --------------------------------------------------------------

// A register map of the profile; a read of FFh is written as null, an index
// the controller lacks, which reads FFh and ignores writes.
void write_map(const char* name, const uint8_t* values, uint16_t first, uint16_t last, uint16_t skip_from = 1,
               uint16_t skip_to = 0) {
    json_key(name);
    json_open('{');
    for (uint16_t i = first; i <= last; ++i) {
        if (i >= skip_from && i <= skip_to) continue;
        if ((i - first) % 16 == 0) json_newline();
        json_key_hex(i, 2);
        json_reg(values[i] == 0xFF ? -1 : values[i]);
    }
    json_close('}');
    json_newline();
}

void write_byte_field(const char* name, uint8_t value) {
    json_key(name);
    json_byte(value);
    json_newline();
}

// ---- registers ------------------------------------------------------------

uint8_t read_indexed(uint16_t index_port, uint8_t index) {
    port_out(index_port, index);
    return port_in(static_cast<uint16_t>(index_port + 1));
}

// A sequencer register written, then read back.
uint8_t read_after_write(uint8_t index, uint8_t value) {
    port_out(SEQ_INDEX, index);
    port_out(SEQ_DATA, value);
    return port_in(SEQ_DATA);
}

uint16_t status1_port() { return static_cast<uint16_t>(crtc_base() + 6); }

// Graphics 30h bit 6 set or clear while the CRTC is read; put back after.
void read_crtc(bool shadow) {
    uint8_t saved = read_indexed(GR_INDEX, GR_SHADOW_SELECT);
    port_out(GR_DATA, shadow ? (saved | SHADOW_CRTC) : static_cast<uint8_t>(saved & ~SHADOW_CRTC));
    uint16_t base = crtc_base();
    for (uint16_t i = 0; i < 256; ++i) regs[i] = read_indexed(base, static_cast<uint8_t>(i));
    port_out(GR_INDEX, GR_SHADOW_SELECT);
    port_out(GR_DATA, saved);
}

// The hidden LUTDAC registers the register dump shows, as ranges.
struct IndexRange {
    uint8_t first, last;
};
const IndexRange lutdac_ranges[] = {{0x00, 0x00}, {0x04, 0x04}, {0x30, 0x38}, {0x50, 0x57}, {0x60, 0x66}};

// The plain ports of the dump's port row, in the order it reads them: 3C7h
// and 3C9h change the DAC's state as they are read.
const uint16_t plain_ports[] = {INPUT_STATUS0, VIDEO_ENABLE, CGA_MODE_CONTROL, CGA_COLOUR_SELECT, CGA_LIGHTPEN,
                                VGA_SETUP,     DAC_MASK,     DAC_READ_INDEX,   DAC_WRITE_INDEX,   DAC_DATA};

bool seq_clocks() {
    return traits->memory_clock == CLOCK_SEQUENCER || traits->pixel_clock == CLOCK_SEQUENCER ||
           (traits->flags & TRAIT_SEQ_PLL_DUMP);
}

}  // namespace

// Reading sequencer 0Bh selects the new bank, as VCPROBE's start does.
void record_identification() {
    chip_id = seq_in(SR_CHIP_ID);
    chip_rev = seq_in(SR_REVISION);
    traits = &find_chip_traits(chip_id, chip_rev);
    // As VCPROBE does: outside the family 0Bh may be a plain register, whose
    // value goes back whenever the new bank is selected.
    if (!chip_has_model(*traits)) keep_sr0b(chip_id);
    json_key("description");
    char text[] = "captured by VCSNAP: controller ..h revision ..h";
    const char digits[] = "0123456789ABCDEF";
    text[31] = digits[chip_id >> 4];
    text[32] = digits[chip_id & 15];
    text[44] = digits[chip_rev >> 4];
    text[45] = digits[chip_rev & 15];
    json_text(text);
    json_newline();
    write_byte_field("chip_id", chip_id);
    write_byte_field("chip_rev", chip_rev);
    write_byte_field("misc", port_in(MISC_READ));
    write_byte_field("bda_mode", mem_peek8(BDA_SEG, BDA_VIDEO_MODE));
}

void record_registers() {
    // Sequencer, new bank; 16h-19h are read below, behind their lock.
    select_new_regs();
    for (uint16_t i = 0; i < 256; ++i)
        if (i < SR_MCLK_LOW || i > SR_VCLK_HIGH) regs[i] = seq_in(static_cast<uint8_t>(i));
    uint8_t gate = regs[SR_GATE];

    // Through the gate: sequencer 0Fh with its ceiling bit, the clock ports
    // and the LUTDAC.
    uint8_t clock[4];
    uint8_t lutdac[256];
    memset(lutdac, 0xFF, sizeof lutdac);
    clock_ports_on();
    regs[SR_REFRESH_CONTROL] = seq_in(SR_REFRESH_CONTROL);
    for (uint8_t k = 0; k < 4; ++k) clock[k] = port_in(static_cast<uint16_t>(MCLK_LOW + k));
    for (const IndexRange& range : lutdac_ranges)
        for (uint16_t i = range.first; i <= range.last; ++i) {
            port_out(LUTDAC_INDEX, static_cast<uint8_t>(i));
            lutdac[i] = port_in(LUTDAC_DATA);
        }
    clock_ports_off();
    regs[SR_GATE] = gate;
    write_map("seq", regs, 0x00, 0xFF, SR_MCLK_LOW, SR_VCLK_HIGH);

    json_key("lutdac");
    json_open('{');
    for (const IndexRange& range : lutdac_ranges)
        for (uint16_t i = range.first; i <= range.last; ++i) {
            json_key_hex(i, 2);
            json_reg(lutdac[i] == 0xFF ? -1 : lutdac[i]);
        }
    json_close('}');
    json_newline();
    json_key("clock_ports");
    json_open('[');
    for (uint8_t k = 0; k < 4; ++k) json_reg(clock[k] == 0xFF ? -1 : clock[k]);
    json_close(']');
    json_newline();

    // The clock synthesizer in the sequencer, on the controllers that have it.
    if (seq_clocks()) {
        uint8_t pll[4];
        clock_regs_unlock();
        for (uint8_t k = 0; k < 4; ++k) pll[k] = seq_in(static_cast<uint8_t>(SR_MCLK_LOW + k));
        clock_regs_relock();
        json_key("sequencer_pll");
        json_open('{');
        for (uint8_t k = 0; k < 4; ++k) {
            json_key_hex(static_cast<uint16_t>(SR_MCLK_LOW + k), 2);
            json_reg(pll[k] == 0xFF ? -1 : pll[k]);
        }
        json_close('}');
        json_newline();
    }

    // Old bank: sequencer 0Dh-0Fh and graphics 0Eh.
    select_old_regs();
    uint8_t old_seq[3];
    for (uint8_t k = 0; k < 3; ++k) old_seq[k] = seq_in(static_cast<uint8_t>(SR_CLOCK_CONTROL + k));
    uint8_t old_gr = read_indexed(GR_INDEX, GR_BANKED);
    // Outside the family, which kind of 0Bh: written with bit 0 of the value
    // found inverted, a plain register reads back what was written, a bank
    // switch its identification. The new-bank select puts the value back.
    bool plain = false;
    if (!chip_has_model(*traits)) {
        uint8_t probe = static_cast<uint8_t>(chip_id ^ 0x01);
        plain = read_after_write(SR_CHIP_ID, probe) == probe;
    }
    select_new_regs();
    json_key("seq_old");
    json_open('{');
    for (uint8_t k = 0; k < 3; ++k) {
        json_key_hex(static_cast<uint16_t>(SR_CLOCK_CONTROL + k), 2);
        json_reg(old_seq[k] == 0xFF ? -1 : old_seq[k]);
    }
    json_close('}');
    json_newline();
    json_key("graphics_old");
    json_open('{');
    json_key_hex(GR_BANKED, 2);
    json_reg(old_gr == 0xFF ? -1 : old_gr);
    json_close('}');
    json_newline();
    json_key("seq_0b_plain");
    json_bool(plain);
    json_newline();

    for (uint16_t i = 0; i < 256; ++i) regs[i] = read_indexed(GR_INDEX, static_cast<uint8_t>(i));
    write_map("graphics", regs, 0x00, 0xFF);
    read_crtc(false);
    write_map("crtc", regs, 0x00, 0xFF);
    read_crtc(true);
    write_map("crtc_shadow", regs, 0x00, 0xFF);

    // Attribute controller: the flip-flop to "index" before each index; the
    // display is blank while bit 5 of the index is clear, on again at the end.
    for (uint8_t i = 0; i <= 0x14; ++i) {
        port_in(status1_port());
        port_out(ATTR_INDEX, i);
        regs[i] = port_in(ATTR_DATA_READ);
    }
    port_in(status1_port());
    port_out(ATTR_INDEX, ATTR_DISPLAY_ON);
    write_map("attribute", regs, 0x00, 0x14);

    json_key("ports");
    json_open('{');
    for (uint16_t port : plain_ports) {
        json_key_hex(port, port > 0xFFF ? 4 : 3);
        json_byte(port_in(port));
    }
    json_close('}');
    json_newline();
}
