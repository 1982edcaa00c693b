// Highlighted value output: each value is formatted into out_buf and
// written in yellow at the cursor through the video BIOS.
#pragma once

#include <stdint.h>

constexpr int OUT_BUF_SIZE = 102;
extern char out_buf[OUT_BUF_SIZE];

void show_value(uint16_t length);

// Formats one value into out_buf and shows it (the usual pair of steps).
void show_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Shows a fixed text as one value.
void show_text(const char* text);
