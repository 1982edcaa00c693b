// The board's state as found, that a cut run could not give back.
#include "host/found_state.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "cpu/cpu.h"

namespace host {

namespace {

// Names of framebuffers in /proc/fb, and the driver each stands for.
struct FbName {
    const char* name;
    const char* driver;
};
const FbName fb_names[] = {
    {"VESA VGA", "vesafb"}, {"EFI VGA", "efifb"}, {"simpledrm", "simpledrm"}, {"simple", "simplefb"}};

constexpr uint32_t kVbeCurrentMode = 0x4F03;
constexpr uint8_t kVbeSupported = 0x4F;    // AL after a function that VBE knows
constexpr uint8_t kVbeDone = 0x00;         // AH after one that worked
constexpr unsigned kVbeModeMask = 0x3FFF;  // BX: the mode, without the clear and linear bits
constexpr unsigned kFirstVbeMode = 0x100;  // below: a VGA mode

}  // namespace

std::string framebuffer_driver(const std::string& proc_fb, const std::string& simple_fb_driver_dir) {
    std::ifstream fb(proc_fb);
    std::string line;
    std::string found;
    while (found.empty() && std::getline(fb, line))
        for (const FbName& n : fb_names)
            if (found.empty() && line.find(n.name) != std::string::npos) found = n.driver;
    if (!found.empty()) return found;
    DIR* d = opendir(simple_fb_driver_dir.c_str());
    if (!d) return "";
    for (dirent* e = readdir(d); e && found.empty(); e = readdir(d))
        if (std::strncmp(e->d_name, "simple-framebuffer.", 19) == 0) found = "simpledrm";
    closedir(d);
    return found;
}

VbeState vbe_state(linuxpc::LinuxPc& pc, uint64_t call_budget) {
    pc::Regs r{};
    r.eax() = kVbeCurrentMode;
    VbeState state;
    if (!cpu::call_vector(pc, 0x10, r, call_budget, state.why)) {
        state.why = "its VBE query (INT 10h AX=4F03h) did not return: " + state.why;
        return state;
    }
    if (r.al() != kVbeSupported) {
        state.known = true;  // no VBE: a VGA mode
        return state;
    }
    if (r.ah() != kVbeDone) {
        char text[80];
        std::snprintf(text, sizeof text, "its VBE query (INT 10h AX=4F03h) failed: AX=%04Xh", r.ax());
        state.why = text;
        return state;
    }
    unsigned mode = r.bx() & kVbeModeMask;
    state.known = true;
    state.mode = mode >= kFirstVbeMode ? mode : 0;
    return state;
}

}  // namespace host
