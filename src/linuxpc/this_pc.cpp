// The checks of this PC before a run.
#include "linuxpc/this_pc.h"

#include "linuxpc/sys_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace linuxpc {

namespace {

constexpr uint32_t kVideoRom = pc::kVideoRomStart;
constexpr uint32_t kInt10Vector = 0x10 * 4;
const char* const kVgaConsoleName = "VGA+";  // the name the kernel's VGA text console registers
const char kVbeShimSignature[] = "VESA";     // OVMF's VBE shim for a legacy OS begins so
constexpr unsigned kRomBytesShown = 4;

}  // namespace

// Another option ROM can stand at C000:0000 when there is no VGA (QEMU's
// loader of a kernel does): a video BIOS is one that INT 10h leads into.
bool has_video_bios(const MemoryMap& memory) {
    if (memory.read(kVideoRom) != 0x55 || memory.read(kVideoRom + 1) != 0xAA) return false;
    uint32_t rom_bytes = memory.read(kVideoRom + 2) * 512u;
    uint32_t off = memory.read(kInt10Vector) | (uint32_t)memory.read(kInt10Vector + 1) << 8;
    uint32_t seg = memory.read(kInt10Vector + 2) | (uint32_t)memory.read(kInt10Vector + 3) << 8;
    uint32_t handler = seg * 16 + off;
    return handler >= kVideoRom && handler < kVideoRom + rom_bytes;
}

std::string video_rom_text(const MemoryMap& memory) {
    std::string bytes, text;
    for (unsigned i = 0; i < kRomBytesShown; ++i) {
        uint8_t b = memory.read(kVideoRom + i);
        char buf[8];
        std::snprintf(buf, sizeof buf, "%s%02Xh", i ? " " : "", b);
        bytes += buf;
        text += b >= 0x20 && b < 0x7F ? (char)b : '.';
    }
    std::string what = bytes + " (\"" + text + "\"";
    if (text == kVbeShimSignature) what += ", a UEFI firmware's VBE shim";
    return what + ")";
}

BoundDriver bound_driver(const std::vector<const PciFunction*>& vga, const std::string& devices_dir) {
    for (const PciFunction* f : vga) {
        if (f->driver.empty()) continue;
        struct stat st {};
        bool drm = stat((devices_dir + "/" + f->name + "/drm").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return {f->driver, f->name, drm};
    }
    return {};
}

std::string bound_driver(const std::vector<const PciFunction*>& vga) {
    for (const PciFunction* f : vga)
        if (!f->driver.empty()) return f->driver + " (on " + f->name + ")";
    return "";
}

std::string bound_vga_console(const std::string& vtconsole_dir) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(vtconsole_dir.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name).rfind("vtcon", 0) == 0) names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::string name = read_line(vtconsole_dir + "/" + n + "/name");
        if (name.find(kVgaConsoleName) != std::string::npos && read_line(vtconsole_dir + "/" + n + "/bind") == "1")
            return n + " (" + name + ")";
    }
    return "";
}

}  // namespace linuxpc
