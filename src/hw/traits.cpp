#include "hw/traits.h"

namespace {

constexpr uint8_t ANY_LOW = 0x00, ANY_HIGH = 0xFF;

// Shorthands of the columns, so that each row stays on one line.
constexpr uint8_t FIFO = TRAIT_FIFO_LINE, BUS = TRAIT_BUS_LINES, WAITS = TRAIT_WAIT_STATES,
                  ONE_BIT = TRAIT_ONE_MEMORY_BIT, REGS = TRAIT_CEILING_REGS, LIST = TRAIT_BIOS_RATE_LIST,
                  SEQ_DUMP = TRAIT_SEQ_PLL_DUMP;
constexpr uint8_t FIX = CLOCK_FIXED, PORT = CLOCK_PORTS, SEQ = CLOCK_SEQUENCER;
constexpr uint8_t NO8 = INDEX8_NONE, CC8 = INDEX8_CLOCK_CONTROL, BC8 = INDEX8_OLD_BUS_CONTROL;
constexpr uint8_t NOG = GROUP_NONE, TYPES = GROUP_SETUP_TYPES, HFREQ = GROUP_SETUP_HFREQ, BIOS = GROUP_BIOS_HFREQ;

}  // namespace

// The model texts, shown as they stand, trailing blanks included.
enum ModelText : uint8_t {
    M_ZR10,
    M_ZR12,
    M_ZR14,
    M_ZR16,
    M_ZR17_ZR18_ZR19,
    M_ZR20,
    M_ZR22,
    M_PN31,
    M_GX41,
    M_PN33,
    M_GX43,
    M_PN35,
    M_GX44,
    M_GX46_Kestrel,
    M_GX47,
    M_GX58,
    M_GX48,
    M_MB51,
    M_GX49,
    M_GX49_1,
    M_MB51_1,
    M_MB52,
    M_GX53,
    M_GX46_47,
    M_GX55_1,
    M_GX57,
    M_GX55,
    M_VR61,
    M_VR62,
    M_VR61D,
    M_VR62D,
    M_MB63,
    M_GX41_,  // "GX41 " with a blank, unlike 73h's "GX41"
    NO_MODEL
};

// The texts one after the other, each ended by its NUL, in ModelText order:
// a table of pointers to them would cost VCPROBE.COM more than the walk.
static const char model_texts[] =
    "ZR10  \0"
    "ZR12 \0"
    "ZR14 \0"
    "ZR16  \0"
    "ZR17/ZR18/ZR19 \0"
    "ZR20  \0"
    "ZR22\0"
    "PN31\0"
    "GX41\0"
    "PN33 \0"
    "GX43 \0"
    "PN35 \0"
    "GX44 \0"
    "GX46/Kestrel \0"
    "GX47 \0"
    "GX58 \0"
    "GX48 \0"
    "MB51 \0"
    "GX49 \0"
    "GX49-1\0"
    "MB51-1 \0"
    "MB52 \0"
    "GX53 \0"
    "GX46/47 \0"
    "GX55-1 \0"
    "GX57 \0"
    "GX55 \0"
    "VR61 \0"
    "VR62 \0"
    "VR61D \0"
    "VR62D \0"
    "MB63 \0"
    "GX41 \0";

// By identification, then revision. Facts of the controllers: the buses
// before 53h are set in the old-bank registers, and only 23h has wait
// states; 23h, 43h and 63h have one memory bit and take clock index bit 3
// from sequencer 0Dh, 04h, 13h, 33h, 53h, 73h and 93h up from old-bank 0Eh;
// C3h and E3h keep the monitor group in CRTC 1Fh, the later controllers ask
// the BIOS; A3h keeps its ceiling in graphics 5Eh/5Fh; D3h up to revision
// 10h has the BIOS write its rate list; E3h and D3h revisions 01h-47h keep
// the PLLs behind ports 43C6h-43C9h, F3h and the other D3h revisions in
// sequencer 16h-19h, except that D3h revisions 48h-4Fh read the memory clock
// from the sequencer and the pixel clock from the ports (their -f dump keeps
// the port layout).
static const ChipTraits chip_traits_table[] = {
    {0x02, 0x02, ANY_LOW, ANY_HIGH, M_ZR10, BUS, FIX, FIX, NO8, NOG},
    {0x03, 0x03, ANY_LOW, ANY_HIGH, M_ZR12, BUS, FIX, FIX, NO8, NOG},
    {0x04, 0x04, ANY_LOW, ANY_HIGH, M_ZR14, BUS, FIX, FIX, BC8, NOG},
    {0x13, 0x13, ANY_LOW, ANY_HIGH, M_ZR14, BUS, FIX, FIX, BC8, NOG},
    {0x23, 0x23, ANY_LOW, ANY_HIGH, M_ZR16, BUS | WAITS | ONE_BIT, FIX, FIX, CC8, NOG},
    {0x33, 0x33, ANY_LOW, ANY_HIGH, M_ZR17_ZR18_ZR19, FIFO | BUS, FIX, FIX, BC8, NOG},
    {0x43, 0x43, ANY_LOW, ANY_HIGH, M_ZR20, FIFO | BUS | ONE_BIT, FIX, FIX, CC8, NOG},
    {0x53, 0x53, ANY_LOW, ANY_HIGH, M_ZR22, FIFO, FIX, FIX, BC8, NOG},
    {0x63, 0x63, ANY_LOW, ANY_HIGH, M_PN31, ONE_BIT, FIX, FIX, CC8, NOG},
    {0x73, 0x73, ANY_LOW, ANY_HIGH, M_GX41, FIFO, FIX, FIX, BC8, NOG},
    {0x83, 0x83, ANY_LOW, ANY_HIGH, M_PN33, 0, FIX, FIX, NO8, NOG},
    {0x93, 0x93, ANY_LOW, ANY_HIGH, M_GX43, FIFO, FIX, FIX, BC8, NOG},
    {0xA3, 0xA3, ANY_LOW, ANY_HIGH, M_PN35, FIFO | REGS, FIX, FIX, BC8, NOG},
    {0xC3, 0xC3, ANY_LOW, ANY_HIGH, M_GX44, FIFO, FIX, FIX, BC8, TYPES},
    {0xD3, 0xD3, 0x00, 0x00, M_GX46_Kestrel, FIFO | LIST | SEQ_DUMP, SEQ, SEQ, BC8, BIOS},
    {0xD3, 0xD3, 0x01, 0x01, M_GX47, FIFO | LIST, PORT, PORT, BC8, BIOS},
    {0xD3, 0xD3, 0x02, 0x02, M_GX58, FIFO | LIST, PORT, PORT, BC8, BIOS},
    {0xD3, 0xD3, 0x10, 0x10, M_GX48, FIFO | LIST, PORT, PORT, BC8, BIOS},
    {0xD3, 0xD3, 0x14, 0x14, M_MB51, FIFO, PORT, PORT, BC8, BIOS},
    {0xD3, 0xD3, 0x30, 0x35, M_MB51, FIFO, PORT, PORT, BC8, BIOS},
    {0xD3, 0xD3, 0x20, 0x21, M_GX49, FIFO, PORT, PORT, BC8, BIOS},
    {0xD3, 0xD3, 0x24, 0x24, M_GX49_1, FIFO, PORT, PORT, BC8, BIOS},
    {0xD3, 0xD3, 0x38, 0x3A, M_MB51_1, FIFO, PORT, PORT, BC8, BIOS},
    {0xD3, 0xD3, 0x48, 0x4B, M_MB52, FIFO, SEQ, PORT, BC8, BIOS},
    {0xD3, 0xD3, 0x50, 0x53, M_GX53, FIFO | SEQ_DUMP, SEQ, SEQ, BC8, BIOS},
    {0xD3, 0xD3, 0x03, 0x0F, M_GX46_47, FIFO | LIST, PORT, PORT, BC8, BIOS},
    {0xD3, 0xD3, 0x11, 0x47, M_GX46_47, FIFO, PORT, PORT, BC8, BIOS},
    {0xD3, 0xD3, 0x4C, 0x4F, M_GX46_47, FIFO, SEQ, PORT, BC8, BIOS},
    {0xD3, 0xD3, 0x54, ANY_HIGH, M_GX46_47, FIFO | SEQ_DUMP, SEQ, SEQ, BC8, BIOS},
    {0xE3, 0xE3, 0x01, 0x01, M_GX55_1, FIFO, PORT, PORT, BC8, HFREQ},
    {0xE3, 0xE3, 0x82, 0x82, M_GX57, FIFO, PORT, PORT, BC8, HFREQ},
    {0xE3, 0xE3, ANY_LOW, ANY_HIGH, M_GX55, FIFO, PORT, PORT, BC8, HFREQ},
    {0xF3, 0xF3, 0x00, 0x07, M_VR61, FIFO | SEQ_DUMP, SEQ, SEQ, BC8, BIOS},
    {0xF3, 0xF3, 0x08, 0x0F, M_VR62, FIFO | SEQ_DUMP, SEQ, SEQ, BC8, BIOS},
    {0xF3, 0xF3, 0x10, 0x13, M_VR61D, FIFO | SEQ_DUMP, SEQ, SEQ, BC8, BIOS},
    {0xF3, 0xF3, 0x18, 0x1B, M_VR62D, FIFO | SEQ_DUMP, SEQ, SEQ, BC8, BIOS},
    {0xF3, 0xF3, 0x20, 0x25, M_MB63, FIFO | SEQ_DUMP, SEQ, SEQ, BC8, BIOS},
    {0xF3, 0xF3, ANY_LOW, ANY_HIGH, M_GX41_, FIFO | SEQ_DUMP, SEQ, SEQ, BC8, BIOS},
    // Identifications no model has, by the generation their number falls in.
    {0x00, 0x52, ANY_LOW, ANY_HIGH, NO_MODEL, BUS, FIX, FIX, NO8, NOG},
    {0x53, 0x92, ANY_LOW, ANY_HIGH, NO_MODEL, 0, FIX, FIX, NO8, NOG},
    {0x93, 0xC2, ANY_LOW, ANY_HIGH, NO_MODEL, 0, FIX, FIX, BC8, NOG},
    {0xC3, ANY_HIGH, ANY_LOW, ANY_HIGH, NO_MODEL, 0, FIX, FIX, BC8, BIOS},
};

constexpr unsigned chip_traits_rows = sizeof chip_traits_table / sizeof *chip_traits_table;

// The last rows cover every identification, so the loop always finds one;
// the last row stands in should it ever not.
const ChipTraits& find_chip_traits(uint8_t id, uint8_t rev) {
    for (const ChipTraits& t : chip_traits_table)
        if (id >= t.id_low && id <= t.id_high && rev >= t.rev_low && rev <= t.rev_high) return t;
    return chip_traits_table[chip_traits_rows - 1];
}

bool chip_has_model(const ChipTraits& traits) { return traits.model < NO_MODEL; }

const char* chip_model_text(const ChipTraits& traits) {
    if (!chip_has_model(traits)) return nullptr;
    const char* text = model_texts;
    for (uint8_t n = traits.model; n; --n)
        while (*text++) {}
    return text;
}
