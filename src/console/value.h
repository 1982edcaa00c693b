// Highlighted value output: each value is formatted into out_buf and
// written in yellow at the cursor through the video BIOS.
#pragma once

#include <stdint.h>

#include "platform/binary64.h"

constexpr int OUT_BUF_SIZE = 102;
extern char out_buf[OUT_BUF_SIZE];

void show_value(uint16_t length);

// Formats one value into out_buf and shows it (the usual pair of steps).
void show_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Shows the double x with prec decimals, as "%.*f" prints it, through fmt,
// whose one conversion takes that text ("%sHz", "%-6s MHz ").
void show_binary64(const char* fmt, const Binary64& x, int prec);

// Shows a fixed text as one value.
void show_text(const char* text);
