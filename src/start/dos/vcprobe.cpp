// Start-up of VCPROBE.COM, its second half (start.S in src/platform/dos sets
// up the stack and the BSS): splits the DOS command tail into argv the way a
// DOS C runtime does and runs the program.
#include <stdint.h>

#include "driver/entry.h"
#include "platform/platform.h"
#include "start/cmdline.h"

// The PSP's command tail at 80h: a length byte, then the text ended by CR.
extern "C" uint8_t dos_cmd_tail[128];

namespace {

char program_name[] = "VCPROBE";
char* argv_words[ARGV_SLOTS];

}  // namespace

// Called by _start once the stack and the BSS are set up.
extern "C" [[noreturn]] void dos_start() {
    int argc = split_command_tail(dos_cmd_tail, program_name, argv_words);
    prog_exit(static_cast<uint8_t>(vcprobe_main(argc, argv_words)));
}
