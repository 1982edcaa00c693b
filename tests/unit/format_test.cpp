// The program's formatter against the host C library's snprintf: every
// format string the program holds, the hard cases of %f, large seeded random
// samples, snprintf's truncation rules, and print on the simulated console.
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

TEST(FormatProgramStrings, FrequenciesAsLibc) {
    const double values[] = {0.0,     25.175, 28.322, 31.5,   36.0,
                             40.0,    44.9,   50.0,   59.94,  65.0,
                             70.0864, 75.0,   108.0,  135.0,  14.31818 * 7.0 / 3.0,
                             999.995, 0.005,  0.015,  1000.0, 1e-9};
    for (double v : values)
        for (const char* f : {"%.2fHz", "%-6.2f MHz ", "%.10f"}) EXPECT_TRUE(same_as_libc(f, v)) << v;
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
    EXPECT_EQ(ours("%.2fHz", 70.0864), "70.09Hz");
    EXPECT_EQ(ours("%-6.2f MHz ", 25.175), "25.18  MHz ");
    EXPECT_EQ(ours("%-6.2f MHz ", 135.0), "135.00 MHz ");
    EXPECT_EQ(ours("%.10f", 1.0 / 1024), "0.0009765625");
    EXPECT_EQ(ours("%.10f", 1023.0 / 1024), "0.9990234375");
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
    EXPECT_EQ(ours("%#.0f|%s", 2.0, "x"), "2|x");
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

// ---- %f: exact rounding -----------------------------------------------------------

// Exact binary values, rounded ties to even.
TEST(FormatDouble, RoundsTheExactValue) {
    struct Case {
        const char* fmt;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"%.2f", 0.125, "0.12"},  // a tie: to the even 2
        {"%.2f", 0.375, "0.38"},  // a tie: to the even 8
        {"%.0f", 2.5, "2"},
        {"%.0f", 3.5, "4"},
        {"%.0f", 0.5, "0"},
        {"%.0f", 1.5, "2"},
        {"%.1f", 0.25, "0.2"},
        {"%.2f", 1.005, "1.00"},  // 1.005 is 1.00499999999999989...
        {"%.2f", 9.995, "9.99"},  // 9.99499999999999957...
        {"%.2f", 0.015, "0.01"},  // 0.01499999999999999944...
        {"%.2f", 2.675, "2.67"},
        {"%.20f", 0.1, "0.10000000000000000555"},
        {"%.2f", 9.999, "10.00"},  // the carry runs into the integer part
        {"%.0f", 99.5, "100"},
        {"%.0f", 0.9999, "1"},
        {"%.3f", 999999.9999999, "1000000.000"},
        {"%f", 1.0, "1.000000"},
        {"%.0f", 1e22, "10000000000000000000000"},
        {"%.0f", 9007199254740993.0, "9007199254740992"},  // 2^53 + 1 is not a double
        {"%.0f", 18446744073709551616.0, "18446744073709551616"},
        {"%.2f", -0.0, "-0.00"},
        {"%.2f", -0.001, "-0.00"},
        {"%f", 0.0, "0.000000"},
        {"%.1f", -2.25, "-2.2"},
        {"%f", INFINITY, "inf"},
        {"%f", -INFINITY, "-inf"},
        {"%f", NAN, "nan"},
        {"%f", -NAN, "-nan"},
        {"%08.2f", -3.14159, "-0003.14"},
        {"%-8.1f|", 2.25, "2.2     |"},
        {"%08f", INFINITY, "     inf"},  // no zeros before inf
        {"%+.1f", 1.0, "+1.0"},
        {"% .1f", 1.0, " 1.0"},
        {"%.3f", 5e-324, "0.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ours(c.fmt, c.value), c.text) << c.fmt;
        EXPECT_TRUE(same_as_libc(c.fmt, c.value));
    }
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
    for (double v : values)
        for (const char* f : {"%f", "%.0f", "%.1f", "%.17f", "%.40f", "%400.3f", "%-400.3f|"})
            EXPECT_TRUE(same_as_libc(f, v)) << v;
    EXPECT_TRUE(same_as_libc("%.1100f", 5e-324));  // every digit of the smallest double
    EXPECT_TRUE(same_as_libc("%.1074f", DBL_MIN));
}

TEST(FormatDouble, EveryKth1024AsLibc) {
    for (int k = 0; k < 1024; k++) EXPECT_TRUE(same_as_libc("%.10f", k / 1024.0)) << k;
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
                              std::string f = random_spec(rng, "-0+ ", 30, 40, "f");
                              return same_as_libc(f.c_str(), from_bits(rng()));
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
                              std::string f = random_spec(rng, "-0", 20, 25, "f");
                              return same_as_libc(f.c_str(), from_bits(bits));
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
                              char f[16];
                              snprintf(f, sizeof f, "%%.%df", q - 1);
                              return same_as_libc(f, x);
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
                              return same_as_libc(rng() % 2 ? "%.2fHz" : "%-6.2f MHz ", v);
                          }),
              0);
    EXPECT_EQ(differences(200000,
                          [&] {
                              std::string f = random_spec(rng, "-0", 15, 12, "f");
                              return same_as_libc(f.c_str(), (double)(rng() % 1024) / 1024);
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

// For every buffer size up to past the text: the full length returned, the
// text cut to size - 1 characters and ended by a NUL, nothing written beyond.
template <typename... A>
void check_cut(const std::string& full, const char* fmt, A... args) {
    for (size_t size = 0; size <= full.size() + 2; size++) {
        char got[600];
        memset(got, '~', sizeof got);
        EXPECT_EQ(format(got, size, fmt, args...), (int)full.size()) << fmt << " size " << size;
        std::string want(sizeof got, '~');
        if (size > 0) {
            size_t kept = std::min(size - 1, full.size());
            want.replace(0, kept, full, 0, kept);
            want[kept] = '\0';
        }
        EXPECT_EQ(std::string(got, sizeof got), want) << fmt << " size " << size;
    }
}

template <typename... A>
void check_cut_as_libc(const char* fmt, A... args) {
    char full[600];
    snprintf(full, sizeof full, fmt, args...);
    check_cut(full, fmt, args...);
}

TEST(FormatTruncation, SmallBuffers) {
    check_cut_as_libc("%s, %d", "Memory", -1234);
    check_cut_as_libc("%-6.2f MHz ", 25.175);
    check_cut_as_libc("%.10f", 1023.0 / 1024);
    check_cut_as_libc("%400.1f", -1e300);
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
    on.m.redirect_stdout = true;
    std::string line(150, 'x');
    int n = print("%s|%5d|\n%-200s|%.2f", line.c_str(), 42, "left", 0.125);
    std::string want = line + "|   42|\r\n" + "left" + std::string(196, ' ') + "|0.12";
    EXPECT_EQ(on.m.redirected, want);
    EXPECT_EQ(n, (int)want.size() - 1);  // the console adds the CR
}

}  // namespace
