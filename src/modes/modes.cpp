// The -m listing: probes which extended modes (50h-7Fh) the video BIOS
// supports and lists them in two columns with their refresh rates, the
// default rate highlighted.
#include "modes/modes.h"

#include "console/value.h"
#include "hw/catalogue.h"
#include "hw/ports.h"
#include "hw/vbios.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "platform/runtime.h"

PROGRAM_STATE uint8_t rate_list[REFRESH_LIST_SIZE];

// What the probe found, by catalogue index.
PROGRAM_STATE static bool mode_found[MODE_COUNT];

// The keys of each order; 0 ends a list.
static const uint16_t width_order[] = {80, 132, 320, 512, 640, 768, 800, 1024, 1280, 1600, 0};
static const uint16_t color_order[] = {1, 2, 3, 4, 5, 6, 7, 8, 0};
static const uint16_t mode_order[] = {1, 0};

static uint16_t any_key(const ModeEntry&) { return 1; }
static uint16_t width_key(const ModeEntry& e) { return e.width; }
static uint16_t color_key(const ModeEntry& e) { return e.color_code; }

// A sub-option (lower case, 00h for none) and the order it lists in: one pass
// over the catalogue for each value of `keys`, taking the records whose key
// holds that value. By mode number it is a single pass over every record.
struct ListOrder {
    char option;
    const uint16_t* keys;
    uint16_t (*key)(const ModeEntry&);
};
static const ListOrder list_orders[] = {
    {0, mode_order, any_key},      {'s', mode_order, any_key},    {'d', mode_order, any_key},
    {'c', color_order, color_key}, {'r', width_order, width_key},
};

// Letters of the footer legend: a for text, A for graphics, moved on by the
// offset of the resolution. A height of 0 stands for any height.
struct LetterOffset {
    int16_t width;
    int16_t height;
    uint8_t offset;
};
static const LetterOffset letter_offsets[] = {
    {80, 43, 1},   {80, 60, 2}, {132, 25, 3}, {132, 30, 4}, {132, 43, 5}, {132, 60, 6}, {512, 0, 1},
    {640, 400, 2}, {640, 0, 3}, {768, 0, 4},  {800, 0, 5},  {1024, 0, 6}, {1280, 0, 7}, {1600, 0, 8},
};

// Mode number, letter and colour depth, by `color_code` 1-8.
static const char* const depth_formats[8] = {
    "%2X %1c-MONO ", "%2X %1c-2    ", "%2X %1c-4    ", "%2X %1c-16   ",
    "%2X %1c-256  ", "%2X %1c-32K  ", "%2X %1c-65K  ", "%2X %1c-TURE ",
};

// A record the listing shows: an extended mode the probe found that the
// catalogue can describe. The BIOS may answer for the undefined records
// 67h-69h too, but with no size or depth there is nothing to show for them,
// so they are neither listed nor counted and the three orders agree.
static bool listed(int index) {
    const ModeEntry& e = mode_table[index];
    return mode_found[index] && e.mode >= 0x50 && e.kind != 0xFF;
}

// Asks the BIOS about one mode the way the sub-option chooses: by setting it,
// by its default rate, or by its supported-rate list.
static bool probe_mode(int16_t option, uint8_t mode) {
    if (option == 's') return vb_set_mode(mode);
    if (option == 'd') return default_refresh(mode) != 0x00;
    return mode_refresh_list(mode, rate_list) != 0x00;
}

// Teletype line feed on the active page: the BIOS scrolls the page up when
// the cursor is on its last row.
static void screen_line_feed() {
    Regs r;
    memset(&r, 0, sizeof r);
    r.ax() = 0x0E0A;
    bios_int10(r);
}

// The row where the first column starts: the cursor row, moved up as far as
// the page had to scroll to make room for `half` rows below it, so that no
// entry lands past the bottom of the page, whatever its height.
static int16_t start_row(int16_t half) {
    for (int16_t i = 1; i < half; ++i) screen_line_feed();
    return static_cast<int16_t>(vb_cursor_row() - (half > 1 ? half - 1 : 0));
}

static char mode_letter(const ModeEntry& e) {
    char letter = e.kind == 0 ? 'a' : 'A';
    for (const LetterOffset& l : letter_offsets)
        if (l.width == e.width && (l.height == 0 || l.height == e.height)) return (char)(letter + l.offset);
    return letter;
}

// One rate column: the rate in Hz, i for interlaced, the default highlighted
// with a star.
static void print_rate(uint8_t code, uint8_t default_code) {
    bool interlaced = refresh_interlaced(code);
    int16_t hz = refresh_rate_of(code);
    if (code == default_code)
        show_format(interlaced ? "%2di*" : "%2d*", hz);
    else
        print(interlaced ? "%2di" : "%2d ", hz);
}

void print_mode_entry(const uint8_t* list, int16_t mode, int16_t column, int16_t row) {
    vb_set_cursor(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
    int16_t index = catalogue_index(mode);
    if (index != NO_RECORD) {
        const ModeEntry& e = mode_table[index];
        if (e.color_code >= 1 && e.color_code <= 8) print(depth_formats[e.color_code - 1], mode, mode_letter(e));
    }
    uint8_t default_code = default_refresh(mode);
    if (list[0] == 0x00) {
        show_format("UNDEFINED");
        return;
    }
    int i = 0;
    for (; i < 7 && list[i]; ++i) print_rate(list[i], default_code);
    for (; i < 7; ++i) print("   ");
}

bool list_extended_modes(int16_t option) {
    uint8_t start_mode = mem_peek8(BDA_SEG, BDA_VIDEO_MODE);
    int16_t sub = option ? (int16_t)(option | 0x20) : 0;  // s, d, c, r in either case

    int16_t count = 0;
    for (int i = 0; i < MODE_COUNT; ++i) {
        if (mode_table[i].mode < 0x50 || !probe_mode(sub, mode_table[i].mode)) continue;
        mode_found[i] = true;
        if (listed(i)) ++count;
    }
    vb_set_mode(start_mode);

    print("\nSupported Extended Mode and Refresh rates (");
    show_format("* default");
    print(")\n--------------------------------------------------------------------------\n");

    const ListOrder* order = nullptr;
    for (const ListOrder& o : list_orders)
        if (o.option == sub) order = &o;
    if (!order) {
        vb_set_mode(start_mode);
        return false;
    }

    // The first column takes half of the modes (rounded up), the second the
    // rest; both start at the start row.
    int16_t half = (int16_t)((count + 1) / 2);
    int16_t row = start_row(half);
    int16_t column = 0, placed = 0;
    for (const uint16_t* key = order->keys; *key; ++key)
        for (int i = 0; i < MODE_COUNT; ++i) {
            const ModeEntry& e = mode_table[i];
            if (!listed(i) || order->key(e) != *key) continue;
            mode_refresh_list(e.mode, rate_list);
            if (placed >= half) {
                placed = 0;
                row = (int16_t)(row - half);
                column = 40;
            }
            print_mode_entry(rate_list, e.mode, column, row);
            ++row;
            ++placed;
        }

    if (count & 1) print("\n");
    print(
        "\n--------------------------------------------------------------------------"
        "\na-80X30   b-80X43    c-80X60     d-132X25    e-132X30   f-132X43  g-132X60"
        "\nA-320X200 B-512X480  C-640X400   D-640X480   E-768X1024"
        "\nF-800X600 G-1024X768 H-1280X1024 I-1600X1200");
    return true;
}
