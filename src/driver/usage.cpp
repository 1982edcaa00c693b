/*
 * Prints one of two fixed help texts, picked by the caller's flag, entry by entry.
 */
#include "driver/usage.h"

#include "platform/format.h"

// Each entry starts with its own newline; the first also ends with one, which leaves a blank line
// under the heading.
static const char* const usage_long[] = {
    "\n USAGE: VCPROBE [-?] [-f[>fname]] [-d] [-m[c][r]]\n",
    "\n        -?         Display this message.",
    "\n        -f(>fname) dump registers value (to file 'fname'.)",
    "\n        -d         display DDC monitor EDID data.",
    "\n        -de        Dump DDC monitor EDID block.",
    "\n        -dv        Dump DDC monitor VDIF file.",
    "\n        -m         display supported extended mode by mode.",
    "\n        -ms        display supported extended mode using set mode.",
    "\n        -md        display supported extended mode using get default refr.",
    "\n        -mc        display supported extended mode ordered by color.",
    "\n        -mr        display supported extended mode ordered by resolution.\n",
};

// Leaves out -dv, -ms and -md, which only the long table lists.
static const char* const usage_short[] = {
    "\n USAGE: VCPROBE [-?] [-f[>fname]] [-d] [-m[c][r]]\n",
    "\n        -?         Display this message.",
    "\n        -f(>fname) dump registers value (to file 'fname'.)",
    "\n        -d         display DDC monitor EDID data.",
    "\n        -de        Dump DDC monitor EDID block.",
    "\n        -m         display supported extended mode by mode.",
    "\n        -mc        display supported extended mode by color.",
    "\n        -mr        display supported extended mode by resolution.\n",
};

void print_usage(bool long_form) {
    const char* const* lines = long_form ? usage_long : usage_short;
    // Taken from the arrays themselves, 11 or 8 entries, because the pointer in lines carries no
    // length; a new table entry is counted automatically.
    int count =
        long_form ? (int)(sizeof usage_long / sizeof *usage_long) : (int)(sizeof usage_short / sizeof *usage_short);
    // Going through %s keeps a percent sign in a text from acting as a conversion.
    for (int i = 0; i < count; ++i) print("%s", lines[i]);
}
