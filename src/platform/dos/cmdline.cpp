// Second half of the start-up: splits the DOS command tail into argv the way
// a DOS C runtime does and runs the program.
#include <stdint.h>

#include "driver/entry.h"
#include "platform/platform.h"

// The PSP's command tail at 80h: a length byte, then the text ended by CR.
extern "C" uint8_t dos_cmd_tail[128];

namespace {

// The tail holds at most 126 characters before its CR, so at most 63 words.
constexpr uint8_t TAIL_TEXT_MAX = 126;
constexpr int ARGV_SLOTS = 1 + (TAIL_TEXT_MAX + 1) / 2 + 1;

char program_name[] = "VCPROBE";
char* argv_words[ARGV_SLOTS];

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Cuts the tail in place into NUL-terminated words; returns argc.
int split_tail(char** argv) {
    uint8_t len = dos_cmd_tail[0];
    if (len > TAIL_TEXT_MAX) len = TAIL_TEXT_MAX;
    char* text = reinterpret_cast<char*>(dos_cmd_tail + 1);
    for (uint8_t i = 0; i < len; i++) {
        if (text[i] == '\r') len = i;
    }
    text[len] = '\0';

    int argc = 0;
    argv[argc++] = program_name;
    char* p = text;
    while (*p != '\0') {
        if (is_blank(*p)) {
            *p++ = '\0';
            continue;
        }
        argv[argc++] = p;
        while (*p != '\0' && !is_blank(*p)) p++;
    }
    argv[argc] = nullptr;
    return argc;
}

}  // namespace

// Called by _start once the stack and the BSS are set up.
extern "C" [[noreturn]] void dos_start() {
    int argc = split_tail(argv_words);
    prog_exit(static_cast<uint8_t>(vcprobe_main(argc, argv_words)));
}
