// The -d family: DDC level, the decoded EDID, the EDID block dump.
#pragma once

#include <stdint.h>

// One detailed timing descriptor of a VESA EDID block 0, unpacked.
struct DetailedTiming {
    const char* interlace_text;  // one of interlace_texts
    const char* stereo_text;     // one of stereo_texts
    const char* sync_text;       // one of sync_type_texts
    int16_t pixel_clock_mhz;     // whole MHz, the fraction dropped
    int16_t h_image_mm;
    int16_t v_image_mm;
    int16_t h_active;
    int16_t v_active;
    int16_t h_blanking;
    int16_t v_blanking;
    int16_t h_sync_offset;
    int16_t v_sync_offset;
    int16_t h_sync_width;
    int16_t v_sync_width;
    uint8_t h_border;  // one side
    uint8_t v_border;  // one side
};

// The record that decode_detailed_timing fills.
extern DetailedTiming detailed_timing;

// The -d option: letter is the argument's third character, next its fourth
// (each 0 where the argument ends; above 7Fh they arrive negative).
void ddc_command(int16_t letter, int16_t next);

// edid_buf as a hexadecimal table headed by the block number.
void dump_edid_block(uint16_t block);

// EDID block 0 in edid_buf as a labelled report.
void report_edid();

// Unpacks one 18-byte descriptor into detailed_timing; 0 (record untouched)
// when all 18 bytes are 0, else 1.
int16_t decode_detailed_timing(const uint8_t* descriptor);

// A 10-bit colour coordinate as a fraction of 1024 ("N/A" for 0) in
// out_buf; returns the text's length.
uint16_t format_chromaticity(uint16_t value);
