// vcprobe --hardware: the DOS program itself on the emulated CPU over this
// PC's own board (src/linuxpc), after the checks that protect the PC.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "host/com_program.h"
#include "host/options.h"
#include "linuxpc/linux_pc.h"

namespace host {

// Why this PC may not be run on; thrown before any port is touched.
struct HardwareRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether a run may set the video mode: the embedded VCPROBE.COM's own
// option table answers for its arguments; any other program is taken to.
bool sets_video_mode(const ComProgram& program, const std::vector<std::string>& args);

// A change to the board before the run: the tests' planted faults.
using BoardChange = void (*)(linuxpc::RunResources& resources);

// The whole of --hardware: refusals (exit 2), the run, the screen printed
// and the files written as for a run on the simulated PC; exit 3 when the
// run does not end.
int hardware_main(const Options& opt, BoardChange change = nullptr);

}  // namespace host
