// Start-up of VCSNAP.COM: start.S (src/platform/dos) sets up the stack and
// the BSS and calls dos_start, as it does for VCPROBE.COM. VCSNAP takes no
// arguments.
#include "platform/platform.h"
#include "snap/snap.h"

extern "C" [[noreturn]] void dos_start() { prog_exit(static_cast<uint8_t>(vcsnap_main())); }
