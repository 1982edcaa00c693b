// PCI functions from sysfs.
#include "linuxpc/pci_sysfs.h"

#include "linuxpc/sys_file.h"
#include "pc/pc.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace linuxpc {

namespace {

constexpr uint64_t kResourceIo = 0x100;   // IORESOURCE_IO in a resource line's flags
constexpr uint64_t kResourceMem = 0x200;  // IORESOURCE_MEM
constexpr int kBarLines = 6;              // the resource lines of BARs 0-5
constexpr size_t kConfigFileMax = 4096;   // PCI Express's extended configuration space

// The last component of the link's target, so a driver link ending in "/drivers/nvidiafb" gives
// "nvidiafb"; empty when the path is missing or no link. readlink does not terminate what it
// stores, hence the byte kept back for the zero.
std::string link_name(const std::string& path) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return "";
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    return slash ? slash + 1 : target;
}

// The lines of BARs 0-5 in the resource file: start, end and flags each.
void bar_ranges(const std::string& resource_path, PciFunction& f) {
    std::ifstream in(resource_path);
    unsigned long long start, end, flags;
    // A missing file or a line that does not parse ends the loop, and the ranges found so far
    // stay.
    for (int n = 0; n < kBarLines && in >> std::hex >> start >> end >> flags; ++n) {
        // An unused BAR reads as zeros; it still counts as one of the six lines.
        if (end < start || end == 0) continue;
        // With start no greater than end, the bound on end keeps both casts to 16 bits lossless.
        if ((flags & kResourceIo) && end <= 0xFFFF) f.io_bars.push_back({(uint16_t)start, (uint16_t)end});
        if (flags & kResourceMem) f.memory_bars.push_back({start, end});
    }
}

}  // namespace

std::vector<PciFunction> pci_functions(const std::string& devices_dir) {
    std::vector<PciFunction> out;
    DIR* dir = opendir(devices_dir.c_str());
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        unsigned domain, bus, dev, fn;
        char extra;
        // The trailing %c catches a name with text after the function number: it makes the count
        // 5, not 4. "." and ".." match nothing.
        if (std::sscanf(e->d_name, "%x:%x:%x.%x%c", &domain, &bus, &dev, &fn, &extra) != 4) continue;
        // These bounds also let bus and devfn fit a byte each: device 1Fh, function 7 packs to
        // FFh.
        if (domain != 0 || bus > 0xFF || dev > 0x1F || fn > 7) continue;
        PciFunction f;
        std::string at = devices_dir + "/" + e->d_name;
        f.bus = (uint8_t)bus;
        f.devfn = (uint8_t)(dev << 3 | fn);
        f.name = e->d_name;
        f.config_path = at + "/config";
        // config_read opens config_path, which must be set by now.
        f.vendor = (uint16_t)config_read(f, 0x00, 2);
        f.device = (uint16_t)config_read(f, 0x02, 2);
        // The dword's low byte is the revision: 03000002h gives class 030000h.
        f.class_code = config_read(f, 0x08, 4) >> 8;
        f.boot_vga = read_line(at + "/boot_vga") == "1";
        f.driver = link_name(at + "/driver");
        bar_ranges(at + "/resource", f);
        out.push_back(f);
    }
    closedir(dir);
    // readdir promises no order. Bus 1, devfn 00h (100h) sorts after bus 0, devfn FFh.
    std::sort(out.begin(), out.end(), [](const PciFunction& a, const PciFunction& b) {
        return (a.bus << 8 | a.devfn) < (b.bus << 8 | b.devfn);
    });
    return out;
}

// The pointers lead into all, which must outlive them and not be resized.
std::vector<const PciFunction*> vga_functions(const std::vector<PciFunction>& all) {
    std::vector<const PciFunction*> vga, boot;
    for (const PciFunction& f : all) {
        if ((f.class_code & 0xFFFF00) != kClassVga) continue;
        vga.push_back(&f);
        if (f.boot_vga) boot.push_back(&f);
    }
    return boot.empty() ? vga : boot;
}

uint32_t config_read(const PciFunction& f, unsigned offset, unsigned bytes) {
    uint8_t buf[4] = {};
    int fd = open(f.config_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return pc::all_ones(bytes);
    ssize_t n = pread(fd, buf, bytes, offset);
    close(fd);
    // A short read counts as a failure, so no partly filled value gets out.
    if (n != (ssize_t)bytes) return pc::all_ones(bytes);
    uint32_t v = 0;
    // Lowest byte first, whatever the host's order: 86h, 80h give 8086h.
    for (unsigned i = 0; i < bytes; ++i) v |= (uint32_t)buf[i] << (8 * i);
    return v;
}

void config_write(const PciFunction& f, unsigned offset, unsigned bytes, uint32_t value) {
    uint8_t buf[4];
    for (unsigned i = 0; i < bytes; ++i) buf[i] = (uint8_t)(value >> (8 * i));
    int fd = open(f.config_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t n = pwrite(fd, buf, bytes, offset);
    (void)n;
    close(fd);
}

std::vector<uint8_t> config_bytes(const PciFunction& f) {
    std::vector<uint8_t> out(kConfigFileMax);
    int fd = open(f.config_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    ssize_t n = pread(fd, out.data(), out.size(), 0);
    close(fd);
    // Cut to what was read, since guarded_change takes the size as the end of the known bytes.
    out.resize(n > 0 ? (size_t)n : 0);
    return out;
}

std::string class_text(const PciFunction& f) {
    char text[48];
    std::snprintf(text, sizeof text, "PCI class %04Xh, interface %02Xh", (unsigned)(f.class_code >> 8),
                  (unsigned)(f.class_code & 0xFF));
    return text;
}

}  // namespace linuxpc
