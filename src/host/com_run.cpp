// Loading the program --com names and running it on the simulated PC.
#include "host/com_run.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/embedded.h"
#include "host/options.h"
#include "platform/sim/bridge.h"

namespace host {

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = (char)std::toupper((unsigned char)c);
    return s;
}

// "VCPROBE" for VCPROBE.COM and for /some/path/vcprobe.com.
std::string typed_name(const std::string& value) {
    std::string base = value.substr(value.find_last_of('/') + 1);
    std::string name = upper(base);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

ComProgram builtin(const std::string& value) {
    for (int i = 0; i < embedded_com_count; ++i) {
        const EmbeddedCom& e = embedded_coms[i];
        if (upper(value) != e.name) continue;
        ComProgram p{typed_name(value), std::vector<uint8_t>(e.bytes, e.bytes + e.size), {}};
        for (int b = 0; b < e.buffer_count; ++b)
            p.buffers.push_back(sim::ProgramBuffer{sim::kProgramBase + e.buffers[b].offset, e.buffers[b].size});
        return p;
    }
    if (embedded_com_count == 0)
        throw OptionError("--com " + value + ": this vcprobe was built without the DOS programs; give a file");
    throw OptionError("--com " + value + ": not VCPROBE.COM or VCSNAP.COM; a file needs a / in its name (./" + value +
                      ")");
}

// Reads at most one byte more than a .COM can hold, so that a large file
// (or a device) is refused without being read whole.
ComProgram from_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw OptionError("--com " + path + ": cannot be read: " + std::strerror(errno));
    std::vector<uint8_t> bytes(cpu::kComMaxBytes + 1);
    size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (error) throw OptionError("--com " + path + ": cannot be read: " + std::strerror(error));
    bytes.resize(n);
    if (bytes.size() > cpu::kComMaxBytes)
        throw OptionError("--com " + path + ": more than the " + std::to_string(cpu::kComMaxBytes) +
                          " bytes a .COM can be");
    return ComProgram{typed_name(path), bytes, {}};
}

}  // namespace

ComProgram load_com(const std::string& value) {
    return value.find('/') == std::string::npos ? builtin(value) : from_file(value);
}

cpu::ComResult run_com(sim::Machine& m, const ComProgram& program, const std::vector<std::string>& args,
                       uint64_t budget) {
    sim::start_run(m, program.name, args);
    m.program_buffers = program.buffers;
    cpu::ComRun run;
    run.image = program.image;
    run.args = args;
    run.psp_segment = sim::kProgramSegment;
    run.instruction_budget = budget;
    return cpu::run_com(m, run);
}

}  // namespace host
