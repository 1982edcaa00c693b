// Entry: the start-up snapshot, the option walk and the usage texts.
#include "driver/entry.h"

#include "ddc/ddc.h"
#include "driver/snapshot.h"
#include "dump/dump.h"
#include "hw/ports.h"
#include "hw/regs.h"
#include "modes/modes.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "report/report.h"

PROGRAM_STATE int16_t chip_id;
PROGRAM_STATE int16_t chip_rev;
PROGRAM_STATE float ref_clock_mhz;
PROGRAM_STATE int16_t bda_mode;

// Reading sequencer 0Bh also selects the new register bank for the run.
void take_snapshot() {
    chip_id = (int16_t)seq_in(SR_CHIP_ID);
    chip_rev = (int16_t)seq_in(SR_REVISION);
    ref_clock_mhz = (crtc_in(CR_CLOCK_CRYSTAL) & 0x80) ? 17.7315f : 14.31818f;
    bda_mode = (int8_t)mem_peek8(BDA_SEG, BDA_VIDEO_MODE);
}

static const char* const usage_long[] = {
    "\n USAGE: VCPROBE [-?] [-f[>fname]] [-d] [-m[c][r]]\n",
    "\n        -?         Display this message.",
    "\n        -f(>fname) dump registers value (to file 'fname'.)",
    "\n        -d         display DDC monitor EDID data.",
    "\n        -de        Dump DDC monitor EDID block.",
    "\n        -dv        Dump DDC monitor VDIF file.",
    "\n        -m         display supported extended mode by mode.",
    "\n        -ms        display supported extended mode using set mode.",
    "\n        -md        display supported extended mode using get default refr.",
    "\n        -mc        display supported extended mode ordered by color.",
    "\n        -mr        display supported extended mode ordered by resolution.\n",
};

static const char* const usage_short[] = {
    "\n USAGE: VCPROBE [-?] [-f[>fname]] [-d] [-m[c][r]]\n",
    "\n        -?         Display this message.",
    "\n        -f(>fname) dump registers value (to file 'fname'.)",
    "\n        -d         display DDC monitor EDID data.",
    "\n        -de        Dump DDC monitor EDID block.",
    "\n        -m         display supported extended mode by mode.",
    "\n        -mc        display supported extended mode by color.",
    "\n        -mr        display supported extended mode by resolution.\n",
};

void print_usage(int16_t long_form) {
    const char* const* lines = long_form ? usage_long : usage_short;
    int count = long_form ? (int)(sizeof usage_long / sizeof *usage_long)
                          : (int)(sizeof usage_short / sizeof *usage_short);
    for (int i = 0; i < count; ++i) print("%s", lines[i]);
}

// The options in the order they are tried; an argument matches when it
// begins with the text.
enum OptionAction { OPT_DUMP, OPT_DDC, OPT_MODES, OPT_LONG_USAGE, OPT_SHORT_USAGE };
struct Option {
    const char* text;
    uint8_t length;
    uint8_t action;
};
static const Option options[] = {
    {"-f", 2, OPT_DUMP},         {"-F", 2, OPT_DUMP},        {"-d", 2, OPT_DDC},
    {"-D", 2, OPT_DDC},          {"-m", 2, OPT_MODES},       {"-M", 2, OPT_MODES},
    {"-Help", 5, OPT_LONG_USAGE}, {"-h", 2, OPT_SHORT_USAGE}, {"-H", 2, OPT_SHORT_USAGE},
    {"-?", 2, OPT_SHORT_USAGE},
};

// The argument's character at pos, or NUL where the argument ends before it.
static int16_t arg_char(const char* arg, int pos) {
    for (int i = 0; i < pos; ++i)
        if (!arg[i]) return 0;
    return (int8_t)arg[pos];
}

static void run_option(uint8_t action, const char* arg) {
    switch (action) {
    case OPT_DUMP: dump_registers(); break;
    case OPT_DDC: ddc_command(arg_char(arg, 2), arg_char(arg, 3)); break;
    case OPT_MODES: list_extended_modes(arg_char(arg, 2)); break;
    case OPT_LONG_USAGE: print_usage(1); break;
    default: print_usage(0); break;
    }
}

int vcprobe_main(int argc, char** argv) {
    take_snapshot();
    for (int a = 1; a < argc; ++a)
        for (const Option& o : options)
            if (strncmp(argv[a], o.text, o.length) == 0) {
                run_option(o.action, argv[a]);
                return 0;
            }
    if (argc > 1)
        print_usage(0);
    else
        status_report();
    return 0;
}
