// Current mode and refresh: the mode line from the catalogue, the register
// snapshot, the frame measured with timer channel 2, monitor group, refresh
// ceiling and DDC lines.
#include "driver/snapshot.h"
#include "driver/value.h"
#include "hw/catalogue.h"
#include "hw/ports.h"
#include "hw/refresh.h"
#include "hw/regs.h"
#include "hw/vbios.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "report/report.h"

PROGRAM_STATE uint8_t sr0d_new_snap;
PROGRAM_STATE uint8_t sr0c_snap;
PROGRAM_STATE uint8_t sr0d_old_snap;
PROGRAM_STATE uint8_t sr0e_old_snap;
PROGRAM_STATE uint8_t sr0f_old_snap;

static const char* const monitor_type_texts[8] = {
    "0 (VGA)", "1 (VGA_ENH)", "2 (SVGA)", "3 (SVGA_ENH)", "4 (SVGA_ENH_NI)", "5 (HIFUNC)", "6 (HIFUNC)", "7 (HIFUNC)",
};
static const char* const monitor_hfreq_texts[8] = {
    "0 (31K)", "1 (35K)", "2 (48K)", "3 (57K)", "4 (65K)", "5 (72K)", "6 (82K)", "7 (90K)",
};

// By colour code 1-8, shown right after the resolution.
static const char* const color_texts[8] = {
    "-MONO, ", "-2, ", "-4, ", "-16, ", "-256, ", "-32K, ", "-65K, ", "-TRUE, ",
};

// The pair "%)" gives a lone ")" (the formatter's rule for '%' before a
// character that is no conversion).
static const char ceiling_format[] = " ON (%d%)";

// Timer 2 input clock period and one second, in ns.
static const double timer_tick_ns = 838.0;
static const double second_ns = 1.0e9;

// Polls bit 3 (vertical retrace) of input status 1 at 3DAh until it equals
// want (08h or 00h). The bit may never change (a monochrome mode leaves 3DAh
// undecoded, reading FFh), so the wait gives up after retrace_poll_limit
// reads: about a second at the ISA bus's 1 us a read, and still more than
// one 20 Hz frame if a read took only 50 ns.
static bool wait_retrace(uint8_t want) {
    for (uint32_t n = retrace_poll_limit; n; --n)
        if ((port_in(INPUT_STATUS1_COLOUR) & 0x08) == want) return true;
    return false;
}

// From anywhere in a frame to the end of the next vertical retrace.
static bool wait_retrace_end() { return wait_retrace(0x08) && wait_retrace(0x00); }

// Gate of timer 2: bit 0 of port 61h, the other bits written back as read.
static void timer2_gate(bool on) {
    uint8_t v = (uint8_t)port_in(SYSTEM_CONTROL_B);
    port_out(SYSTEM_CONTROL_B, on ? (v | 0x01) : (v & 0xFE));
}

// Timer 2 in mode 0 counts down from FFFFh while its gate is open; the gate
// is open from the end of one retrace to the end of the next. When a wait
// gives up, the gate is closed at once and the count read back as usual.
uint16_t measure_frame_ticks(bool& measured) {
    timer2_gate(false);
    port_out(PIT_CONTROL, 0xB0);   // channel 2, low then high byte, mode 0, binary
    port_out(PIT_CHANNEL2, 0xFF);
    port_out(PIT_CHANNEL2, 0xFF);
    measured = wait_retrace_end();
    if (measured) {
        timer2_gate(true);
        measured = wait_retrace_end();
        timer2_gate(false);
    }
    port_out(PIT_CONTROL, 0x80);   // latch channel 2
    uint16_t low = port_in(PIT_CHANNEL2) & 0xFF;
    uint16_t high = port_in(PIT_CHANNEL2) & 0xFF;
    return (uint16_t)(0xFFFF - (high << 8 | low));
}

// A frame of 0 ticks has no rate (the timer did not count, or the frame
// lasted exactly 65,536 ticks); it answers 0.0 like a frame not measured.
double refresh_rate_hz(bool& measured) {
    uint16_t ticks = measure_frame_ticks(measured);
    if (!measured || ticks == 0) return 0.0;
    return second_ns / ((double)ticks * timer_tick_ns);
}

// Mode number, VESA number, kind, resolution, colours, interlace. A mode
// without a catalogue record (14h-4Fh, 80h-FFh) shows its number as the
// byte in 0040:0049 and "UNDEFINED" in place of the record's fields.
static void mode_line(int16_t index) {
    print("\nCurrent Mode: ");
    show_format("%x", (unsigned)(bda_mode & 0xFF));
    if (index == NO_RECORD) {
        show_text(", UNDEFINED, ");
    } else {
        const ModeEntry& e = mode_table[index];
        if (e.vbe_index != 0xFF)
            show_format(" (VESA%x), ", e.vbe_index + 0x100);
        else
            show_text(", ");
        show_text(e.kind == 0 ? "TEXT, " : "GRAPHIC, ");
        show_format("%dX%d", e.width, e.height);
        if (e.color_code >= 1 && e.color_code <= 8) show_text(color_texts[e.color_code - 1]);
    }
    show_format("%s ", (crtc_in(CR_INTERLACE) & 0x04) ? "Interlaced" : "Non-Interlaced");
}

// Sequencer 0Dh/0Ch of the new bank, 0Dh-0Fh of the old one; the new bank
// is selected again afterwards.
static void take_register_snapshot() {
    sr0d_new_snap = (uint8_t)seq_in(SR_0D);
    sr0c_snap = (uint8_t)seq_in(SR_0C);
    select_old_regs();
    sr0d_old_snap = (uint8_t)seq_in(SR_0D);
    sr0e_old_snap = (uint8_t)seq_in(SR_0E);
    sr0f_old_snap = (uint8_t)seq_in(SR_0F);
    select_new_regs();
}

// C3h and E3h keep the monitor group in CRTC 1Fh bits 6-4; the later
// controllers answer it through the BIOS. A BIOS group above 7, for which
// no text exists, shows its number with "???".
static void monitor_group_line() {
    if (chip_id < 0xC3) return;
    print("  Monitor Group: ");
    const char* const* texts = chip_id == 0xC3 ? monitor_type_texts : monitor_hfreq_texts;
    uint16_t group = (chip_id == 0xC3 || chip_id == 0xE3) ? (uint16_t)((crtc_in(CR_1F) >> 4) & 7)
                                                          : vb_monitor_group();
    if (group < 8)
        show_text(texts[group]);
    else
        show_format("%u (??\?)", group);
}

// The ceiling in Hz when the BIOS enforces one. A mode without a catalogue
// record has no resolution class to ask about: it shows "N/A" as its rate.
static void ceiling_line(int16_t index) {
    print("  Ceilling:");
    if (!ceiling_enabled()) {
        show_text(" OFF");
    } else if (index == NO_RECORD) {
        show_text(" ON (N/A)");
    } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
        int n = format(out_buf, sizeof out_buf, ceiling_format, refresh_rate_of(refresh_ceiling(index)));
#pragma GCC diagnostic pop
        show_value((uint16_t)n);
    }
}

void mode_report() {
    int16_t index = catalogue_index(bda_mode);
    mode_line(index);
    take_register_snapshot();

    print("\nCurrent refresh rate: ");
    bool measured;
    double hz = refresh_rate_hz(measured);
    if (hz > 0.0)
        show_format("%.2fHz", hz);
    else
        show_text(measured ? "N/A" : "N/A (no retrace)");

    monitor_group_line();
    ceiling_line(index);

    print("\nBIOS DDC support:");
    show_text((ddc_capabilities() & DDC_SUPPORTED) ? " Yes" : " NO");
    print("    DDC Monitor:");
    show_text(ddc_read_edid(0) ? " Yes" : " NO");
}
