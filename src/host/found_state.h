// What a run cannot give back after it is cut short, and so is refused
// before it (unless --force): the board found in a VBE mode, which no mode
// set of the clean-up sets again, or driven by a kernel framebuffer driver,
// whose picture a mode set takes away.
#pragma once

#include <string>

#include "linuxpc/linux_pc.h"

namespace host {

// The framebuffer driver on the board ("vesafb", "efifb", "simpledrm"),
// from proc_fb (/proc/fb: "N NAME" a line) and the folder of the platform
// driver of simple framebuffers (bound devices are entries in it); empty:
// none.
std::string framebuffer_driver(const std::string& proc_fb, const std::string& simple_fb_driver_dir);

// What the board's BIOS answers to INT 10h AX=4F03h (return the current
// VBE mode): AL = 4Fh and AH = 0 a mode (BX), AL = 4Fh and AH other than 0
// a call that failed, any other AL a BIOS without VBE (the family's older
// boards have none), which is in no VBE mode. A call that failed or did
// not return leaves the board's state unknown.
struct VbeState {
    bool known = false;  // false: not known, why says why
    unsigned mode = 0;   // the VBE mode (100h and up) it is in; 0: a VGA mode, or no VBE
    std::string why;
};
VbeState vbe_state(linuxpc::LinuxPc& pc, uint64_t call_budget);

}  // namespace host
