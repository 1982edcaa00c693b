// Entry: the start-up snapshot and the option walk.
#include "driver/entry.h"

#include "ddc/ddc.h"
#include "driver/usage.h"
#include "dump/dump.h"
#include "hw/startup.h"
#include "modes/modes.h"
#include "platform/runtime.h"
#include "report/report.h"

// The options in the order they are tried; an argument matches when it
// begins with the text.
enum OptionAction { OPT_DUMP, OPT_DDC, OPT_MODES, OPT_LONG_USAGE, OPT_SHORT_USAGE, OPT_ACTIONS };
struct Option {
    const char* text;
    uint8_t length;
    uint8_t action;
};
static const Option options[] = {
    {"-f", 2, OPT_DUMP},        {"-F", 2, OPT_DUMP},        {"-d", 2, OPT_DDC},           {"-D", 2, OPT_DDC},
    {"-m", 2, OPT_MODES},       {"-M", 2, OPT_MODES},       {"-Help", 5, OPT_LONG_USAGE}, {"-h", 2, OPT_SHORT_USAGE},
    {"-H", 2, OPT_SHORT_USAGE}, {"-?", 2, OPT_SHORT_USAGE},
};

// The argument's character at pos, or NUL where the argument ends before it.
static int16_t arg_char(const char* arg, int pos) {
    for (int i = 0; i < pos; ++i)
        if (!arg[i]) return 0;
    return (int8_t)arg[pos];
}

// Whether each action may set the video mode (by OptionAction): a word for
// each, or the build fails.
static const bool action_sets_mode[] = {false, true, true, false, false};
static_assert(sizeof action_sets_mode / sizeof *action_sets_mode == OPT_ACTIONS, "a word for every action");

// The option an argument picks, or nullptr when the table does not know it.
static const Option* option_of(const char* arg) {
    for (const Option& o : options)
        if (strncmp(arg, o.text, o.length) == 0) return &o;
    return nullptr;
}

bool arguments_set_video_mode(int argc, char** argv) {
    for (int a = 1; a < argc; ++a) {
        const Option* o = option_of(argv[a]);
        if (!o) return true;
        return action_sets_mode[o->action];
    }
    return false;
}

static void run_option(uint8_t action, const char* arg) {
    switch (action) {
    case OPT_DUMP: dump_registers(); break;
    case OPT_DDC: ddc_command(arg_char(arg, 2), arg_char(arg, 3)); break;
    case OPT_MODES:
        if (!list_extended_modes(arg_char(arg, 2))) print_usage(false);
        break;
    case OPT_LONG_USAGE: print_usage(true); break;
    default: print_usage(false); break;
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
        print_usage(false);
    else
        status_report();
    return 0;
}
