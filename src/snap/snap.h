// VCSNAP: records what this PC answers to everything VCPROBE asks (registers
// of both banks, the video ROM, the video BIOS's answers, VBE/DDC and the
// monitor's EDID, the PCI BIOS and configuration spaces, the frame period)
// and writes it to standard output as one adapter profile.
#pragma once

#include <stdint.h>

// The whole capture; the exit code, 0 whatever the machine answered.
int vcsnap_main();

// The parts of the profile, each written as its fields (record.cpp), in the
// order vcsnap_main calls them.
void record_identification();
void record_registers();
void record_frame();
void record_video_bios(uint8_t start_mode);
void record_ddc();
void record_pci();
void record_rom();

// Progress on the screen through the video BIOS (screen.cpp), and the
// text page saved at the start and put back at the end.
void progress(const char* text);
void screen_save();
void screen_restore();
// Sets the mode the PC was found in again, after a mode set of the capture.
void restore_mode(uint8_t mode);
