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

// The VBE mode the board is in (INT 10h 4F03h through its BIOS), or 0 when
// it is in a VGA mode or has no VBE.
unsigned vbe_mode(linuxpc::LinuxPc& pc, uint64_t call_budget);

}  // namespace host
