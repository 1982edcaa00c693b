// A board's option ROM, read and checked before any of its code runs. The
// ROM is a chain of images; each begins 55h AAh with a word at 18h that
// points to its PCI data structure ("PCIR"), which names the vendor and
// device the image is for, its code type, its length and whether it is the
// last image. An x86 image's byte 2 is its length in 512-byte blocks: the
// bytes placed at C0000h and run, which sum to 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace linuxpc {

constexpr size_t kRomFileMax = 128 * 1024;    // C0000h-DFFFFh, the legacy option ROM area
constexpr size_t kSysfsRomMax = 1024 * 1024;  // bound on a ROM read from the kernel
constexpr int kRomImagesMax = 32;             // bound on the images of one ROM

enum class RomStatus {
    found,  // bytes hold the ROM as read
    none,   // the kernel gave 0 bytes: no ROM on this path
    error,  // error says why, naming the file
};

struct RomBytes {
    RomStatus status = RomStatus::error;
    std::vector<uint8_t> bytes;
    std::string error;
};

// The ROM of the function whose sysfs folder is function_dir
// (/sys/bus/pci/devices/0000:01:01.0): "1\n" written to its rom file lets
// it be read, "0\n" after, on every path that wrote the first, shuts it
// again. none: 0 bytes, the empty shadow a UEFI PC's boot VGA offers.
RomBytes read_sysfs_rom(const std::string& function_dir);

// The ROM in a file the user names: a regular file of at most kRomFileMax bytes.
RomBytes read_rom_file(const std::string& path);

// A further reader, through the function's ROM BAR where sysfs offers only
// an empty shadow, gives its bytes as a RomBytes too, for the same check.

struct RomCheck {
    bool ok = false;
    size_t offset = 0;  // ok: where the image to run begins in the ROM
    size_t length = 0;  // ok: its bytes by its length byte, from offset
    std::string note;   // ok: what force let through, to print; empty when nothing
    std::string error;  // refused: what was wrong
};

// The image of rom to run for the function vendor:device: the first x86
// image whose PCI data structure names the function (its device ID or one
// in its device list), with its length and checksum right. force: when no
// image names the device, the first x86 image for another device of the
// same vendor (a sibling) is run, with a note.
RomCheck check_option_rom(const std::vector<uint8_t>& rom, uint16_t vendor, uint16_t device, bool force);

}  // namespace linuxpc
