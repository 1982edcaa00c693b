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

// Why this PC's display cannot be run on; empty when it can. The run
// drives a VGA's registers: there must be a VGA-compatible controller
// (PCI class 0300h, interface 00h), or no PCI display function at all (an
// ISA VGA). A display of another class (QEMU's bochs-display, 0380h, a
// frame buffer with no VGA registers) is refused naming its class, before
// any port is touched, as a run on it would fail half-way through its
// first mode set. With no VGA function, a function whose class reads all
// ones leaves it unknown whether an ISA VGA is the display: refused too.
std::string display_refusal(const std::vector<linuxpc::PciFunction>& all);

// A change to the board before the run, and a moment after the program's
// end: the tests' planted faults.
using BoardChange = void (*)(linuxpc::RunResources& resources);
using AfterRun = void (*)();

// The whole of --hardware: refusals (exit 2), the run, the screen printed
// and the files written as for a run on the simulated PC; exit 3 when the
// run does not end. A signal that asks to end it ends the process by that
// signal, after a word on what it cut.
int hardware_main(const Options& opt, BoardChange change = nullptr, AfterRun after_run = nullptr);

}  // namespace host
