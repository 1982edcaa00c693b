// A small JSON writer for the adapter profile VCSNAP.COM writes to standard
// output: objects, arrays, keys and the value types of the profile format,
// buffered into DOS writes of a few hundred bytes.
#pragma once

#include <stdint.h>

void json_open(char bracket);   // '{' or '['
void json_close(char bracket);  // '}' or ']'
void json_key(const char* key);
void json_key_hex(uint16_t index, uint8_t digits);  // a hexadecimal index as key
void json_byte(uint8_t value);                      // "D3"
void json_word(uint16_t value);                     // "4350"
void json_reg(int16_t value);                       // a byte, or null when negative
void json_uint(uint32_t value);                     // 123
void json_fixed3(uint32_t thousandths);             // 14267.703
void json_bool(bool value);
void json_null();
void json_text(const char* text);  // characters below 20h and above 7Eh escaped
// A "hex bytes" string: json_hex_byte()s, then json_hex_end(); spaced puts a
// blank between the bytes.
void json_hex_begin(bool spaced);
void json_hex_byte(uint8_t value);
void json_hex_end();
void json_newline();  // a line break inside the current object or array
void json_finish();   // the pending line break, then everything buffered out
