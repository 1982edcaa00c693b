// The DOS program that --com names (VCPROBE.COM, VCSNAP.COM or a file), as
// either machine runs it, and what vcprobe says of a run of it that did
// not exit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "pc/text_console.h"

namespace host {

// The program --com names: the name it is typed as at the prompt, its
// bytes, and the buffers it hands the BIOS, where the build knows them.
struct ComProgram {
    std::string name;  // "VCPROBE"
    std::vector<uint8_t> image;
    std::vector<pc::ProgramBuffer> buffers;
};

// Instructions a run may take: the longest real run, a VCSNAP capture of
// about 22 million, nine times over (some 20 s on the emulated CPU).
constexpr uint64_t kComInstructionBudget = 200'000'000;

// A built-in name (VCPROBE.COM, VCSNAP.COM) or a file (a value with a /).
// Throws OptionError for a name the build does not have, a file that
// cannot be read or one too large for a .COM.
ComProgram load_com(const std::string& value);

// Whether the program's bytes are the VCPROBE.COM this build embeds (a
// file merely named so is not, nor is any program in a build without it).
bool is_embedded_vcprobe(const ComProgram& program);

// What vcprobe says on standard error of a run that did not exit: how it
// ended, then the CPU's message with CS:IP.
std::string ending_text(const cpu::ComResult& r);

}  // namespace host
