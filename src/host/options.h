// The host options of vcprobe, and where VCPROBE's own arguments begin.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace host {

enum class Render { automatic, plain, ansi, cells };

struct Options {
    std::string adapter;        // built-in name or profile file; empty: the default adapter
    std::string edid_file;      // a DDC2 monitor with this EDID
    bool no_monitor = false;    // no DDC monitor answers
    std::string redirect_file;  // VCPROBE's standard output goes here
    std::string screenshot;     // a PNG of the text screen goes here
    std::string trace_file;     // every port access and BIOS call goes here
    std::string com;            // run this DOS program on the emulated CPU: a built-in name or a file
    bool hardware = false;      // run on this PC's own board
    bool force = false;         // ... although a kernel driver or text console has it
    std::string device;         // ... on this PCI function ("0000:01:01.0" or "01:01.0"); empty: the boot VGA
    std::string rom_file;       // ... started from this video BIOS image
    Render render = Render::automatic;
    bool list_adapters = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> program_args;  // VCPROBE's own command line
};

// A host option that cannot be used; what() names it.
struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Splits the command line (program name excluded) into host options and
// VCPROBE's arguments. Throws OptionError.
Options parse_options(const std::vector<std::string>& args);

// The text --help prints.
extern const char* const usage_text;

}  // namespace host
