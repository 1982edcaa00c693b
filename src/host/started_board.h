// The board a run on this PC is on: the boot VGA that the PC's BIOS
// started, as always, or any other display function (a second board, a
// UEFI PC's), which vcprobe starts itself from its own ROM under its own
// small system BIOS (linuxpc/own_bios.h), the legacy VGA ranges routed to
// it for the run (linuxpc/routing.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/options.h"
#include "linuxpc/linux_pc.h"
#include "linuxpc/pci_sysfs.h"

namespace host {

// The function that --device names, "DOMAIN:BUS:DEV.FN" or "BUS:DEV.FN"
// (domain 0, the only one mechanism #1 reaches), or null; throws
// HardwareRefused for a name of another form.
const linuxpc::PciFunction* named_function(const std::vector<linuxpc::PciFunction>& all, const std::string& name);

// The board of the run: with --device, the function it names, which must
// be a VGA-compatible controller; without, the boot VGA, or the one VGA
// function; null: no PCI display (an ISA VGA). Refuses a name that is no
// function or no display controller, and, with no boot VGA among several
// display functions, lists them and asks for --device.
const linuxpc::PciFunction* choose_board(const Options& opt, const std::vector<linuxpc::PciFunction>& all);

// The functions of the run's PCI view: all but the display functions
// other than board, so that the program reports the named board even when
// two of the family are in the PC.
std::vector<linuxpc::PciFunction> view_of(const std::vector<linuxpc::PciFunction>& all,
                                          const linuxpc::PciFunction& board);

// The video BIOS image the board is started from, checked: --rom's file,
// else the function's ROM through sysfs (its ROM BAR, enabled for the
// read by the kernel), else through its ROM BAR as found, read from
// dev_mem (linuxpc/rom_bar.h). Refuses when none gives one, or the image
// is not one for this function (--force passes an image for a sibling
// device); note says what --force let through.
std::vector<uint8_t> board_image(const Options& opt, const linuxpc::PciFunction& board, int dev_mem, std::string& note);

// Runs the board's start entry (C000:0003, AX = bus << 8 | devfn) as the
// firmware, within budget instructions, and takes what it left as the
// run's start; empty on success, else why it did not end.
std::string start_board(linuxpc::LinuxPc& pc, const linuxpc::PciFunction& board, uint64_t budget);

}  // namespace host
