/*
 * Terminates the tail's text first, then points argv at words inside that buffer, which must
 * outlive argv.
 */
#include "start/cmdline.h"

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

int split_command_tail(uint8_t* tail, char* name, char** argv) {
    uint8_t len = tail[0];
    // At the cap of 126, the closing NUL lands on tail[127].
    if (len > TAIL_TEXT_MAX) len = TAIL_TEXT_MAX;
    char* text = reinterpret_cast<char*>(tail + 1);
    for (uint8_t i = 0; i < len; i++) {
        // Lowering len also ends the loop, so the first CR counts.
        if (text[i] == '\r') len = i;
    }
    text[len] = '\0';

    int argc = 0;
    argv[argc++] = name;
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
