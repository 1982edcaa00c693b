// Cross-check of the -d report with Debian's edid-decode, which decodes the
// same EDID files independently: every field that both programs show must
// agree. Where the two differ by design, the comparison says so.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "vcprobe_run.h"

namespace {

const char* const kEdidDecode = "/usr/bin/edid-decode";
const std::string kEdid = std::string(TEST_DATA_DIR) + "/edid/";

bool has_edid_decode() {
    struct stat st;
    return stat(kEdidDecode, &st) == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) v.push_back(line);
    return v;
}

std::string edid_decode_output(const std::string& file) {
    std::string cmd = std::string(kEdidDecode) + " -s '" + file + "' 2>/dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::vector<std::string> fixtures() {
    std::vector<std::string> files;
    for (const char* dir : {"edge/", "monitors/"}) {
        std::string path = kEdid + dir;
        DIR* d = opendir(path.c_str());
        if (!d) continue;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".bin") files.push_back(path + name);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// ---- what each program shows ------------------------------------------------

struct Timing {  // an established or standard timing
    int width = 0, height = 0;
    bool interlaced = false;
    double hz = 0;
    std::string aspect;
};

struct Detailed {  // one detailed timing as a program shows it
    int clock_mhz = 0;
    double clock_exact = 0;
    int h_active = 0, v_active = 0;
    int h_mm = 0, v_mm = 0;  // 0: not shown
    bool interlaced = false;
    int h_blank = 0, v_blank = 0;  // VCPROBE's blanking
    int h_front = 0, h_sync = 0, h_back = 0, h_border = 0;
    int v_front = 0, v_sync = 0, v_back = 0, v_border = 0;
    std::string h_pol, v_pol;            // edid-decode: "P", "N" or ""
    std::string sync_text, stereo_text;  // VCPROBE's texts; edid-decode: its notes in brackets
};

struct Slot {  // one of the four descriptors of block 0
    enum Kind { None, Timing, Other } kind = None;
    std::string what;  // edid-decode's line for a descriptor that is not a timing
    Detailed t;
};

struct Shown {
    std::string manufacturer;
    std::string product, serial;  // as shown; "" when edid-decode shows none
    int week = -1, year = -1;     // edid-decode; -1 when not shown
    std::string month;            // VCPROBE
    int version = -1, revision = -1;
    int h_cm = 0, v_cm = 0;  // 0: not shown
    std::string gamma;
    std::vector<std::string> chroma;  // 8 coordinates as shown
    std::vector<Timing> established, standard;
    Slot slots[4];
};

int to_int(const std::string& s) { return std::stoi(s); }

// The number that ends a text, blanks after it ignored.
int last_number(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return to_int(s.substr(s.rfind(' ') + 1));
}

// VCPROBE's report, from the screen rows that vcprobe printed.
Shown parse_vcprobe(const std::vector<std::string>& rows) {
    Shown v;
    std::smatch m;
    enum { Head, Established, Standard, Descriptors } part = Head;
    static const std::regex id_re(R"(^Manufacture: (.{3})   Product code: (\S+)$)");
    static const std::regex sn_re(R"(^S/N: (\S+)   DATE: (?:N/A|(\w{3}), (\d+))   EDID Version: (\d+)\.(\d+)$)");
    static const std::regex size_re(
        R"(^Max Image Size: (?:(\d+)H X (\d+)W \(cm\)|N/A)   Display Transfer Characteristic\(gamma\): (\S+)$)");
    static const std::regex chroma_re(R"(^\w+ +[XY]: (\S+)    \w+ +[XY]: (\S+)$)");
    static const std::regex est_re(R"(^(\d+)X(\d+)-(\d+)(i?)Hz *$)");
    static const std::regex std_re(
        R"(^Timing (\d): H Active Pixels (\d+) Image Aspect Ratio (\S+) Refresh Rate (\d+)$)");
    static const std::regex dtd_re(R"(^Timing (\d): Pixel Clock: (\d+)MHz Interlace: (None|YES)$)");
    static const std::regex image_re(R"(^          Image Size: (?:(\d+)W X (\d+)H\(mm\)|N/A) Display: (.*)$)");
    static const std::regex input_re(R"(^          Input: (.*)$)");
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& row = rows[i];
        if (std::regex_match(row, m, id_re)) {
            v.manufacturer = m[1];
            v.product = m[2];
        } else if (std::regex_match(row, m, sn_re)) {
            v.serial = m[1];
            if (m[2].matched) {
                v.month = m[2];
                v.year = to_int(m[3]);
            }
            v.version = to_int(m[4]);
            v.revision = to_int(m[5]);
        } else if (std::regex_match(row, m, size_re)) {
            if (m[1].matched) {
                v.v_cm = to_int(m[1]);  // the vertical size stands first
                v.h_cm = to_int(m[2]);
            }
            v.gamma = m[3];
        } else if (std::regex_match(row, m, chroma_re)) {
            v.chroma.push_back(m[1]);
            v.chroma.push_back(m[2]);
        } else if (row.rfind("Established Timings:", 0) == 0) {
            part = Established;
        } else if (row.rfind("Standard Timings:", 0) == 0) {
            part = Standard;
        } else if (row.rfind("Detailed Timing Description:", 0) == 0) {
            part = Descriptors;
        } else if (part == Established && row.size() > 1 && row[0] == ' ') {
            for (size_t at = 1; at < row.size(); at += 15) {
                std::string entry = row.substr(at, 15);
                if (std::regex_match(entry, m, est_re)) {
                    Timing t;
                    t.width = to_int(m[1]);
                    t.height = to_int(m[2]);
                    t.hz = to_int(m[3]);
                    t.interlaced = m[4] == "i";
                    v.established.push_back(t);
                } else {
                    ADD_FAILURE() << "established timing not understood: '" << entry << "'";
                }
            }
        } else if (part == Standard && std::regex_match(row, m, std_re)) {
            Timing t;
            t.width = to_int(m[2]);
            t.aspect = m[3];
            t.hz = to_int(m[4]);
            v.standard.push_back(t);
        } else if (part == Descriptors && std::regex_match(row, m, dtd_re) && i + 7 < rows.size()) {
            Slot& s = v.slots[to_int(m[1])];
            s.kind = Slot::Timing;
            Detailed& t = s.t;
            t.clock_mhz = to_int(m[2]);
            t.interlaced = m[3] == "YES";
            std::smatch im;
            if (std::regex_match(rows[i + 1], im, image_re)) {
                if (im[1].matched) {
                    t.h_mm = to_int(im[1]);
                    t.v_mm = to_int(im[2]);
                }
                t.stereo_text = im[3];
            } else {
                ADD_FAILURE() << "image size row not understood: " << rows[i + 1];
            }
            if (std::regex_match(rows[i + 2], im, input_re)) t.sync_text = im[1];
            int* left[5] = {&t.h_active, &t.h_blank, &t.h_front, &t.h_sync, &t.h_border};
            int* right[5] = {&t.v_active, &t.v_blank, &t.v_front, &t.v_sync, &t.v_border};
            for (int k = 0; k < 5; ++k) {
                const std::string& pair = rows[i + 3 + (size_t)k];
                // Each value is the last word of its half; the right half starts at column 40.
                *left[k] = last_number(pair.substr(0, 40));
                *right[k] = last_number(pair.substr(40));
            }
            i += 7;
        }
    }
    return v;
}

// edid-decode's decoding of block 0.
Shown parse_edid_decode(const std::string& text) {
    Shown e;
    std::vector<std::string> lines = lines_of(text);
    std::smatch m;
    static const std::regex timing_re(R"(^    .*?: +(\d+)x(\d+)(i?) +([\d.]+) Hz +(\d+:\d+))");
    static const std::regex dtd_re(
        R"(^    DTD \d+: +(\d+)x(\d+)(i?) +([\d.]+) Hz +\S+ +[\d.]+ kHz +([\d.]+) MHz(?: \((.*)\))?$)");
    static const std::regex h_re(
        R"(^ +Hfront +(-?\d+) Hsync +(\d+) Hback +(-?\d+)(?: Hpol ([PN]))?(?: Hborder (\d+))?)");
    static const std::regex v_re(
        R"(^ +Vfront +(-?\d+) Vsync +(\d+) Vback +(-?\d+)(?: Vpol ([PN]))?(?: Vborder (\d+))?)");
    static const std::regex mm_re(R"((\d+) mm x (\d+) mm)");
    static const std::regex colour_re(R"(^    (?:Red|Green|Blue|White) *: (\S+), (\S+)$)");
    enum { Head, Established, Standard, Descriptors } part = Head;
    int slot = -1;
    bool v_seen = false;
    for (const std::string& line : lines) {
        if (line.rfind("----------------", 0) == 0 || line.rfind("Checksum:", 0) == 0) break;  // block 0 only
        if (std::regex_search(line, m, std::regex(R"(^    Manufacturer: (.*)$)")))
            e.manufacturer = m[1];
        else if (std::regex_search(line, m, std::regex(R"(^    Model: (\d+)$)")))
            e.product = m[1];
        else if (std::regex_search(line, m, std::regex(R"(^    Serial Number: (\d+)$)")))
            e.serial = m[1];
        else if (std::regex_search(line, m, std::regex(R"(^    Made in: week (\d+) of (\d+)$)"))) {
            e.week = to_int(m[1]);
            e.year = to_int(m[2]);
        } else if (std::regex_search(line, m, std::regex(R"(^    Made in: (\d+)$)"))) {
            e.week = 0;
            e.year = to_int(m[1]);
        } else if (std::regex_search(line, m, std::regex(R"(^  EDID Structure Version & Revision: (\d+)\.(\d+)$)"))) {
            e.version = to_int(m[1]);
            e.revision = to_int(m[2]);
        } else if (std::regex_search(line, m, std::regex(R"(^    Maximum image size: (\d+) cm x (\d+) cm$)"))) {
            e.h_cm = to_int(m[1]);
            e.v_cm = to_int(m[2]);
        } else if (std::regex_search(line, m, std::regex(R"(^    Gamma: (\S+)$)"))) {
            e.gamma = m[1];
        } else if (std::regex_match(line, m, colour_re)) {
            e.chroma.push_back(m[1]);
            e.chroma.push_back(m[2]);
        } else if (line.rfind("  Established Timings", 0) == 0) {
            part = Established;
        } else if (line.rfind("  Standard Timings", 0) == 0) {
            part = Standard;
        } else if (line.rfind("  Detailed Timing Descriptors", 0) == 0) {
            part = Descriptors;
        } else if (line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] != ' ') {
            part = Head;  // another section of block 0
        } else if ((part == Established || part == Standard) && std::regex_search(line, m, timing_re)) {
            Timing t;
            t.width = to_int(m[1]);
            t.height = to_int(m[2]);
            t.interlaced = m[3] == "i";
            t.hz = std::stod(m[4]);
            t.aspect = m[5];
            (part == Established ? e.established : e.standard).push_back(t);
        } else if (part == Descriptors && line.size() > 4 && line.compare(0, 4, "    ") == 0 && line[4] != ' ') {
            // One line at this depth for each of the four descriptors, in order.
            if (++slot > 3) break;
            Slot& s = e.slots[slot];
            v_seen = false;
            if (line == "    Empty Descriptor") {
                s.kind = Slot::None;
            } else if (std::regex_match(line, m, dtd_re)) {
                s.kind = Slot::Timing;
                Detailed& t = s.t;
                t.h_active = to_int(m[1]);
                t.v_active = to_int(m[2]);
                t.interlaced = m[3] == "i";
                t.clock_exact = std::stod(m[5]);
                std::string notes = m[6];
                std::smatch mm;
                if (std::regex_search(notes, mm, mm_re)) {
                    t.h_mm = to_int(mm[1]);
                    t.v_mm = to_int(mm[2]);
                }
                t.sync_text = notes;
                t.stereo_text = notes;
            } else {
                s.kind = Slot::Other;
                s.what = line.substr(4);
            }
        } else if (part == Descriptors && slot >= 0 && e.slots[slot].kind == Slot::Timing) {
            Detailed& t = e.slots[slot].t;
            if (std::regex_search(line, m, h_re)) {
                t.h_front = to_int(m[1]);
                t.h_sync = to_int(m[2]);
                t.h_back = to_int(m[3]);
                t.h_pol = m[4];
                t.h_border = m[5].matched ? to_int(m[5]) : 0;
            } else if (!v_seen && std::regex_search(line, m, v_re)) {  // an interlaced timing has a line per field
                v_seen = true;
                t.v_front = to_int(m[1]);
                t.v_sync = to_int(m[2]);
                t.v_back = to_int(m[3]);
                t.v_pol = m[4];
                t.v_border = m[5].matched ? to_int(m[5]) : 0;
            }
        }
    }
    return e;
}

bool contains(const std::string& text, const std::string& word) { return text.find(word) != std::string::npos; }

// The month that VCPROBE names for a week: four or five weeks a month, and
// weeks 52 and above in December.
std::string month_of_week(int week) {
    struct Range {
        int last;
        const char* month;
    };
    static const Range ranges[] = {{4, "Jan"},  {8, "Feb"},  {12, "Mar"}, {17, "Apl"}, {21, "May"}, {25, "Jun"},
                                   {29, "Jul"}, {34, "Aug"}, {38, "Sep"}, {42, "Oct"}, {47, "Nov"}, {255, "Dec"}};
    for (const Range& r : ranges)
        if (week <= r.last) return r.month;
    return "";
}

void compare_identity(const Shown& v, const Shown& e) {
    EXPECT_EQ(v.manufacturer, e.manufacturer);
    // VCPROBE shows a product code or serial number of 0 as N/A; edid-decode
    // shows a model of 0 and leaves a serial number of 0 out.
    EXPECT_EQ(v.product, e.product == "0" ? "N/A" : e.product);
    EXPECT_EQ(v.serial, e.serial.empty() ? "N/A" : e.serial);
    EXPECT_EQ(v.version, e.version);
    EXPECT_EQ(v.revision, e.revision);
    // VCPROBE shows a month and year only when both the week and the year
    // byte are nonzero; edid-decode shows the year also without a week.
    if (v.month.empty()) {
        EXPECT_TRUE(e.week == 0 || e.year == 1990) << "week " << e.week << " of " << e.year;
    } else {
        EXPECT_EQ(v.year, e.year);
        EXPECT_EQ(v.month, month_of_week(e.week)) << "week " << e.week;
    }
    // VCPROBE shows the vertical size first: "24H X 32W (cm)".
    EXPECT_EQ(v.h_cm, e.h_cm);
    EXPECT_EQ(v.v_cm, e.v_cm);
}

void compare_colour(const Shown& v, const Shown& e) {
    // VCPROBE shows the stored gamma code, 100 x gamma - 100, and N/A for
    // code 0, which edid-decode shows as 1.00.
    if (v.gamma != "N/A" && v.gamma != "255") {
        char text[16];
        std::snprintf(text, sizeof text, "%d.%02d", (to_int(v.gamma) + 100) / 100, (to_int(v.gamma) + 100) % 100);
        EXPECT_EQ(text, e.gamma);
    }
    // Ten decimals against edid-decode's four, which it cuts off without
    // rounding; VCPROBE shows a coordinate of 0 as N/A, and all of them as
    // one N/A when the ten bytes are 0.
    ASSERT_EQ(e.chroma.size(), 8u);
    for (size_t j = 0; j < 8; ++j) {
        std::string shown = v.chroma.empty() ? "N/A" : v.chroma[j];
        EXPECT_EQ(shown == "N/A" ? "0.0000" : shown.substr(0, 6), e.chroma[j]) << "coordinate " << j;
    }
}

void compare_established(const Shown& v, const Shown& e) {
    // VCPROBE names each established timing by its nominal refresh rate,
    // edid-decode by the exact rate of the timing: they lie within 1 Hz.
    ASSERT_EQ(v.established.size(), e.established.size());
    for (size_t i = 0; i < v.established.size(); ++i) {
        const Timing &a = v.established[i], &b = e.established[i];
        EXPECT_EQ(a.width, b.width) << i;
        EXPECT_EQ(a.height, b.height) << i;
        EXPECT_EQ(a.interlaced, b.interlaced) << i;
        EXPECT_LT(std::fabs(a.hz - b.hz), 1.0) << i << ": " << a.hz << " and " << b.hz;
    }
}

void compare_standard(const Shown& v, const Shown& e, const std::string& bytes) {
    // Slot by slot from the raw bytes, since each program leaves out other
    // slots: VCPROBE skips a slot when either byte is 0 and lists 01h 01h,
    // VESA's mark of an unused slot, and every other first byte of 01h as
    // 256 pixels; edid-decode leaves out every slot whose first byte is 00h
    // or 01h and lists a second byte of 00h (16:10 at 60 Hz).
    size_t vi = 0, ei = 0;
    for (int s = 0; s < 8; ++s) {
        uint8_t first = (uint8_t)bytes[0x26 + 2 * s], second = (uint8_t)bytes[0x27 + 2 * s];
        bool in_vcprobe = first && second, in_edid_decode = first > 1;
        if (in_vcprobe && in_edid_decode) {
            ASSERT_LT(vi, v.standard.size());
            ASSERT_LT(ei, e.standard.size());
            const Timing &a = v.standard[vi], &b = e.standard[ei];
            EXPECT_EQ(a.width, b.width) << "slot " << s;
            // Aspect code 00 is 1:1 in VCPROBE, as EDID before 1.3 had it;
            // edid-decode reads it as 16:10, as EDID 1.3 defines it.
            EXPECT_EQ(a.aspect == "1:1" ? "16:10" : a.aspect, b.aspect) << "slot " << s;
            EXPECT_LT(std::fabs(a.hz - b.hz), 1.0) << "slot " << s;
        } else if (in_vcprobe) {
            ASSERT_LT(vi, v.standard.size());
            EXPECT_EQ(v.standard[vi].width, 256) << "slot " << s;
        }
        vi += in_vcprobe;
        ei += in_edid_decode;
    }
    EXPECT_EQ(vi, v.standard.size());
    EXPECT_EQ(ei, e.standard.size());
}

// The sync notes edid-decode adds in brackets for each kind of sync.
void compare_sync(const Detailed& a, const Detailed& b) {
    const std::string& text = a.sync_text;
    bool bipolar = text.rfind("Bipolar", 0) == 0;
    bool analog = bipolar || text.rfind("Analog", 0) == 0;
    bool composite = text.rfind("Digital Composite", 0) == 0;
    bool separate = text.rfind("Digital Seperate", 0) == 0;
    EXPECT_EQ(contains(b.sync_text, "analog composite"), analog) << text << " / " << b.sync_text;
    EXPECT_EQ(contains(b.sync_text, "bipolar"), bipolar) << text << " / " << b.sync_text;
    EXPECT_EQ(contains(b.sync_text, "digital composite"), composite) << text << " / " << b.sync_text;
    EXPECT_EQ(contains(b.sync_text, "serrate"), contains(text, "Serrate")) << text << " / " << b.sync_text;
    if (analog) {
        EXPECT_EQ(contains(b.sync_text, "sync-on-green"), contains(text, "On G")) << text;
    }
    // Polarities mean something only for digital sync: VCPROBE's "V+, H-"
    // and "Comp Sync +" against edid-decode's Vpol and Hpol.
    if (separate) {
        EXPECT_EQ(b.v_pol, contains(text, "V+") ? "P" : "N") << text;
        EXPECT_EQ(b.h_pol, contains(text, "H+") ? "P" : "N") << text;
    }
    if (composite) {
        EXPECT_EQ(b.h_pol, contains(text, "+") ? "P" : "N") << text;
    }
}

void compare_stereo(const Detailed& a, const Detailed& b) {
    // VCPROBE reads byte 17 bits 6-5 only; the files keep bit 0 clear, the
    // bit by which edid-decode tells the interleaved kinds apart.
    struct Stereo {
        const char *vcprobe, *edid_decode;
    };
    static const Stereo kinds[] = {
        {"Stereo, R", "field sequential L/R"}, {"Stereo, L", "field sequential R/L"}, {"N/A", "four way interleaved"}};
    bool any = false;
    for (const Stereo& k : kinds) {
        EXPECT_EQ(a.stereo_text == k.vcprobe, contains(b.stereo_text, k.edid_decode)) << a.stereo_text;
        any = any || a.stereo_text == k.vcprobe;
    }
    if (!any) {
        EXPECT_EQ(a.stereo_text, "Normal (No stereo)");
    }
}

void compare_descriptors(const Shown& v, const Shown& e) {
    for (int d = 0; d < 4; ++d) {
        const Slot &vs = v.slots[d], &es = e.slots[d];
        SCOPED_TRACE("descriptor " + std::to_string(d));
        if (es.kind == Slot::None) {
            EXPECT_EQ(vs.kind, Slot::None);  // all 18 bytes 0: skipped by both
            continue;
        }
        if (es.kind == Slot::Other) {
            // VCPROBE lists every descriptor that is not all 0 as a timing:
            // display descriptors (name, serial, range limits, dummy) show a
            // pixel clock of 0.
            EXPECT_EQ(vs.kind, Slot::Timing) << es.what;
            if (contains(es.what, "Display") || contains(es.what, "Dummy")) {
                EXPECT_EQ(vs.t.clock_mhz, 0) << es.what;
            }
            continue;
        }
        ASSERT_EQ(vs.kind, Slot::Timing);
        const Detailed &a = vs.t, &b = es.t;
        // VCPROBE drops the fraction of the pixel clock.
        EXPECT_EQ(a.clock_mhz, (int)std::floor(b.clock_exact));
        EXPECT_EQ(a.interlaced, b.interlaced);
        EXPECT_EQ(a.h_active, b.h_active);
        // VCPROBE shows the lines of one field of an interlaced timing,
        // edid-decode those of the frame.
        EXPECT_EQ(a.interlaced ? 2 * a.v_active : a.v_active, b.v_active);
        EXPECT_EQ(a.h_mm, b.h_mm);
        EXPECT_EQ(a.v_mm, b.v_mm);
        EXPECT_EQ(a.h_front, b.h_front);
        EXPECT_EQ(a.h_sync, b.h_sync);
        EXPECT_EQ(a.v_front, b.v_front);
        EXPECT_EQ(a.v_sync, b.v_sync);
        EXPECT_EQ(a.h_border, b.h_border);
        EXPECT_EQ(a.v_border, b.v_border);
        // VCPROBE shows the blanking as stored, borders apart; edid-decode
        // splits it into porches and takes both borders out of the back porch.
        EXPECT_EQ(a.h_blank, b.h_front + b.h_sync + b.h_back + 2 * b.h_border);
        EXPECT_EQ(a.v_blank, b.v_front + b.v_sync + b.v_back + 2 * b.v_border);
        compare_sync(a, b);
        compare_stereo(a, b);
    }
}

}  // namespace

TEST(EdidDecodeCrossCheck, EveryFieldBothShowAgrees) {
    if (!has_edid_decode())
        GTEST_SKIP() << kEdidDecode << " is missing (Debian package edid-decode): the cross-check is skipped";
    std::vector<std::string> files = fixtures();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        RunResult r = run_vcprobe({"--edid", file, "--", "-d"});
        ASSERT_EQ(r.exit_code, 0);
        Shown v = parse_vcprobe(screen_rows(r.out));
        std::string decoded = edid_decode_output(file);
        ASSERT_NE(decoded.find("Block 0"), std::string::npos) << decoded;
        Shown e = parse_edid_decode(decoded);
        ASSERT_TRUE(v.version >= 0 && !v.gamma.empty()) << "the report was not understood:\n" << r.out;
        ASSERT_TRUE(e.version >= 0 && !e.gamma.empty()) << "edid-decode's text was not understood:\n" << decoded;
        compare_identity(v, e);
        compare_colour(v, e);
        compare_established(v, e);
        compare_standard(v, e, file_bytes(file));
        compare_descriptors(v, e);
    }
}
