// The -f register dump: the controller's register banks as tables of
// two-digit hexadecimal values, all on standard output so that the shell can
// redirect it to a file. It only reads registers; its writes select indexes,
// register banks and register views.
#include "dump/dump.h"

#include "hw/ports.h"
#include "hw/regs.h"
#include "hw/startup.h"
#include "platform/format.h"
#include "platform/platform.h"

// The CRTC index port of the section being dumped: 3D4h with colour
// addressing (3CCh bit 0 set), else 3B4h; input status 1 is 6 above it.
PROGRAM_STATE static uint16_t dump_crtc_port;

// A DumpIndexList: a count, then that many register indexes in column order.
// In the banked sequencer list 1Dh/1Eh stand for 0Dh/0Eh read in the new
// bank; in the graphics 1 list 1Eh stands for graphics 0Eh in the new bank.
static const uint8_t shadow_crtc_list[] = {9, 0x00, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x16};
static const uint8_t banked_seq_list[] = {26,   0x00, 0x01, 0x02, 0x03, 0x04, 0x08, 0x09, 0x0B,
                                          0x0C, 0x0D, 0x1D, 0x0E, 0x1E, 0x0F, 0x10, 0x11, 0x12,
                                          0x13, 0x14, 0x15, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85};
static const uint8_t lutdac_list[] = {26,   0x00, 0x04, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,
                                      0x36, 0x37, 0x38, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55,
                                      0x56, 0x57, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66};
static const uint8_t graphics1_list[] = {26,   0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                         0x08, 0x0E, 0x1E, 0x0F, 0x20, 0x21, 0x22, 0x23, 0x24,
                                         0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2F};
static const uint8_t graphics2_list[] = {26,   0x30, 0x31, 0x32, 0x33, 0x34, 0x40, 0x41, 0x42,
                                         0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x50, 0x51, 0x52,
                                         0x53, 0x54, 0x55, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F};
static const uint8_t graphics3_list[] = {21,   0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
                                         0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75};

// The port row: 0 stands for the input status port, which follows 3CCh bit 0;
// 3D8h, 3D9h and 3DBh are read at their colour addresses whatever that bit says.
static const uint16_t row_ports[] = {
    INPUT_STATUS0, MISC_READ, VIDEO_ENABLE, CGA_MODE_CONTROL, CGA_COLOUR_SELECT, 0,
    CGA_LIGHTPEN,  VGA_SETUP, DAC_MASK,     DAC_READ_INDEX,   DAC_WRITE_INDEX,   DAC_DATA};
static const uint16_t clock_port_list[] = {MCLK_LOW, MCLK_HIGH, VCLK_LOW, VCLK_HIGH};

static const char graphics_rule_wide[] =
    "\n/------------------------------ 3CF(Graphics) ------------------------------\\\n";
static const char seq_rule[] = "/----------------------------------- 3C5 -----------------------------------\\\n";
static const char grid_columns[] = "   00.01.02.03.04.05.06.07.08.09.0A.0B.0C.0D.0E.0F\n";

// One value as two hex digits, with a blank before all but a line's first.
static void put_value(uint8_t value, bool first) { print(first ? "%2.2X" : " %2.2X", value); }

// Writes an index to an index port and reads the data port right above it.
static uint8_t read_indexed(uint16_t index_port, uint8_t index) {
    port_out(index_port, index);
    return port_in((uint16_t)(index_port + 1));
}

// Sequencer 0Bh: a write of 00h selects the old bank (a read, through
// select_new_regs, the new one).
static void dump_old_bank() {
    port_out(SEQ_INDEX, SR_CHIP_ID);
    port_out(SEQ_DATA, 0x00);
}

// Bit 0 of the miscellaneous output register picks the colour or the
// monochrome CRTC and input status ports.
static void set_crtc_port(uint8_t misc) { dump_crtc_port = (misc & MISC_COLOUR) ? CRTC_INDEX_COLOUR : CRTC_INDEX_MONO; }

// Reading input status 1 puts the attribute flip-flop on "index".
static void reset_attr_flipflop() { port_in((uint16_t)(dump_crtc_port + 6)); }

// Readers of one list entry each: they read the register and return it.
static uint8_t crtc_entry(uint8_t index) { return read_indexed(dump_crtc_port, index); }

// The index goes to 3C0h with bit 5 clear, so the display is blank meanwhile.
static uint8_t attr_entry(uint8_t index) {
    reset_attr_flipflop();
    port_out(ATTR_INDEX, index);
    return port_in(ATTR_DATA_READ);
}

// The markers 1Dh/1Eh read 0Dh/0Eh in the new bank, every other entry is
// read in the old bank.
static uint8_t banked_seq_entry(uint8_t entry) {
    if (entry == 0x1D || entry == 0x1E) {
        select_new_regs();
        entry = (uint8_t)(entry - 0x10);
    } else {
        dump_old_bank();
    }
    return read_indexed(SEQ_INDEX, entry);
}

// A sequencer register in whichever bank is selected.
static uint8_t seq_entry(uint8_t index) { return read_indexed(SEQ_INDEX, index); }

// A hidden LUTDAC register; the gate must be open.
static uint8_t lutdac_entry(uint8_t index) {
    port_out(LUTDAC_INDEX, index);
    return port_in(LUTDAC_DATA);
}

// Graphics 0Eh is banked: the marker 1Eh reads it in the new bank and then
// goes back to the old bank the graphics sections run in.
static uint8_t graphics_entry(uint8_t entry) {
    if (entry != 0x1E) return read_indexed(GR_INDEX, entry);
    select_new_regs();
    uint8_t value = read_indexed(GR_INDEX, GR_BANKED);
    dump_old_bank();
    return value;
}

// Prints the values of one index list, each read by read(); the first of
// them starts the line unless other values stand before it.
static void dump_list(const uint8_t* list, uint8_t (*read)(uint8_t), bool starts_line = true) {
    for (uint8_t k = 0; k < list[0]; ++k) put_value(read(list[1 + k]), starts_line && k == 0);
}

// Values read from a list of plain ports, all after the line's first value.
static void dump_ports(const uint16_t* ports, uint8_t count) {
    for (uint8_t k = 0; k < count; ++k) put_value(port_in(ports[k]), false);
}

// Sets or clears bit 6 of graphics 30h and returns the value it had.
static uint8_t set_shadow_select(bool shadow) {
    uint8_t saved = read_indexed(GR_INDEX, GR_SHADOW_SELECT);
    port_out(GR_DATA, shadow ? (saved | SHADOW_CRTC) : static_cast<uint8_t>(saved & ~SHADOW_CRTC));
    return saved;
}

// Puts graphics 30h back as it was.
static void restore_shadow_select(uint8_t saved) {
    port_out(GR_INDEX, GR_SHADOW_SELECT);
    port_out(GR_DATA, saved);
}

// The first values of the port row: the VGA and legacy ports; 3CCh decides
// the CRTC and input status ports for the rest of the row.
static void dump_port_values() {
    for (uint8_t k = 0; k < sizeof row_ports / sizeof *row_ports; ++k) {
        uint8_t value = port_in(row_ports[k] ? row_ports[k] : (uint16_t)(dump_crtc_port + 6));
        if (row_ports[k] == MISC_READ) set_crtc_port(value);
        put_value(value, k == 0);
    }
}

// The end of the port row: the shadow CRTC registers (graphics 30h bit 6 set
// for the while), then the BIOS's current mode as a signed byte.
static void dump_shadow_and_mode() {
    uint8_t saved = set_shadow_select(true);
    dump_list(shadow_crtc_list, crtc_entry, false);
    restore_shadow_select(saved);
    print("  %02X\n", (uint16_t)(int8_t)mem_peek8(BDA_SEG, BDA_VIDEO_MODE));
}

// The 21 attribute registers; the display is blank while they are read and
// turned on again by index 20h. The clock ports close here.
static void dump_attributes() {
    print(
        "/---------------------- 3C0(Attribute) ----------------------\\\n"
        "00.01.02.03.04.05.06.07.08.09.0A.0B.0C.0D.0E.0F.10.11.12.13.14\n");
    set_crtc_port(port_in(MISC_READ));
    for (uint8_t index = 0; index <= 0x14; ++index) put_value(attr_entry(index), index == 0);
    reset_attr_flipflop();
    port_out(ATTR_INDEX, ATTR_DISPLAY_ON);
    clock_ports_off();
    print("\n");
}

// The three graphics sections, read in the old bank.
static void dump_graphics() {
    dump_old_bank();
    print("%s00.01.02.03.04.05.06.07.08.E0.E1.0F.20.21.22.23.24.25.26.27.28.29.2A.2B.2C.2F\n", graphics_rule_wide);
    dump_list(graphics1_list, graphics_entry);
    print("%s30.31.32.33.34.40.41.42.43.44.45.46.47.48.50.51.52.53.54.55.5A.5B.5C.5D.5E.5F\n", graphics_rule_wide);
    dump_list(graphics2_list, graphics_entry);
    print(
        "\n/----------------------- 3CF(Graphics) ----------------------\\\n"
        "60.61.62.63.64.65.66.67.68.69.6A.6B.6C.6D.6F.70.71.72.73.74.75\n");
    dump_list(graphics3_list, graphics_entry);
}

// All 256 indexes of one index/data pair, sixteen a row, rows labelled by
// their number. In the sequencer grid index 11h is read relocked, so that it
// shows its value from before the unlock.
static void dump_grid(uint16_t index_port) {
    bool sequencer = index_port == SEQ_INDEX;
    for (uint8_t row = 0; row < 16; ++row) {
        print("%2.2X-", row);
        for (uint8_t col = 0; col < 16; ++col) {
            uint8_t index = (uint8_t)(row * 16 + col);
            bool protect = sequencer && index == SR_PROTECT;
            if (protect) clock_regs_relock();
            put_value(read_indexed(index_port, index), col == 0);
            if (protect) clock_regs_unlock();
        }
        print("\n");
    }
}

// The normal CRTC registers (graphics 30h bit 6 clear for the while).
static void dump_crtc_grid() {
    print("\n   /-------------------- 3X5 --------------------\\\n%s", grid_columns);
    set_crtc_port(port_in(MISC_READ));
    uint8_t saved = set_shadow_select(false);
    dump_grid(dump_crtc_port);
    restore_shadow_select(saved);
}

// Controllers whose clock synthesizer sits in sequencer 16h-19h.
void dump_registers_seq_pll() {
    print(
        "3_ 3_ 3_ 3_ 3_ 3_ 3_ 46 /-- 03_ --\\ /3C5old\\ /----- 3X5 (Shadow) -----\\ MODE\n"
        "C2 CC C3 D8 D9 XA DB E8 C6.C7.C8.C9 0C.0D.0E 00.03.04.05.06.07.10.11.16  ||\n");
    dump_port_values();
    clock_regs_unlock();
    dump_old_bank();
    for (uint8_t index = SR_CONFIG; index <= SR_OLD_BUS_CONTROL; ++index) put_value(seq_entry(index), false);
    select_new_regs();
    dump_shadow_and_mode();
    dump_attributes();
    dump_graphics();
    dump_crtc_grid();
    print("   /-------------------- 3C5 --------------------\\\n%s", grid_columns);
    select_new_regs();
    dump_grid(SEQ_INDEX);
    clock_regs_relock();
}

// Controllers with the clock synthesizer in the sequencer get a layout of
// their own; every other controller has it behind ports 43C6h-43C9h.
void dump_registers() {
    if (chip_traits->flags & TRAIT_SEQ_PLL_DUMP) {
        dump_registers_seq_pll();
        return;
    }
    print(
        "3_ 3_ 3_ 3_ 3_ 3_ 3_ 46 /-- 03_ --\\ /-- 43_ --\\ /----- 3X5 (Shadow) -----\\ MODE\n"
        "C2 CC C3 D8 D9 XA DB E8 C6.C7.C8.C9 C6.C7.C8.C9.00.03.04.05.06.07.10.11.16  ||\n");
    dump_port_values();
    clock_ports_on();
    dump_ports(clock_port_list, 4);
    dump_shadow_and_mode();
    dump_attributes();
    print("%s", seq_rule);
    print("00.01.02.03.04.08.09.0B.0C.D0.D1.E0.E1.0F.10.11.12.13.14.15.80.81.82.83.84.85\n");
    dump_list(banked_seq_list, banked_seq_entry);
    print("\n%s86.87.88.89.8A.8B.8C.8D.8E.8F.90.91.92.93.94.95.96.97.98.99.9A.9B.9C.9D.9E.9F\n", seq_rule);
    for (uint8_t index = 0x86; index <= 0x9F; ++index) put_value(seq_entry(index), index == 0x86);
    print(
        "\n/------------------------------ 83C6(LUTDAC) -------------------------------\\\n"
        "00.04.30.31.32.33.34.35.36.37.38.50.51.52.53.54.55.56.57.60.61.62.63.64.65.66\n");
    clock_ports_on();
    dump_list(lutdac_list, lutdac_entry);
    dump_graphics();
    dump_crtc_grid();
    clock_ports_off();
}
