// Standard output as a DOS C runtime's text mode writes it.
#include "platform/console.h"
#include "platform/platform.h"

// Standard output is handle 1. Text goes out in chunks of at most 64 bytes,
// each "\n" as CR LF, and all of it before return so that the cursor stands
// right behind it.
void con_write(const char* text, uint16_t len) {
    char chunk[64];
    uint16_t n = 0;
    for (uint16_t i = 0; i < len; i++) {
        if (n > sizeof chunk - 2) {
            dos_write(1, chunk, n);
            n = 0;
        }
        if (text[i] == '\n') chunk[n++] = '\r';
        chunk[n++] = text[i];
    }
    if (n != 0) dos_write(1, chunk, n);
}
