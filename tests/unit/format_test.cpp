// The program's formatter against the host C library's snprintf: every
// format string the program holds, doubles given as their bits to
// format_binary64 against "%.*f" (the hard cases, padded as the program pads
// them), large seeded random samples, snprintf's truncation rules, and print
// on the simulated console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/format.h"
#include "sim_fixture.h"

namespace {

// Formats with both and says how they differ, if they do.
template <typename... A>
::testing::AssertionResult same_as_libc(const char* fmt, A... args) {
    static char want[4096], got[4096];
    int want_n = snprintf(want, sizeof want, fmt, args...);
    int got_n = format(got, sizeof got, fmt, args...);
    if (want_n == got_n && strcmp(want, got) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "format \"" << fmt << "\": libc \"" << want << "\" (" << want_n
                                         << "), ours \"" << got << "\" (" << got_n << ")";
}

// Our text for fmt, for expectations typed by hand.
template <typename... A>
std::string ours(const char* fmt, A... args) {
    char buf[512];
    int n = format(buf, sizeof buf, fmt, args...);
    EXPECT_EQ(n, (int)strlen(buf)) << fmt;
    return buf;
}

// The bits of a double, as the program hands its exact values over.
Binary64 bits_of(double x) {
    Binary64 b;
    static_assert(sizeof b == sizeof x, "a double is 64 bits");
    memcpy(&b, &x, sizeof b);
    return b;
}

// format_binary64 on x's bits against snprintf's "%.<prec>f" of x.
::testing::AssertionResult binary64_as_libc(double x, int prec) {
    static char want[4096], got[4096];
    int want_n = snprintf(want, sizeof want, "%.*f", prec, x);
    int got_n = format_binary64(got, sizeof got, bits_of(x), prec);
    if (want_n == got_n && strcmp(want, got) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "%." << prec << "f of " << x << ": libc \"" << want << "\" (" << want_n
                                         << "), ours \"" << got << "\" (" << got_n << ")";
}

// Our text of x with prec decimals.
std::string text_of(double x, int prec) {
    char buf[4096];
    int n = format_binary64(buf, sizeof buf, bits_of(x), prec);
    EXPECT_EQ(n, (int)strlen(buf)) << x;
    return buf;
}

// A double in a field, as the program shows one: its text at prec decimals
// through our_fmt ("%-6s MHz ") against libc_fmt ("%-6.2f MHz ") of x.
::testing::AssertionResult shown_as_libc(const char* libc_fmt, const char* our_fmt, double x, int prec) {
    static char want[4096], got[4096];
    int want_n = snprintf(want, sizeof want, libc_fmt, x);
    int got_n = format(got, sizeof got, our_fmt, text_of(x, prec).c_str());
    if (want_n == got_n && strcmp(want, got) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << libc_fmt << "\" of " << x << ": libc \"" << want << "\" (" << want_n
                                         << "), ours \"" << our_fmt << "\" \"" << got << "\" (" << got_n << ")";
}

const int int_values[] = {0,   1,   2,    7,     9,     10,        15,      16,      99, 100, 127,  128,  255,
                          256, 999, 4095, 65535, 65536, 123456789, INT_MAX, INT_MIN, -1, -5,  -128, -255, -65536};

// ---- the program's format strings ----------------------------------------------

TEST(FormatProgramStrings, OneIntegerEachAsLibc) {
    const char* formats[] = {"%x",
                             "%2.2X",
                             " %2.2X",
                             "  %02X\n",
                             "%02x ",
                             "%1X0  ",
                             "\n%1X0  ",
                             "%2X ",
                             "%X",
                             "%d",
                             "%dMHz",
                             "%dW X ",
                             "%dH(mm)",
                             "%2di",
                             "%2d ",
                             "%2di*",
                             "%2d*",
                             "%1d",
                             " (VESA%x), ",
                             "\nTiming %d:",
                             "\nTiming %d: ",
                             "Read EDID block %d failed !",
                             "Total %d EDID block.",
                             "\nEDID BLOCK %d:\n",
                             "%2.2X-",
                             "\nThis monitor is DDC%1d monitor."};
    for (const char* f : formats)
        for (int v : int_values) EXPECT_TRUE(same_as_libc(f, v)) << v;
}

TEST(FormatProgramStrings, TwoIntegersAsLibc) {
    const char* formats[] = {"%d.%d", "%dH X %dW (cm)", "%dX%d"};
    for (const char* f : formats)
        for (int a : int_values)
            for (int b : {0, 1, 9, 480, 1024, -7, INT_MIN}) EXPECT_TRUE(same_as_libc(f, a, b)) << a << " " << b;
}

TEST(FormatProgramStrings, LongHexAsLibc) {
    const unsigned long values[] = {0, 1, 0xF, 0xA0000, 0xE0000000, 0xFEBFFFFF, 0xFFFFFFFF, 0x12345678};
    for (unsigned long v : values) EXPECT_TRUE(same_as_libc("%lX", v)) << v;
}

TEST(FormatProgramStrings, StringsAndCharactersAsLibc) {
    const char* texts[] = {"",           "+",
                           "-",          "ON",
                           "OFF",        "1.5",
                           "Interlaced", "Non-Interlaced",
                           "25.175",     "A text that is longer than any field width in the program's formats"};
    for (const char* t : texts) {
        for (const char* f : {"%s", "%s ", "    %s ", "\n%s ", "%s MHz ", "%s, "}) EXPECT_TRUE(same_as_libc(f, t));
        EXPECT_TRUE(same_as_libc("%s, %s", t, "OFF"));
        for (int v : int_values) {
            EXPECT_TRUE(same_as_libc("%s, %d", t, v));
            EXPECT_TRUE(same_as_libc("%s (%X)", t, v));
        }
    }
    const char* colour_formats[] = {"%2X %1c-MONO ", "%2X %1c-2    ", "%2X %1c-4    ", "%2X %1c-16   ",
                                    "%2X %1c-256  ", "%2X %1c-32K  ", "%2X %1c-65K  ", "%2X %1c-TURE "};
    for (const char* f : colour_formats)
        for (int mode : {0x03, 0x5F, 0x100, 0x7})
            for (char letter : {'T', 'G', ' '}) EXPECT_TRUE(same_as_libc(f, mode, letter));
    for (int c = 1; c < 256; c++) {
        EXPECT_TRUE(same_as_libc("%c", c));
        EXPECT_TRUE(same_as_libc("%1c", c));
        EXPECT_TRUE(same_as_libc("\nVCPROBE -dv%c -- This function has not been implemented .\n", c));
    }
}

// The program's frequencies and fractions: "%.2fHz" shown as "%sHz" of two
// decimals, "%-6.2f MHz " as "%-6s MHz ", "%.10f" as ten decimals.
TEST(FormatProgramStrings, FrequenciesAsLibc) {
    const double values[] = {0.0,     25.175, 28.322, 31.5,   36.0,
                             40.0,    44.9,   50.0,   59.94,  65.0,
                             70.0864, 75.0,   108.0,  135.0,  14.31818 * 7.0 / 3.0,
                             999.995, 0.005,  0.015,  1000.0, 1e-9};
    for (double v : values) {
        EXPECT_TRUE(shown_as_libc("%.2fHz", "%sHz", v, 2));
        EXPECT_TRUE(shown_as_libc("%-6.2f MHz ", "%-6s MHz ", v, 2));
        EXPECT_TRUE(binary64_as_libc(v, 10));
    }
}

// Texts the program must show, typed from what it is meant to print.
TEST(FormatProgramStrings, KnownTexts) {
    EXPECT_EQ(ours(" ON (%d%)", 75), " ON (75)");
    EXPECT_EQ(ours(" ON (%d%)", 87), " ON (87)");
    EXPECT_EQ(ours(" ON (%d%)", 140), " ON (140)");
    EXPECT_EQ(ours("%x", 0x03), "3");
    EXPECT_EQ(ours("%x", 0x5F), "5f");
    EXPECT_EQ(ours(" (VESA%x), ", 0x104), " (VESA104), ");
    EXPECT_EQ(ours("%dX%d", 640, 480), "640X480");
    EXPECT_EQ(ours("%2X ", 0xB3), "B3 ");
    EXPECT_EQ(ours("%2X ", 0x5), " 5 ");
    EXPECT_EQ(ours("%2.2X-", 0x0F), "0F-");
    EXPECT_EQ(ours("%2.2X", 0x07), "07");
    EXPECT_EQ(ours("\n%1X0  ", 7), "\n70  ");
    EXPECT_EQ(ours("%02x ", 0xAB), "ab ");
    EXPECT_EQ(ours("  %02X\n", -1), "  FFFFFFFF\n");  // int is 32 bits in both builds
    EXPECT_EQ(ours("%lX", 0xFEBF0000UL), "FEBF0000");
    EXPECT_EQ(ours("%2di", 0x87 & 0x7F), " 7i");
    EXPECT_EQ(ours("%2d*", 75), "75*");
    EXPECT_EQ(ours("%sHz", text_of(70.0864, 2).c_str()), "70.09Hz");
    EXPECT_EQ(ours("%-6s MHz ", text_of(25.175, 2).c_str()), "25.18  MHz ");
    EXPECT_EQ(ours("%-6s MHz ", text_of(135.0, 2).c_str()), "135.00 MHz ");
    EXPECT_EQ(text_of(1.0 / 1024, 10), "0.0009765625");
    EXPECT_EQ(text_of(1023.0 / 1024, 10), "0.9990234375");
    EXPECT_EQ(ours("%d", INT_MIN), "-2147483648");
    EXPECT_EQ(ours("%s MHz ", "77"), "77 MHz ");
}

// A '%' before a character that is no conversion gives that character.
TEST(FormatConversions, UnknownConversionGivesTheCharacter) {
    EXPECT_EQ(ours("%)"), ")");
    EXPECT_EQ(ours("(%d%)", 5), "(5)");
    EXPECT_EQ(ours("100%%"), "100%");
    EXPECT_EQ(ours("%q%d", 3), "q3");
    EXPECT_EQ(ours("end%"), "end");
}

// '#' is read and ignored: the arguments after it stay in step.
TEST(FormatConversions, AlternateFlagIgnored) {
    EXPECT_EQ(ours("%#x %d", 255, 7), "ff 7");
    EXPECT_EQ(ours("%#5d|%s", 7, "x"), "    7|x");
}

TEST(FormatConversions, NullStringAsLibc) {
    const char* none = nullptr;
    EXPECT_TRUE(same_as_libc("[%s]", none));
    EXPECT_TRUE(same_as_libc("[%10s]", none));
    EXPECT_TRUE(same_as_libc("[%.3s]", none));
    EXPECT_TRUE(same_as_libc("[%.6s]", none));
}

// A precision bounds how much of a string is read: no NUL needed past it.
TEST(FormatConversions, StringPrecisionReadsNoFurther) {
    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(ours("[%.3s]", unterminated), "[abc]");
    EXPECT_EQ(ours("[%-5.2s]", unterminated), "[ab   ]");
}

// ---- doubles from their bits: exact rounding ----------------------------------

// Exact binary values, rounded ties to even. A double takes no flags; where
// a field is given, the text is shown in it through %s, as the program pads
// its values.
TEST(FormatDouble, RoundsTheExactValue) {
    struct Case {
        int prec;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {2, 0.125, "0.12"},  // a tie: to the even 2
        {2, 0.375, "0.38"},  // a tie: to the even 8
        {0, 2.5, "2"},
        {0, 3.5, "4"},
        {0, 0.5, "0"},
        {0, 1.5, "2"},
        {1, 0.25, "0.2"},
        {2, 1.005, "1.00"},  // 1.005 is 1.00499999999999989...
        {2, 9.995, "9.99"},  // 9.99499999999999957...
        {2, 0.015, "0.01"},  // 0.01499999999999999944...
        {2, 2.675, "2.67"},
        {20, 0.1, "0.10000000000000000555"},
        {2, 9.999, "10.00"},  // the carry runs into the integer part
        {0, 99.5, "100"},
        {0, 0.9999, "1"},
        {3, 999999.9999999, "1000000.000"},
        {6, 1.0, "1.000000"},
        {0, 1e22, "10000000000000000000000"},
        {0, 9007199254740993.0, "9007199254740992"},  // 2^53 + 1 is not a double
        {0, 18446744073709551616.0, "18446744073709551616"},
        {2, -0.0, "-0.00"},
        {2, -0.001, "-0.00"},
        {6, 0.0, "0.000000"},
        {1, -2.25, "-2.2"},
        {6, INFINITY, "inf"},
        {6, -INFINITY, "-inf"},
        {6, NAN, "nan"},
        {6, -NAN, "-nan"},
        {2, -3.14159, "-3.14"},
        {1, 1.0, "1.0"},
        {1, 2.25, "2.2"},
        {3, 5e-324, "0.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_of(c.value, c.prec), c.text) << c.value;
        EXPECT_TRUE(binary64_as_libc(c.value, c.prec));
    }
    EXPECT_EQ(ours("%-8s|", text_of(2.25, 1).c_str()), "2.2     |");
    EXPECT_TRUE(shown_as_libc("%-8.1f|", "%-8s|", 2.25, 1));
    EXPECT_EQ(ours("%8s", text_of(INFINITY, 6).c_str()), "     inf");
    EXPECT_TRUE(shown_as_libc("%8f", "%8s", INFINITY, 6));
}

TEST(FormatDouble, ExtremesAsLibc) {
    const double values[] = {DBL_MAX,
                             -DBL_MAX,
                             DBL_MIN,
                             -DBL_MIN,
                             5e-324,
                             DBL_MIN - 5e-324,
                             DBL_EPSILON,
                             1.0 - DBL_EPSILON / 2,
                             1e308,
                             1e-308,
                             0x1p1023,
                             0x1p-1022,
                             0x1.fffffffffffffp52,
                             0x1p53,
                             0x1p64,
                             0x1p-60,
                             123456789012345678.0};
    for (double v : values) {
        for (int prec : {6, 0, 1, 17, 40}) EXPECT_TRUE(binary64_as_libc(v, prec)) << v;
        EXPECT_TRUE(shown_as_libc("%400.3f", "%400s", v, 3));
        EXPECT_TRUE(shown_as_libc("%-400.3f|", "%-400s|", v, 3));
    }
    EXPECT_TRUE(binary64_as_libc(5e-324, 1100));  // every digit of the smallest double
    EXPECT_TRUE(binary64_as_libc(DBL_MIN, 1074));
}

TEST(FormatDouble, EveryKth1024AsLibc) {
    for (int k = 0; k < 1024; k++) EXPECT_TRUE(binary64_as_libc(k / 1024.0, 10)) << k;
}

// ---- random samples ----------------------------------------------------------------

// A random conversion: flags, width and precision, then conv.
std::string random_spec(std::mt19937_64& rng, const char* flags, int max_width, int max_prec, const char* conv) {
    std::string f = "%";
    for (const char* p = flags; *p; p++)
        if (rng() % 4 == 0) f += *p;
    if (rng() % 2) f += std::to_string(rng() % (max_width + 1));
    if (rng() % 4 != 0) f += "." + std::to_string(rng() % (max_prec + 1));
    return f + conv;
}

// A random field for a double as snprintf takes it ("%-12.3f") and as the
// program shows our text in it ("%-12s"); without a precision, 6 decimals.
struct DoubleField {
    std::string libc, ours;
    int prec;
};
DoubleField random_field(std::mt19937_64& rng, int max_width, int max_prec) {
    std::string f = rng() % 4 == 0 ? "%-" : "%";
    if (rng() % 2) f += std::to_string(rng() % (max_width + 1));
    DoubleField field = {f, f + "s", 6};
    if (rng() % 4 != 0) {
        field.prec = (int)(rng() % (max_prec + 1));
        f += "." + std::to_string(field.prec);
    }
    field.libc = f + "f";
    return field;
}

::testing::AssertionResult field_as_libc(const DoubleField& f, double x) {
    return shown_as_libc(f.libc.c_str(), f.ours.c_str(), x, f.prec);
}

// Counts the differences over n samples; shows the first few.
template <typename Draw>
int differences(int n, Draw draw) {
    int bad = 0;
    for (int i = 0; i < n; i++) {
        ::testing::AssertionResult r = draw();
        if (!r && ++bad <= 5) ADD_FAILURE() << r.message();
    }
    return bad;
}

double from_bits(uint64_t u) {
    double x;
    memcpy(&x, &u, sizeof x);
    return x;
}

TEST(FormatRandom, DoublesOverTheWholeRange) {
    std::mt19937_64 rng(1);
    EXPECT_EQ(differences(200000,
                          [&] {
                              DoubleField f = random_field(rng, 30, 40);
                              return field_as_libc(f, from_bits(rng()));
                          }),
              0);
}

// Magnitudes from 2^-80 to 2^80, where integer and fraction digits meet.
TEST(FormatRandom, DoublesOfModerateSize) {
    std::mt19937_64 rng(2);
    EXPECT_EQ(differences(700000,
                          [&] {
                              uint64_t exponent = 1023 - 80 + rng() % 161;
                              uint64_t bits = (rng() & 0x800FFFFFFFFFFFFFull) | exponent << 52;
                              DoubleField f = random_field(rng, 20, 25);
                              return field_as_libc(f, from_bits(bits));
                          }),
              0);
}

// Exact decimal ties: j / 2^q has q decimals, the last a 5.
TEST(FormatRandom, DoublesOnATie) {
    std::mt19937_64 rng(3);
    EXPECT_EQ(differences(300000,
                          [&] {
                              int q = 1 + (int)(rng() % 40);
                              double x = std::ldexp((double)(rng() >> 11 | 1), -q);
                              return binary64_as_libc(x, q - 1);
                          }),
              0);
}

TEST(FormatRandom, DoublesInTheProgramsRanges) {
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> mhz(0.0, 1000.0);
    EXPECT_EQ(differences(1000000,
                          [&] {
                              double v = mhz(rng);
                              if (rng() % 2) v = std::round(v * 1000) / 1000;  // three decimals, near a tie
                              if (rng() % 2) return shown_as_libc("%.2fHz", "%sHz", v, 2);
                              return shown_as_libc("%-6.2f MHz ", "%-6s MHz ", v, 2);
                          }),
              0);
    EXPECT_EQ(differences(200000,
                          [&] {
                              DoubleField f = random_field(rng, 15, 12);
                              return field_as_libc(f, (double)(rng() % 1024) / 1024);
                          }),
              0);
}

TEST(FormatRandom, Integers) {
    std::mt19937_64 rng(5);
    const char* convs[] = {"d", "i", "u", "x", "X", "ld", "lu", "lx", "lX"};
    EXPECT_EQ(differences(1000000,
                          [&] {
                              const char* conv = convs[rng() % 9];
                              std::string f =
                                  random_spec(rng, conv[0] == 'd' || conv[0] == 'i' ? "-0+ " : "-0", 20, 25, conv);
                              uint32_t u = (uint32_t)rng();
                              switch (rng() % 4) {
                              case 0: u &= 0xFF; break;
                              case 1: u = (uint32_t)(int32_t)(int8_t)u; break;  // small negatives
                              case 2: u = rng() % 2 ? 0x80000000u : 0; break;
                              default: break;
                              }
                              if (conv[0] != 'l') return same_as_libc(f.c_str(), (int)u);
                              if (conv[1] == 'd') return same_as_libc(f.c_str(), (long)(int32_t)u);
                              return same_as_libc(f.c_str(), (unsigned long)u);
                          }),
              0);
}

TEST(FormatRandom, StringsAndCharacters) {
    std::mt19937_64 rng(6);
    EXPECT_EQ(differences(300000,
                          [&] {
                              std::string text(rng() % 40, 'a');
                              for (char& c : text) c = (char)(' ' + rng() % 95);
                              if (rng() % 3 == 0) {
                                  std::string f = random_spec(rng, "-0", 20, 0, "c");
                                  return same_as_libc(f.c_str(), (int)(1 + rng() % 255));
                              }
                              std::string f = "<" + random_spec(rng, "-", 50, 45, "s") + ">";
                              return same_as_libc(f.c_str(), text.c_str());
                          }),
              0);
}

// ---- truncation --------------------------------------------------------------------

// For every buffer size up to past the text: the full length returned by
// write(buf, size), the text cut to size - 1 characters and ended by a NUL,
// nothing written beyond.
template <typename Write>
void check_cut_by(const std::string& full, const std::string& what, Write write) {
    for (size_t size = 0; size <= full.size() + 2; size++) {
        char got[600];
        memset(got, '~', sizeof got);
        EXPECT_EQ(write(got, size), (int)full.size()) << what << " size " << size;
        std::string want(sizeof got, '~');
        if (size > 0) {
            size_t kept = std::min(size - 1, full.size());
            want.replace(0, kept, full, 0, kept);
            want[kept] = '\0';
        }
        EXPECT_EQ(std::string(got, sizeof got), want) << what << " size " << size;
    }
}

template <typename... A>
void check_cut(const std::string& full, const char* fmt, A... args) {
    check_cut_by(full, fmt, [&](char* buf, size_t size) { return format(buf, size, fmt, args...); });
}

template <typename... A>
void check_cut_as_libc(const char* fmt, A... args) {
    char full[600];
    snprintf(full, sizeof full, fmt, args...);
    check_cut(full, fmt, args...);
}

// format_binary64 cut as snprintf cuts "%.<prec>f".
void check_cut_binary64(double x, int prec) {
    char full[600];
    snprintf(full, sizeof full, "%.*f", prec, x);
    check_cut_by(full, "binary64 " + std::to_string(x),
                 [&](char* buf, size_t size) { return format_binary64(buf, size, bits_of(x), prec); });
}

TEST(FormatTruncation, SmallBuffers) {
    check_cut_as_libc("%s, %d", "Memory", -1234);
    check_cut_binary64(25.175, 2);
    check_cut_binary64(1023.0 / 1024, 10);
    check_cut_binary64(-1e300, 1);
    char padded[600];
    snprintf(padded, sizeof padded, "%400.1f", -1e300);
    check_cut(padded, "%400s", text_of(-1e300, 1).c_str());
    check_cut_as_libc("%2X %1c-MONO ", 0x5F, 'G');
    check_cut(" ON (75)", " ON (%d%)", 75);
}

TEST(FormatTruncation, SizeZeroWritesNothing) {
    EXPECT_EQ(format(nullptr, 0, "%s %d", "abc", 12345), 9);
    char one = '~';
    EXPECT_EQ(format(&one, 1, "%d", 42), 2);
    EXPECT_EQ(one, '\0');
}

// ---- print -------------------------------------------------------------------------

// print reaches standard output whole, however long the text is.
TEST(FormatPrint, LongTextReachesStandardOutput) {
    OnMachine on(spine_profile());
    on.m.run().console.redirect_stdout = true;
    std::string line(150, 'x');
    int n = print("%s|%5d|\n%-200s|%s", line.c_str(), 42, "left", text_of(0.125, 2).c_str());
    std::string want = line + "|   42|\r\n" + "left" + std::string(196, ' ') + "|0.12";
    EXPECT_EQ(on.m.run().console.redirected, want);
    EXPECT_EQ(n, (int)want.size() - 1);  // the console adds the CR
}

}  // namespace
