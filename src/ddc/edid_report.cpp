// The decoded report of VESA EDID block 0: identity, input, size, gamma,
// power saving, colour points and timings, field by field in block order.
#include "ddc/ddc.h"

#include <stddef.h>

#include "console/value.h"
#include "hw/vbios.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "platform/runtime.h"

PROGRAM_STATE DetailedTiming detailed_timing;

static const char month_names[12][4] = {
    "Jan", "Feb", "Mar", "Apl", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
};

// Byte 14h bit 7.
static const char input_type_texts[2][8] = {"Analog", "Digital"};

// Byte 14h bits 6-5: video and sync levels of the analog input.
static const char* const signal_level_texts[4] = {
    "0.700V/0.300V (1.000 Vp-p)",
    "0.714V/0.286V (1.000 Vp-p)",
    "1.000V/0.400V (1.400 Vp-p)",
    "N/A",
};

// Byte 14h bits 0-3.
static const char* const sync_feature_texts[4] = {
    "Serration Pulse Req.",
    "Sync on Green",
    "Composite Sync",
    "Seperate Sync",
};

// Byte 18h bits 4-3 (type 3 has no text).
static const char* const display_type_texts[3] = {"MONO", "RGB Color", "None-RGB Color"};

// Byte 18h bits 7, 6 and 5.
static const char* const dpms_texts[3] = {"Stand-by, ", "Suspend, ", "Active Off"};

// Red, green, blue and white x and y, in the order of bytes 1Bh-22h.
static const char chroma_labels[8][9] = {
    "Red   X:", "Red   Y:", "Green X:", "Green Y:", "Blie  X:", "Blue  Y:", "White X:", "White Y:",
};

// Bytes 23h bits 7-0, 24h bits 7-0, 25h bit 7.
static const char established_texts[17][16] = {
    "720X400-70Hz   ", "720X400-88Hz   ", "640X480-60Hz   ", "640X480-67Hz   ", "640X480-72Hz   ", "640X480-75Hz   ",
    "800X600-56Hz   ", "800X600-60Hz   ", "800X600-72Hz   ", "800X600-75Hz   ", "832X624-75Hz   ", "1024X768-87iHz ",
    "1024X768-60Hz  ", "1024X768-70Hz  ", "1024X768-75Hz  ", "1280X1024-75Hz ", "1152X870-75Hz  ",
};

// Standard timing second byte bits 7-6.
static const char aspect_texts[4][5] = {"1:1", "4:3", "5:4", "16:9"};

// Descriptor byte 17 bit 7.
static const char interlace_texts[2][5] = {"None", "YES"};

// Descriptor byte 17 bits 6-5.
static const char* const stereo_texts[4] = {"Normal (No stereo)", "Stereo, R", "Stereo, L", "N/A"};

// Descriptor byte 17 bits 4-1: sync type (4-3), serration or V polarity (2),
// sync on RGB or H polarity (1).
static const char* const sync_type_texts[16] = {
    "Analog Composite, On G",
    "Analog Composite, On RGB",
    "Analog Composite, Serrate, On G",
    "Analog Composite, Serrate, On RGB",
    "Bipolar Analog Composite, On G",
    "Bipolar Analog Composite, On RGB",
    "Bipolar Analog Composite, Serrate, On G",
    "Bipolar Analog Composite, Serrate, On RGB",
    "Digital Composite, Comp Sync -",
    "Digital Composite, Comp Sync +",
    "Digital Composite, Serrate, Comp Sync -",
    "Digital Composite, Serrate, Comp Sync +",
    "Digital Seperate, V-, H-",
    "Digital Seperate, V-, H+",
    "Digital Seperate, V+, H-",
    "Digital Seperate, V+, H+",
};

// The paired lines of a timing block; the right-hand label starts at column 40.
struct TimingRow {
    const char* left;
    const char* right;
};
static const TimingRow timing_rows[5] = {
    {"\n          Hor Active: ", "  Ver Active:  "},
    {"\n          Hor Blanking: ", "  Ver Blanking: "},
    {"\n          Hor Sync Offset: ", "  Ver Sync. Offset: "},
    {"\n          Hor Sync Pulse Width: ", "  Ver Sync Pulse Width: "},
    {"\n          Hor Border(one side): ", "  Ver Border(one side): "},
};

static void show_na() { show_format("N/A"); }

// An unsigned number, or "N/A" when it is 0.
static void show_number_or_na(uint32_t value) {
    if (value)
        show_format("%lu", (unsigned long)value);
    else
        show_na();
}

// Little-endian 16-bit word of edid_buf.
static uint16_t edid_word(uint16_t at) { return (uint16_t)(edid_buf[at] | (edid_buf[at + 1] << 8)); }

// The month of a week of the year, as 7 x week / 30. Weeks 52 and above,
// past the twelve names, count as December: they are the year's last weeks.
static const char* month_of_week(uint16_t week) {
    uint16_t month = (uint16_t)(7 * week / 30);
    return month_names[month < 12 ? month : 11];
}

// Bytes 08h-13h: manufacturer, product code, serial, date, version.
static void report_identity() {
    print("\nManufacture: ");
    uint16_t id = (uint16_t)((edid_buf[0x08] << 8) | edid_buf[0x09]);  // big-endian, three 5-bit letters
    out_buf[0] = (char)(((id >> 10) & 0x1F) + 0x40);
    out_buf[1] = (char)(((id >> 5) & 0x1F) + 0x40);
    out_buf[2] = (char)((id & 0x1F) + 0x40);
    show_value(3);

    print("   Product code: ");
    show_number_or_na(edid_word(0x0A));
    print("\nS/N: ");
    show_number_or_na(edid_word(0x0C) | ((uint32_t)edid_word(0x0E) << 16));

    print("   DATE: ");
    uint8_t week = edid_buf[0x10], year = edid_buf[0x11];
    if (week && year)
        show_format("%s, %d", month_of_week(week), 1990 + year);
    else
        show_na();

    print("   EDID Version: ");
    show_format("%d.%d", edid_buf[0x12], edid_buf[0x13]);
}

// Bytes 14h-18h: input definition, image size, gamma code, feature support.
static void report_display() {
    print("\nVideo Input Features: ");
    uint8_t input = edid_buf[0x14];
    show_format("%s, %s", input_type_texts[input >> 7], signal_level_texts[(input >> 5) & 3]);
    for (int bit = 0; bit < 4; ++bit)
        if (input & (1 << bit)) {
            print("\n                      ");
            show_text(sync_feature_texts[bit]);
        }

    print("\nMax Image Size: ");
    if (edid_buf[0x15] && edid_buf[0x16])
        show_format("%dH X %dW (cm)", edid_buf[0x16], edid_buf[0x15]);
    else
        show_na();

    print("   Display Transfer Characteristic(gamma): ");
    show_number_or_na(edid_buf[0x17]);  // the stored code, 100 x gamma - 100

    print("\nFeature support (DPMS): ");
    uint8_t features = edid_buf[0x18];
    if (!features) {
        show_na();
        return;
    }
    uint8_t type = (features >> 3) & 3;
    if (type < 3) show_format("%s, ", display_type_texts[type]);
    for (int i = 0; i < 3; ++i)
        if (features & (0x80 >> i)) show_text(dpms_texts[i]);
}

// Bytes 19h-22h: eight 10-bit coordinates, two to a line.
static void report_chromaticity() {
    print("\nRGB phosphor or Filter Chromaticity: ");
    uint8_t any = 0;
    for (int i = 0x19; i <= 0x22; ++i) any |= edid_buf[i];
    if (!any) {
        show_na();
        return;
    }
    uint16_t low_bits = (uint16_t)((edid_buf[0x19] << 8) | edid_buf[0x1A]);
    for (int j = 0; j < 8; ++j) {
        uint16_t value = (uint16_t)(4 * edid_buf[0x1B + j] + ((low_bits >> (14 - 2 * j)) & 3));
        print((j & 1) ? "    %s " : "\n%s ", chroma_labels[j]);
        show_value(format_chromaticity(value));
    }
}

// Bytes 23h-25h: the seventeen established timings, four to a line.
static void report_established() {
    print("\nEstablished Timings: ");
    int listed = 0;
    for (int i = 0; i < 17; ++i) {
        if (!(edid_buf[0x23 + i / 8] & (0x80 >> (i % 8)))) continue;
        if (listed % 4 == 0) print("\n ");
        show_text(established_texts[i]);
        ++listed;
    }
    if (!listed) show_na();
}

// Bytes 26h-35h: eight standard timings; a slot with a 0 byte is unused.
static void report_standard() {
    print("\nStandard Timings: ");
    int listed = 0;
    for (int slot = 0; slot < 8; ++slot) {
        uint8_t first = edid_buf[0x26 + 2 * slot], second = edid_buf[0x27 + 2 * slot];
        if (!first || !second) continue;
        print("\nTiming %d: H Active Pixels ", slot);
        show_format("%d", (first + 31) * 8);
        print(" Image Aspect Ratio ");
        show_text(aspect_texts[second >> 6]);
        print(" Refresh Rate ");
        show_format("%d", (second & 0x3F) + 60);
        ++listed;
    }
    if (!listed) show_na();
}

// One decoded descriptor as its timing block.
static void report_timing(int number) {
    const DetailedTiming& t = detailed_timing;
    print("\nTiming %d: Pixel Clock: ", number);
    show_format("%dMHz", t.pixel_clock_mhz);
    print(" Interlace: ");
    show_text(t.interlace_text);

    print("\n          Image Size: ");
    if (t.h_image_mm && t.v_image_mm) {
        show_format("%dW X ", t.h_image_mm);
        show_format("%dH(mm)", t.v_image_mm);
    } else {
        show_na();
    }
    print(" Display: ");
    show_text(t.stereo_text);

    print("\n          Input: ");
    show_text(t.sync_text);

    const int16_t values[10] = {t.h_active,      t.v_active,     t.h_blanking,   t.v_blanking, t.h_sync_offset,
                                t.v_sync_offset, t.h_sync_width, t.v_sync_width, t.h_border,   t.v_border};
    for (int row = 0; row < 5; ++row) {
        print("%s", timing_rows[row].left);
        show_format("%d", values[2 * row]);
        vb_set_cursor(40, vb_cursor_row());
        print("%s", timing_rows[row].right);
        show_format("%d", values[2 * row + 1]);
    }
}

// Bytes 36h-7Dh: four 18-byte descriptors; every one that is not all 0 is
// listed as a timing.
static void report_descriptors() {
    print("\nDetailed Timing Description: ");
    int listed = 0;
    for (int d = 0; d < 4; ++d) {
        if (!decode_detailed_timing(edid_buf + 0x36 + 18 * d)) continue;
        report_timing(d);
        ++listed;
    }
    if (!listed) show_na();
}

void report_edid() {
    report_identity();
    report_display();
    report_chromaticity();
    report_established();
    report_standard();
    report_descriptors();
}

// Where the 12-bit fields of a VESA EDID 1.x detailed timing descriptor
// lie: a low part (byte low_at, shifted right by low_shift, four or eight
// bits) plus a high part (byte high_at masked with high_mask, shifted left).
struct FieldBits {
    uint8_t offset;  // of the field in DetailedTiming
    uint8_t low_at, low_shift, low_mask;
    uint8_t high_at, high_mask, high_shift;
};
static const FieldBits field_bits[10] = {
    {offsetof(DetailedTiming, h_active), 2, 0, 0xFF, 4, 0xF0, 4},
    {offsetof(DetailedTiming, h_blanking), 3, 0, 0xFF, 4, 0x0F, 8},
    {offsetof(DetailedTiming, v_active), 5, 0, 0xFF, 7, 0xF0, 4},
    {offsetof(DetailedTiming, v_blanking), 6, 0, 0xFF, 7, 0x0F, 8},
    {offsetof(DetailedTiming, h_sync_offset), 8, 0, 0xFF, 11, 0xC0, 2},
    {offsetof(DetailedTiming, h_sync_width), 9, 0, 0xFF, 11, 0x30, 4},
    {offsetof(DetailedTiming, v_sync_offset), 10, 4, 0x0F, 11, 0x0C, 2},
    {offsetof(DetailedTiming, v_sync_width), 10, 0, 0x0F, 11, 0x03, 4},
    {offsetof(DetailedTiming, h_image_mm), 12, 0, 0xFF, 14, 0xF0, 4},
    {offsetof(DetailedTiming, v_image_mm), 13, 0, 0xFF, 14, 0x0F, 8},
};

int16_t decode_detailed_timing(const uint8_t* b) {
    uint8_t any = 0;
    for (int i = 0; i < 18; ++i) any |= b[i];
    if (!any) return 0;
    DetailedTiming& t = detailed_timing;
    t.pixel_clock_mhz = (int16_t)((uint16_t)(b[0] | (b[1] << 8)) / 100);  // stored in 10 kHz units
    for (const FieldBits& f : field_bits) {
        int16_t value =
            (int16_t)(((b[f.low_at] >> f.low_shift) & f.low_mask) + ((b[f.high_at] & f.high_mask) << f.high_shift));
        *(int16_t*)((uint8_t*)&t + f.offset) = value;  // the int16_t member at that offset
    }
    t.h_border = b[15];
    t.v_border = b[16];
    t.interlace_text = interlace_texts[b[17] >> 7];
    t.stereo_text = stereo_texts[(b[17] >> 5) & 3];
    t.sync_text = sync_type_texts[(b[17] >> 1) & 0x0F];
    return 1;
}

// value / 1024 with ten decimals: the sum of bit i's 1 / 2^(10 - i), which a
// double holds exactly, and ten decimals show every such fraction whole.
uint16_t format_chromaticity(uint16_t value) {
    if (!value) return (uint16_t)format(out_buf, sizeof out_buf, "N/A");
    return (uint16_t)format_binary64(out_buf, sizeof out_buf, binary64_quotient(value & 0x3FFu, -10, 1), 10);
}
