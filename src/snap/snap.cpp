#include "snap/snap.h"

#include "hw/ports.h"
#include "hw/regs.h"
#include "platform/platform.h"
#include "snap/json.h"

// Standard output is the profile; the screen shows how far the capture got.
// Everything that changes the PC on the way (register banks, gates, locks,
// the timer gate, the PCI address latch, the video mode) is put back by the
// part that changed it; the screen is put back last.
int vcsnap_main() {
    uint8_t start_mode = mem_peek8(BDA_SEG, BDA_VIDEO_MODE);
    screen_save();
    // The registers before the first progress text: CRTC 0Eh/0Fh hold the
    // cursor location, which the text moves.
    json_open('{');
    json_newline();
    record_identification();
    record_registers();
    progress("VCSNAP: registers, frame");
    record_frame();
    progress(", video BIOS");
    record_video_bios(start_mode);
    progress(", DDC");
    record_ddc();
    progress(", PCI");
    record_pci();
    progress(", ROM");
    record_rom();
    json_newline();
    json_close('}');
    json_finish();
    progress(", done");
    select_new_regs();
    screen_restore();
    return 0;
}
