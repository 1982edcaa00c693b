// Current mode and refresh: the mode line from the catalogue, the register
// snapshot, the frame measured with timer channel 2, monitor group, refresh
// ceiling and DDC lines.
#include "console/value.h"
#include "hw/catalogue.h"
#include "hw/frame.h"
#include "hw/ports.h"
#include "hw/refresh.h"
#include "hw/regs.h"
#include "hw/startup.h"
#include "hw/vbios.h"
#include "platform/format.h"
#include "report/report.h"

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

// The refresh rate when the retrace bit never changed. The refresh line must
// end before column 80: a value written up to it leaves the cursor on the
// next row, which the next line's "\n" would leave empty. With the longest
// monitor group ("4 (SVGA_ENH_NI)") and ceiling (" ON (140)") the line is
// 22 + 4 + 17 + 15 + 11 + 9 = 78 columns.
static const char no_retrace_text[] = "NONE";

// The pair "%)" gives a lone ")" (the formatter's rule for '%' before a
// character that is no conversion).
static const char ceiling_format[] = " ON (%d%)";

// Mode number, VESA number, kind, resolution, colours, interlace. A mode
// without a catalogue record (14h-4Fh, 80h-FFh) shows its number as the
// byte in 0040:0049 and "UNDEFINED" in place of the record's fields.
static void mode_line(int16_t index) {
    print("\nCurrent Mode: ");
    show_format("%x", bda_mode);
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
    show_format("%s ", (crtc_in(CR_INTERLACE) & INTERLACED) ? "Interlaced" : "Non-Interlaced");
}

// Sequencer 0Dh/0Ch of the new bank, 0Dh-0Fh of the old one; the new bank
// is selected again afterwards.
static void take_register_snapshot(ReportShared& s) {
    s.sr0d_new_snap = seq_in(SR_CLOCK_CONTROL);
    s.sr0c_snap = seq_in(SR_CONFIG);
    select_old_regs();
    s.sr0d_old_snap = seq_in(SR_OLD_MEMORY_CLOCK);
    s.sr0e_old_snap = seq_in(SR_OLD_BUS_CONTROL);
    s.sr0f_old_snap = seq_in(SR_OLD_BIOS_BUS);
    select_new_regs();
}

// The controller keeps the monitor group in CRTC 1Fh bits 6-4 or answers it
// through the BIOS; the oldest controllers have none. A BIOS group above 7,
// for which no text exists, shows its number with "???".
static void monitor_group_line() {
    uint8_t source = chip_traits->monitor_group;
    if (source == GROUP_NONE) return;
    print("  Monitor Group: ");
    const char* const* texts = source == GROUP_SETUP_TYPES ? monitor_type_texts : monitor_hfreq_texts;
    uint8_t group = source == GROUP_BIOS_HFREQ
                        ? vb_monitor_group()
                        : static_cast<uint8_t>((crtc_in(CR_BIOS_SETUP) & SETUP_MONITOR_GROUP) >> SETUP_MONITOR_SHIFT);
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
        show_value(static_cast<uint16_t>(n));
    }
}

// A frame of 0 ticks has no rate: "N/A".
void show_refresh_rate(bool measured, uint16_t ticks) {
    if (!measured)
        show_text(no_retrace_text);
    else if (!ticks)
        show_text("N/A");
    else
        show_binary64("%sHz", refresh_rate_hz(ticks), 2);
}

void mode_report(ReportShared& shared) {
    int16_t index = catalogue_index(bda_mode);
    mode_line(index);
    take_register_snapshot(shared);

    print("\nCurrent refresh rate: ");
    bool measured;
    uint16_t ticks = measure_frame_ticks(measured);
    show_refresh_rate(measured, ticks);

    monitor_group_line();
    ceiling_line(index);

    print("\nBIOS DDC support:");
    show_text((ddc_capabilities() & DDC_SUPPORTED) ? " Yes" : " NO");
    print("    DDC Monitor:");
    show_text(ddc_read_edid(0) ? " Yes" : " NO");
}
