// Option ROMs: read from sysfs or a file, and walked image by image in the
// PCI expansion ROM format.
#include "linuxpc/option_rom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace linuxpc {

namespace {

// The image header.
constexpr size_t kRomHeaderBytes = 0x1A;  // through the PCI data structure pointer
constexpr uint8_t kRomSignature[] = {0x55, 0xAA};
constexpr size_t kRomLength = 0x02;       // x86: the bytes placed and run, in 512-byte blocks
constexpr size_t kRomPcirPointer = 0x18;  // the PCI data structure's offset in the image
constexpr size_t kRomBlockBytes = 512;

// The PCI data structure.
const char kPcirSignature[] = "PCIR";
constexpr size_t kPcirVendor = 0x04;
constexpr size_t kPcirDevice = 0x06;
constexpr size_t kPcirDeviceList = 0x08;  // its offset to a list of device IDs ending in 0
constexpr size_t kPcirRevision = 0x0C;
constexpr uint8_t kPcirRevisionDeviceList = 3;  // the first revision with the list; before it 08h is reserved
constexpr size_t kPcirImageLength = 0x10;       // in 512-byte blocks
constexpr size_t kPcirCodeType = 0x14;
constexpr uint8_t kCodeTypeX86 = 0;
constexpr size_t kPcirIndicator = 0x15;
constexpr uint8_t kIndicatorLastImage = 0x80;
constexpr size_t kPcirBytes = 0x18;  // the structure up to the fields of the device list's revision

// The code types by number.
const char* const kCodeTypes[] = {"x86", "Open Firmware", "HP PA RISC", "EFI"};

// What opens and shuts a sysfs rom file: the kernel shuts it on the two
// bytes "0\n" at offset 0 in one write (as echo 0 writes them) and opens it
// on anything else.
const char kRomOpen[] = "1\n";
const char kRomShut[] = "0\n";

const char* code_type_name(uint8_t type) { return (size_t)type < std::size(kCodeTypes) ? kCodeTypes[type] : "unknown"; }

std::string hex(size_t value, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*zXh", digits, value);
    return buf;
}

unsigned word(const std::vector<uint8_t>& rom, size_t at) { return rom[at] | (unsigned)rom[at + 1] << 8; }

// Writes text at the start of the file at path (a fresh open's offset), in
// one write as echo does; errno tells why not.
bool write_start(const std::string& path, const char* text) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t n = std::strlen(text);
    bool ok = write(fd, text, n) == (ssize_t)n;
    int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

// All of fd, refused when it holds more than max bytes (limit says how many).
RomBytes read_bounded(int fd, const std::string& path, size_t max, const char* limit) {
    RomBytes out;
    std::vector<uint8_t> buf(max + 1);
    size_t got = 0;
    while (got < buf.size()) {
        ssize_t n = read(fd, buf.data() + got, buf.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.error = path + ": cannot read: " + std::strerror(errno);
            return out;
        }
        if (n == 0) break;
        got += (size_t)n;
    }
    if (got > max) {
        out.error = path + ": larger than " + limit;
        return out;
    }
    buf.resize(got);
    out.bytes = std::move(buf);
    out.status = got ? RomStatus::found : RomStatus::none;
    return out;
}

// All of the file at path (read_bounded).
RomBytes read_path(const std::string& path, size_t max, const char* limit) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        RomBytes out;
        out.error = path + ": cannot open: " + std::strerror(errno);
        return out;
    }
    RomBytes out = read_bounded(fd, path, max, limit);
    close(fd);
    return out;
}

// An image of the ROM as its header and PCI data structure place it.
struct Image {
    size_t at = 0;     // its first byte in the ROM
    size_t pcir = 0;   // its PCI data structure's first byte in the ROM
    size_t bytes = 0;  // its length by the PCI data structure
    std::string where;
};

// The image at offset at, or what keeps it from being one.
std::string find_image(const std::vector<uint8_t>& rom, size_t at, Image& im) {
    im.at = at;
    im.where = "image at " + hex(at, 4);
    size_t left = rom.size() - at;
    if (left < kRomHeaderBytes)
        return im.where + ": only " + std::to_string(left) + " bytes, less than an option ROM header";
    if (rom[at] != kRomSignature[0] || rom[at + 1] != kRomSignature[1])
        return im.where + ": no 55h AAh signature (found " + hex(rom[at], 2) + " " + hex(rom[at + 1], 2) + ")";
    size_t pointer = word(rom, at + kRomPcirPointer);
    if (pointer + kPcirBytes > left)
        return im.where + ": its PCI data structure pointer " + hex(pointer, 4) + " (offset 18h) leads past the " +
               std::to_string(rom.size()) + " bytes read";
    im.pcir = at + pointer;
    if (std::memcmp(&rom[im.pcir], kPcirSignature, 4) != 0)
        return im.where + ": no \"PCIR\" signature at its PCI data structure pointer " + hex(pointer, 4);
    im.bytes = word(rom, im.pcir + kPcirImageLength) * kRomBlockBytes;
    if (im.bytes == 0) return im.where + ": its PCI data structure gives an image length of 0";
    if (pointer + kPcirBytes > im.bytes)
        return im.where + ": its PCI data structure at " + hex(pointer, 4) + " lies outside its " +
               std::to_string(im.bytes) + " bytes";
    return "";
}

// Whether device is in the device list of im's PCI data structure (a
// structure of the revision that has one); error says when the list has no
// end inside the image.
bool in_device_list(const std::vector<uint8_t>& rom, const Image& im, unsigned device, std::string& error) {
    size_t list = word(rom, im.pcir + kPcirDeviceList);
    if (rom[im.pcir + kPcirRevision] < kPcirRevisionDeviceList || list == 0) return false;
    size_t end = std::min(rom.size(), im.at + im.bytes);
    for (size_t at = im.pcir + list; at + 2 <= end; at += 2) {
        unsigned id = word(rom, at);
        if (id == 0) return false;
        if (id == device) return true;
    }
    error = im.where + ": its device list at " + hex(im.pcir - im.at + list, 4) + " has no end inside the image";
    return false;
}

RomCheck refused(const std::string& error) {
    RomCheck c;
    c.error = error;
    return c;
}

// The image chosen to run, once its length byte and checksum hold.
RomCheck chosen(const std::vector<uint8_t>& rom, const Image& im, const std::string& note) {
    unsigned blocks = rom[im.at + kRomLength];
    size_t bytes = blocks * kRomBlockBytes;
    std::string length = im.where + ": its length byte (offset 2) ";
    if (blocks == 0) return refused(length + "is 0");
    if (bytes > rom.size() - im.at)
        return refused(length + "gives " + std::to_string(bytes) + " bytes, past the " + std::to_string(rom.size()) +
                       " bytes read");
    if (bytes > im.bytes)
        return refused(length + "gives " + std::to_string(bytes) + " bytes, more than the " + std::to_string(im.bytes) +
                       " of its PCI data structure's image length");
    uint8_t sum = 0;
    for (size_t i = im.at; i < im.at + bytes; ++i) sum = (uint8_t)(sum + rom[i]);
    if (sum != 0)
        return refused(im.where + ": its " + std::to_string(bytes) + " bytes sum to " + hex(sum, 2) +
                       ", not 0 (a bad checksum)");
    RomCheck c;
    c.ok = true;
    c.offset = im.at;
    c.length = bytes;
    c.note = note;
    return c;
}

}  // namespace

RomBytes read_sysfs_rom(const std::string& function_dir) {
    std::string path = function_dir + "/rom";
    if (!write_start(path, kRomOpen)) {
        RomBytes out;
        out.error = path + ": cannot enable reading: " + std::strerror(errno);
        return out;
    }
    RomBytes out = read_path(path, kSysfsRomMax, "1024 KB");
    if (!write_start(path, kRomShut) && out.status != RomStatus::error) {
        std::string why = std::strerror(errno);
        out = RomBytes{};
        out.error = path + ": cannot shut reading again: " + why;
    }
    return out;
}

RomBytes read_rom_file(const std::string& path) {
    RomBytes out;
    // Not held up by a FIFO or a device named in place of a file.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        out.error = path + ": " + std::strerror(errno);
        return out;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        out.error = path + ": not a regular file";
    else
        out = read_bounded(fd, path, kRomFileMax, "128 KB, the legacy option ROM area");
    close(fd);
    if (out.status == RomStatus::none) {
        out.status = RomStatus::error;
        out.error = path + ": empty";
    }
    return out;
}

RomCheck check_option_rom(const std::vector<uint8_t>& rom, uint16_t vendor, uint16_t device, bool force) {
    std::string function = hex(vendor, 4) + ":" + hex(device, 4);
    std::string passed;  // why each image walked is not the one to run
    Image sibling;
    std::string sibling_note;  // force: the first image for a sibling device
    size_t at = 0;
    for (int n = 0;; ++n) {
        if (n == kRomImagesMax)
            return refused("more than " + std::to_string(kRomImagesMax) + " images, none marked last");
        Image im;
        std::string error = find_image(rom, at, im);
        if (!error.empty()) return refused(error);
        unsigned im_vendor = word(rom, im.pcir + kPcirVendor), im_device = word(rom, im.pcir + kPcirDevice);
        bool exact = im_device == device || in_device_list(rom, im, device, error);
        if (!error.empty()) return refused(error);
        uint8_t code = rom[im.pcir + kPcirCodeType];
        std::string is_for = im.where + " is for " + hex(im_vendor, 4) + ":" + hex(im_device, 4);
        std::string why;
        if (im_vendor != vendor)
            why = is_for;
        else if (code != kCodeTypeX86)
            why = im.where + " has code type " + std::to_string(code) + " (" + code_type_name(code) + ")";
        else if (exact)
            return chosen(rom, im, "");
        else if (!force)
            why = is_for + ", a sibling (--force runs it)";
        else if (sibling_note.empty())
            sibling = im, sibling_note = is_for + ", a sibling of " + function + ": run as --force asks";
        if (!why.empty()) passed += (passed.empty() ? "" : "; ") + why;
        at += im.bytes;
        if ((rom[im.pcir + kPcirIndicator] & kIndicatorLastImage) || at >= rom.size()) break;
    }
    if (!sibling_note.empty()) return chosen(rom, sibling, sibling_note);
    return refused("no x86 image for " + function + ": " + passed);
}

}  // namespace linuxpc
