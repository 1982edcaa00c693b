// Host options: long options only, "--opt VALUE" or "--opt=VALUE". The
// first argument that is no host option, or everything after "--", is
// VCPROBE's own command line, so "vcprobe -d" runs VCPROBE -d.
#include "host/options.h"

namespace host {

// Written out by hand and not tied to the table of options below: an option added there needs its
// lines here too. main prints it with fputs, so a percent sign in it is plain text.
const char* const usage_text =
    "Usage: vcprobe [HOST OPTIONS] [--] [VCPROBE ARGUMENTS]\n"
    "Runs VCPROBE once on a simulated PC and prints its text screen: the rows\n"
    "that scrolled off, then the 25 rows of page 0.\n"
    "\n"
    "Host options (--opt VALUE or --opt=VALUE):\n"
    "  --adapter NAME|FILE   a built-in adapter (see --list-adapters) or a JSON\n"
    "                        adapter profile; default: the built-in \"default\"\n"
    "  --edid FILE           attach a DDC2 monitor whose EDID is FILE's raw bytes,\n"
    "                        128 a block\n"
    "  --no-monitor          no DDC monitor answers\n"
    "  --redirect FILE       VCPROBE's standard output goes to FILE byte for byte,\n"
    "                        as with VCPROBE > FILE at a DOS prompt\n"
    "  --screenshot FILE     the text screen as a VGA shows it, as a 720x400 PNG\n"
    "  --render plain|ansi|cells\n"
    "                        plain: the text of each row; ansi: the same with\n"
    "                        highlighted values in bright yellow (not when NO_COLOR\n"
    "                        is set); cells: each row's characters (T|) and\n"
    "                        attributes (A|); default: ansi on a terminal, else plain\n"
    "  --trace FILE          every port access and BIOS call, one a line\n"
    "  --com NAME|FILE       run a DOS program itself on the simulated PC, instruction\n"
    "                        by instruction on an emulated 386: VCPROBE.COM or\n"
    "                        VCSNAP.COM as built with vcprobe, or a .COM file (a\n"
    "                        path with a /); its arguments follow as VCPROBE's do\n"
    "  --hardware            run the DOS program (VCPROBE.COM, or --com) on this PC's\n"
    "                        own board, as root, on an x86 PC with a legacy video\n"
    "                        BIOS and no kernel graphics driver on the VGA: its\n"
    "                        BIOS code on the emulated 386, the VGA's ports on the\n"
    "                        hardware; -d, -m and VCSNAP set the video mode again\n"
    "  --force               with --hardware: run although a kernel graphics driver\n"
    "                        or the VGA text console has the board\n"
    "  --device [DOMAIN:]BUS:DEV.FN\n"
    "                        with --hardware: run on this PCI display function; a\n"
    "                        board the PC did not start (a second board, a UEFI\n"
    "                        PC's) is started by vcprobe from its own ROM\n"
    "  --rom FILE            with --hardware: start the board from FILE, its video\n"
    "                        BIOS image, where the board's own ROM cannot be read\n"
    "  --list-adapters       the built-in adapters with their descriptions\n"
    "  --help                this text\n"
    "  --version             the version of vcprobe\n"
    "\n"
    "Everything after \"--\", and everything from the first argument that is not a\n"
    "host option, is VCPROBE's own command line: vcprobe -d, vcprobe -- -f.\n"
    "Exit code: the program's own; 2 for a bad option or file; 3 when the run does not end by itself\n"
    "or, with --com, stops on a fault; with --hardware, 2 also when this PC is\n"
    "refused.\n";

namespace {

// The one setter that checks its value. The match is exact, case included, so "ANSI" throws.
// Render::automatic has no name here: it can only be the result of leaving --render out.
void set_render(Options& o, const std::string& v) {
    struct Way {
        const char* name;
        Render render;
    };
    static const Way ways[] = {{"plain", Render::plain}, {"ansi", Render::ansi}, {"cells", Render::cells}};
    for (const Way& w : ways)
        if (v == w.name) {
            o.render = w.render;
            return;
        }
    throw OptionError("--render " + v + ": not plain, ansi or cells");
}

// One row of the option table. The name is kept without its leading dashes, and set is called with
// an empty string when takes_value is false.
struct Option {
    const char* name;
    bool takes_value;
    void (*set)(Options&, const std::string&);
};

// The parser learns names, and whether a value follows, from this table alone. Each setter
// overwrites its field, so the last of a repeated option wins: "--com A --com B" leaves B. Lambdas
// that capture nothing convert to the plain function pointer in Option.
const Option options[] = {
    {"adapter", true, [](Options& o, const std::string& v) { o.adapter = v; }},
    {"edid", true, [](Options& o, const std::string& v) { o.edid_file = v; }},
    {"no-monitor", false, [](Options& o, const std::string&) { o.no_monitor = true; }},
    {"redirect", true, [](Options& o, const std::string& v) { o.redirect_file = v; }},
    {"screenshot", true, [](Options& o, const std::string& v) { o.screenshot = v; }},
    {"render", true, set_render},
    {"trace", true, [](Options& o, const std::string& v) { o.trace_file = v; }},
    {"com", true, [](Options& o, const std::string& v) { o.com = v; }},
    {"hardware", false, [](Options& o, const std::string&) { o.hardware = true; }},
    {"force", false, [](Options& o, const std::string&) { o.force = true; }},
    {"device", true, [](Options& o, const std::string& v) { o.device = v; }},
    {"rom", true, [](Options& o, const std::string& v) { o.rom_file = v; }},
    {"list-adapters", false, [](Options& o, const std::string&) { o.list_adapters = true; }},
    {"help", false, [](Options& o, const std::string&) { o.help = true; }},
    {"version", false, [](Options& o, const std::string&) { o.version = true; }},
};

// Compares whole names, so an abbreviation such as "--dev" is not found. The caller turns nullptr
// into an error.
const Option* find_option(const std::string& name) {
    for (const Option& o : options)
        if (name == o.name) return &o;
    return nullptr;
}

}  // namespace

// Works in two steps: the loop stores each option as it is read, and the checks on combinations
// come after it, so the order of the options does not matter to them. They also run before main
// looks at help or version: "--help --force" is an error, not the usage text.
Options parse_options(const std::vector<std::string>& args) {
    Options o;
    // Declared outside the loop because its final value marks where VCPROBE's own arguments begin.
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Steps over the "--" itself. With --com X -- -d, the value moves i to 1, the loop to 2,
        // and this to 3, so the program gets only -d. A second "--" is passed on to the program.
        if (arg == "--") {
            ++i;
            break;
        }
        // Leaves i on this argument, so it becomes the program's first one. An empty argument ends
        // the host options here too.
        if (arg.compare(0, 2, "--") != 0) break;
        size_t eq = arg.find('=');
        // With "--com=X", eq is 5 and three characters from position 2 give "com". Only the first
        // "=" splits: "--trace=a=b" has the value "a=b".
        std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const Option* opt = find_option(name);
        if (!opt) throw OptionError("unknown option --" + name + " (VCPROBE's own arguments may follow --)");
        std::string value;
        // Tests for the "=" and not for a value, so "--force=" is refused as well.
        if (!opt->takes_value) {
            if (eq != std::string::npos) throw OptionError("option --" + name + " takes no value");
        } else if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is the value whatever it looks like, even with leading dashes.
            // Advancing i keeps the loop from reading it again as an option.
            value = args[++i];
        }
        // Catches "--trace=", an empty next argument and a missing one alike. An empty string in
        // Options means that the option was not given, so it cannot pass as a value.
        if (opt->takes_value && value.empty()) throw OptionError("option --" + name + " needs a value");
        opt->set(o, value);
    }
    // When the loop ran through every argument, i equals args.size() and the program's command
    // line is empty.
    o.program_args.assign(args.begin() + (long)i, args.end());
    if (!o.edid_file.empty() && o.no_monitor) throw OptionError("options --edid and --no-monitor exclude each other");
    // Only the options that shape the simulated PC are refused; --com, --redirect, --trace and
    // --screenshot combine with --hardware.
    if (o.hardware && (!o.adapter.empty() || !o.edid_file.empty() || o.no_monitor))
        throw OptionError(
            "option --hardware runs on this PC's own board: --adapter, --edid and --no-monitor do not go with it");
    if (o.force && !o.hardware) throw OptionError("option --force goes only with --hardware");
    if (!o.device.empty() && !o.hardware) throw OptionError("option --device goes only with --hardware");
    if (!o.rom_file.empty() && !o.hardware) throw OptionError("option --rom goes only with --hardware");
    return o;
}

}  // namespace host
