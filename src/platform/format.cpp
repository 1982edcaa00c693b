// The program's one formatter. It writes into a caller's buffer with
// vsnprintf's rules, or to standard output through a small stack buffer, and
// prints doubles from their exact binary value with integer arithmetic only,
// so the DOS build (no C library, no libgcc, no coprocessor, 64 KB segment)
// prints the same bytes as the simulation.
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "platform/format.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace {

enum : uint8_t { F_LEFT = 1, F_ZERO = 2, F_PLUS = 4, F_SPACE = 8, F_ALT = 16 };
const char flag_chars[] = "-0+ #";  // bit n of the flags is flag_chars[n]
const char hex_digits[] = "0123456789ABCDEF";
const uint16_t pow10_16[] = {1, 10, 100, 1000, 10000};

// One conversion: its flags, field width and precision (-1 when none).
struct Conversion {
    uint8_t flags;
    int width;
    int prec;
};

// Where the text goes: a caller's buffer (cap = size - 1) or, for the
// console, a stack buffer of cap bytes written out whenever it fills.
struct Sink {
    char* buf;
    size_t cap;
    size_t pos;
    int count;  // characters produced, written or not
    bool console;
};

// Appends one character, counting it even when it no longer fits.
void put(Sink& s, char c) {
    if (s.pos < s.cap) s.buf[s.pos++] = c;
    s.count++;
    if (s.console && s.pos == s.cap) {
        con_write(s.buf, (uint16_t)s.pos);
        s.pos = 0;
    }
}

// Appends n copies of c (nothing when n <= 0).
void put_n(Sink& s, char c, int n) {
    while (n-- > 0) put(s, c);
}

// Appends the first n characters of t.
void put_str(Sink& s, const char* t, int n) {
    while (n-- > 0) put(s, *t++);
}

// Writes the left padding and the sign (none when 0) of a field whose body
// has len characters; returns the blanks still owed on the right.
int field_start(Sink& s, const Conversion& sp, char sign, int len) {
    int pad = sp.width - (sign != 0) - len;
    if (!(sp.flags & (F_LEFT | F_ZERO))) put_n(s, ' ', pad);
    if (sign) put(s, sign);
    if ((sp.flags & (F_LEFT | F_ZERO)) == F_ZERO) put_n(s, '0', pad);
    return (sp.flags & F_LEFT) ? pad : 0;
}

// The sign in front of a signed number: '-', or '+' or ' ' by the flags.
char sign_of(bool neg, uint8_t flags) { return neg ? '-' : (flags & F_PLUS) ? '+' : (flags & F_SPACE) ? ' ' : 0; }

// %d %i %u %x %X. unsigned long is the widest type the program passes; it is
// 32 bits on DOS, so its division is the processor's own.
void put_int(Sink& s, Conversion& sp, unsigned long u, bool neg, char conv) {
    char sign = 0;
    char digits[sizeof(unsigned long) * 3];
    unsigned base = 10;
    char lower = 0;
    if (conv == 'x' || conv == 'X') {
        base = 16;
        if (conv == 'x') lower = 0x20;  // 'A' | 20h is 'a'; the digits 0-9 already have it
    } else if (conv != 'u') {
        sign = sign_of(neg, sp.flags);
    }
    int n = 0;
    while (u) {
        digits[n++] = (char)(hex_digits[u % base] | lower);
        u /= base;
    }
    int prec = 1;
    if (sp.prec >= 0) {
        prec = sp.prec;
        sp.flags &= (uint8_t)~F_ZERO;
    }
    int zeros = prec > n ? prec - n : 0;
    int right = field_start(s, sp, sign, zeros + n);
    put_n(s, '0', zeros);
    while (n) put(s, digits[--n]);
    put_n(s, ' ', right);
}

// %s, %c, inf and nan: the sign (none when 0) and len characters of t,
// blank-padded ('0' does not apply). Not inlined: the 16-bit code is smaller.
__attribute__((noinline)) void put_text(Sink& s, Conversion& sp, char sign, const char* t, int len) {
    sp.flags &= (uint8_t)~F_ZERO;
    int right = field_start(s, sp, sign, len);
    put_str(s, t, len);
    put_n(s, ' ', right);
}

// ---- exact decimal expansion of a double ----------------------------------
//
// |x| = M * 2^E with M below 2^53 is held as a fixed-point number in 16-bit
// words, least significant first: the fraction fills words [0, fw), the
// integer part lies above. A double's fraction has at most 1074 bits (68
// words) and its integer part at most 1024 bits (64 words). The integer part
// is turned into decimal by dividing it by 10000 in place; each remainder is
// stored from the top of the array down, where the shrinking quotient never
// reaches (for the largest double two words stay free), so the 309 digits
// need no buffer of their own.
enum { FIX_WORDS = 80 };

struct Fixed {
    int fw;  // fraction words
    int lo;  // fraction words below lo are zero
    int hi;  // fraction words from hi up to fw are zero
    uint16_t w[FIX_WORDS];
};

// Loads |x| from the double's bits (little-endian 16-bit words).
void fix_load(Fixed& f, const uint16_t* bits) {
    memset(f.w, 0, sizeof f.w);
    uint16_t m[4] = {bits[0], bits[1], bits[2], (uint16_t)(bits[3] & 0x000F)};
    int e = (bits[3] >> 4) & 0x7FF;
    if (e)
        m[3] |= 0x0010;  // the implicit leading 1 of a normal number
    else
        e = 1;  // subnormal: same scale as the smallest normal
    int exp2 = e - 1075;
    // A fraction of k bits is shifted up to a whole number of words.
    int k = exp2 < 0 ? -exp2 : 0;
    int shift = exp2 < 0 ? (-k & 15) : exp2;
    f.fw = (k + (-k & 15)) / 16;
    int q = shift / 16;
    for (int j = 0; j < 4; j++) {
        uint32_t t = (uint32_t)m[j] << (shift & 15);
        f.w[q + j] |= (uint16_t)t;
        f.w[q + j + 1] |= (uint16_t)(t >> 16);
    }
    f.lo = 0;
    f.hi = f.fw;
    while (f.hi > 0 && f.w[f.hi - 1] == 0) f.hi--;
}

// Multiplies the fraction by ten and returns the digit that leaves it.
unsigned fix_next_digit(Fixed& f) {
    uint32_t carry = 0;
    for (int i = f.lo; i < f.hi; i++) {
        uint32_t t = (uint32_t)f.w[i] * 10 + carry;
        f.w[i] = (uint16_t)t;
        carry = t >> 16;
    }
    while (f.lo < f.hi && f.w[f.lo] == 0) f.lo++;
    if (f.hi < f.fw) {
        if (carry) f.w[f.hi++] = (uint16_t)carry;  // still below the top word
        return 0;
    }
    return carry;
}

// Turns the integer part into base-10000 chunks stored from the top of the
// array down; returns the index of the most significant chunk.
int fix_int_chunks(Fixed& f, bool carry_in) {
    int hi = FIX_WORDS - 1;
    while (hi > f.fw && f.w[hi] == 0) hi--;
    hi++;  // integer words are [fw, hi)
    if (carry_in) {
        int i = f.fw;
        while (++f.w[i] == 0) i++;
        if (i >= hi) hi = i + 1;
    }
    int top = FIX_WORDS;
    do {
        uint32_t rem = 0;
        for (int i = hi; i-- > f.fw;) {
            uint32_t t = rem << 16 | f.w[i];
            f.w[i] = (uint16_t)(t / 10000);
            rem = t % 10000;
        }
        while (hi > f.fw && f.w[hi - 1] == 0) hi--;
        f.w[--top] = (uint16_t)rem;
    } while (hi > f.fw);
    return top;
}

// True when the rest of the fraction rounds the last digit up: above one
// half, or exactly one half with an odd last digit (ties to even).
bool fix_rounds_up(const Fixed& f, unsigned last_digit) {
    if (f.fw == 0) return false;
    uint16_t top = f.w[f.fw - 1];
    if (top != 0x8000) return top > 0x8000;
    for (int i = f.lo; i < f.fw - 1; i++)
        if (f.w[i]) return true;
    return (last_digit & 1) != 0;
}

// Appends the last n decimal digits of v (v below 10000).
void put_chunk(Sink& s, unsigned v, int n) {
    while (n--) put(s, (char)('0' + v / pow10_16[n] % 10));
}

// Loads |x| and works out its first prec decimals, adding one at decimal
// bump and zeroing those after it (bump > prec: no rounding), and writes
// them to out if given. Returns the decimal that rounding up lands on: the
// last one that is not 9, 0 when the carry reaches the integer part, or
// prec + 1 when the rest of the fraction rounds down.
int decimals(Fixed& f, const uint16_t* bits, int prec, Sink* out, int bump) {
    fix_load(f, bits);
    unsigned d = f.w[f.fw] & 1;  // parity of the units, for prec 0
    int last_non9 = 0;
    for (int i = 1; i <= prec; i++) {
        d = fix_next_digit(f);
        if (d != 9) last_non9 = i;
        if (i >= bump) d = i == bump ? d + 1 : 0;
        if (out) put(*out, (char)('0' + d));
    }
    return fix_rounds_up(f, d) ? last_non9 : prec + 1;
}

// The exact value rounded to prec decimals, ties to even, as glibc's "%.*f"
// prints it: a '-' for the sign bit, "inf" and "nan" as they are. f is
// scratch.
__attribute__((noinline)) void put_double(Sink& s, const uint16_t* bits, int prec, Fixed& f) {
    if (bits[3] & 0x8000) put(s, '-');
    if ((bits[3] & 0x7FF0) == 0x7FF0) {
        bool nan = (bits[3] & 0x000F) || bits[2] || bits[1] || bits[0];
        put_str(s, nan ? "nan" : "inf", 3);
        return;
    }
    // The decimals are worked out twice: first to see where rounding up
    // stops, then to write them; the integer part is written in between.
    int bump = decimals(f, bits, prec, nullptr, prec + 1);
    int top = fix_int_chunks(f, bump == 0);
    int first = f.w[top];
    int n = 1;
    while (n < 4 && first >= pow10_16[n]) n++;
    put_chunk(s, (unsigned)first, n);
    for (int i = top + 1; i < FIX_WORDS; i++) put_chunk(s, f.w[i], 4);
    if (prec > 0) put(s, '.');
    decimals(f, bits, prec, &s, bump);
}

// A double from its bits. The 160-byte scratch number lives in this frame
// so that put_double's and format_binary64's locals stay within short 16-bit
// offsets.
__attribute__((noinline)) void put_f(Sink& s, const uint16_t* bits, int prec) {
    Fixed f;
    put_double(s, bits, prec, f);
}

// Reads a decimal number (width or precision) at *p.
int read_number(const char*& p) {
    int n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
    return n;
}

// Formats fmt with the arguments in ap into s; returns the full length.
int run(Sink& s, const char* fmt, va_list ap) {
    for (char c; (c = *fmt++) != 0;) {
        if (c != '%') {
            put(s, c);
            continue;
        }
        Conversion sp = {0, 0, -1};
        for (;;) {
            int i = 0;
            while (flag_chars[i] && flag_chars[i] != *fmt) i++;
            if (!flag_chars[i]) break;
            sp.flags |= (uint8_t)(1 << i);
            fmt++;
        }
        sp.width = read_number(fmt);
        if (*fmt == '.') {
            fmt++;
            sp.prec = read_number(fmt);
        }
        bool is_long = false;
        while (*fmt == 'l' || *fmt == 'h') is_long |= *fmt++ == 'l';
        c = *fmt++;
        switch (c) {
        case 0:  // a lone '%' at the end
            return s.count;
        case 'd':
        case 'i': {
            long v = is_long ? va_arg(ap, long) : va_arg(ap, int);
            put_int(s, sp, v < 0 ? 0UL - (unsigned long)v : (unsigned long)v, v < 0, c);
            break;
        }
        case 'u':
        case 'x':
        case 'X': put_int(s, sp, is_long ? va_arg(ap, unsigned long) : va_arg(ap, unsigned), false, c); break;
        case 'c': {
            char ch = (char)va_arg(ap, int);
            put_text(s, sp, 0, &ch, 1);
            break;
        }
        case 's': {
            const char* t = va_arg(ap, const char*);
            if (!t) t = (sp.prec >= 0 && sp.prec < 6) ? "" : "(null)";
            int len = 0;
            while ((sp.prec < 0 || len < sp.prec) && t[len]) len++;
            put_text(s, sp, 0, t, len);
            break;
        }
        default:  // "%%" and any other character: the character itself
            put(s, c);
            break;
        }
    }
    return s.count;
}

}  // namespace

int vformat(char* buf, size_t size, const char* fmt, va_list ap) {
    Sink s = {buf, size ? size - 1 : 0, 0, 0, false};
    int n = run(s, fmt, ap);
    if (size) buf[s.pos] = 0;
    return n;
}

int format_binary64(char* buf, size_t size, const Binary64& x, int prec) {
    Sink s = {buf, size ? size - 1 : 0, 0, 0, false};
    put_f(s, x.w, prec);
    if (size) buf[s.pos] = 0;
    return s.count;
}

int format(char* buf, size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vformat(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

int print(const char* fmt, ...) {
    char chunk[64];
    Sink s = {chunk, sizeof chunk, 0, 0, true};
    va_list ap;
    va_start(ap, fmt);
    int n = run(s, fmt, ap);
    va_end(ap);
    if (s.pos) con_write(chunk, (uint16_t)s.pos);
    return n;
}
