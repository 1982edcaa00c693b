#include "snap/json.h"

#include "platform/platform.h"

namespace {

constexpr uint16_t BUFFER_BYTES = 512;
PROGRAM_STATE char buffer[BUFFER_BYTES];
PROGRAM_STATE uint16_t used;
// A comma is due before the next member or element of the current level.
PROGRAM_STATE bool comma_due;
// A key was just written: its value follows without a comma.
PROGRAM_STATE bool after_key;
PROGRAM_STATE bool hex_first;
// A line break is due before the next member, element or closing bracket.
PROGRAM_STATE bool newline_due;
PROGRAM_STATE bool hex_spaced;

const char hex_digits[] = "0123456789ABCDEF";

void flush() {
    if (used) con_write(buffer, used);
    used = 0;
}

void put(char c) {
    if (used == BUFFER_BYTES) flush();
    buffer[used++] = c;
}

void puts_raw(const char* s) {
    while (*s) put(*s++);
}

void put_hex(uint32_t value, uint8_t digits) {
    while (digits--) put(hex_digits[(value >> (4 * digits)) & 0x0F]);
}

void put_decimal(uint32_t value) {
    char digits[10];
    uint8_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) put(digits[--n]);
}

// Every value and every key of an object or array starts here.
void begin_item() {
    if (!after_key && comma_due) put(',');
    if (newline_due) put('\n');
    newline_due = false;
    after_key = false;
    comma_due = true;
}

}  // namespace

void json_finish() {
    if (newline_due) put('\n');
    newline_due = false;
    flush();
}

void json_open(char bracket) {
    begin_item();
    put(bracket);
    comma_due = false;
}

void json_close(char bracket) {
    if (newline_due) put('\n');
    newline_due = false;
    put(bracket);
    comma_due = true;
}

void json_key(const char* key) {
    begin_item();
    put('"');
    puts_raw(key);
    puts_raw("\": ");
    after_key = true;
}

void json_key_hex(uint16_t index, uint8_t digits) {
    begin_item();
    put('"');
    put_hex(index, digits);
    puts_raw("\": ");
    after_key = true;
}

void json_byte(uint8_t value) {
    begin_item();
    put('"');
    put_hex(value, 2);
    put('"');
}

void json_word(uint16_t value) {
    begin_item();
    put('"');
    put_hex(value, 4);
    put('"');
}

void json_reg(int16_t value) {
    if (value < 0)
        json_null();
    else
        json_byte(static_cast<uint8_t>(value));
}

void json_uint(uint32_t value) {
    begin_item();
    put_decimal(value);
}

void json_fixed3(uint32_t thousandths) {
    begin_item();
    put_decimal(thousandths / 1000);
    put('.');
    uint32_t fraction = thousandths % 1000;
    put(static_cast<char>('0' + fraction / 100));
    put(static_cast<char>('0' + fraction / 10 % 10));
    put(static_cast<char>('0' + fraction % 10));
}

void json_bool(bool value) {
    begin_item();
    puts_raw(value ? "true" : "false");
}

void json_null() {
    begin_item();
    puts_raw("null");
}

void json_text(const char* text) {
    begin_item();
    put('"');
    for (; *text; ++text) {
        uint8_t c = static_cast<uint8_t>(*text);
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
            puts_raw("\\u00");
            put_hex(c, 2);
        } else {
            put(static_cast<char>(c));
        }
    }
    put('"');
}

void json_hex_begin(bool spaced) {
    begin_item();
    put('"');
    hex_first = true;
    hex_spaced = spaced;
}

void json_hex_byte(uint8_t value) {
    if (!hex_first && hex_spaced) put(' ');
    hex_first = false;
    put_hex(value, 2);
}

void json_hex_end() { put('"'); }

// Written before what follows, after its comma; con_write turns "\n" into CR LF, as DOS text files have it.
void json_newline() { newline_due = true; }
