#include "console/value.h"

#include <stdarg.h>

#include "platform/format.h"
#include "platform/platform.h"
#include "platform/runtime.h"

PROGRAM_STATE char out_buf[OUT_BUF_SIZE];

// Reads the cursor, writes the text in attribute 0Eh (cursor moves behind it),
// then one blank in attribute 07h at the new cursor, which stays.
void show_value(uint16_t length) {
    if (length > OUT_BUF_SIZE) length = OUT_BUF_SIZE;  // never past the buffer
    Regs r;
    memset(&r, 0, sizeof r);
    r.ah() = 0x03;
    bios_int10(r);
    uint16_t pos = r.dx();

    memset(&r, 0, sizeof r);
    r.ax() = 0x1301;
    r.bx() = 0x000E;
    r.cx() = length;
    r.dx() = pos;
    bios_int10_buffer(r, out_buf, OUT_BUF_SIZE, BUF_ES_BP);

    memset(&r, 0, sizeof r);
    r.ax() = 0x0920;
    r.bx() = 0x0007;
    r.cx() = 1;
    bios_int10(r);
}

void show_format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vformat(out_buf, sizeof out_buf, fmt, ap);
    va_end(ap);
    show_value((uint16_t)(n < OUT_BUF_SIZE ? n : OUT_BUF_SIZE - 1));
}

void show_binary64(const char* fmt, const Binary64& x, int prec) {
    char text[24];
    format_binary64(text, sizeof text, x, prec);
    show_format(fmt, text);
}

void show_text(const char* text) { show_format("%s", text); }
