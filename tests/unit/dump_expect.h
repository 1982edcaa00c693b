// The register dump's test adapters and the dumps they must give.
//
// The "distinct" adapter gives every register of every bank its own value:
// register i of a register file holds i XOR the file's own constant, so two
// indexes of one file never read alike and one index never reads alike in
// two files (or in the two banks). A cell of the dump therefore shows which
// register it came from. tests/data/dump/make_adapters.py writes the same
// values into tests/data/adapters/dump-*.json.
//
// The expected dumps are put together from the header texts and index lists
// of the -f dump, typed here by hand, and from these register values.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace dump_expect {

using File = std::array<uint8_t, 256>;

// The XOR constant of each register file of the distinct adapter.
constexpr uint8_t kSeq = 0x24;          // new bank (and every unbanked index)
constexpr uint8_t kSeqOld = 0xC3;       // old bank 0Dh-0Fh
constexpr uint8_t kGraphics = 0x3C;     // new bank (and every unbanked index)
constexpr uint8_t kGraphicsOld = 0x96;  // old bank 0Eh
constexpr uint8_t kCrtc = 0xA5;
constexpr uint8_t kCrtcShadow = 0x69;
constexpr uint8_t kAttribute = 0xE7;
constexpr uint8_t kLutdac = 0x7E;
constexpr uint8_t kSeqPll = 0xB8;  // sequencer 16h-19h behind 11h = 92h

struct Fixture {
    uint8_t chip_id = 0xD3;
    uint8_t chip_rev = 0x20;
    uint8_t misc = 0x63;      // 3CCh; bit 0 set: colour addressing
    uint8_t bda_mode = 0x03;  // 0040:0049
    uint8_t status1 = 0x09;   // input status 1 with the retrace bit stuck on
    File seq{}, seq_old{}, graphics{}, graphics_old{}, crtc{}, crtc_shadow{}, attribute{}, lutdac{}, seq_pll{};
    std::array<uint8_t, 4> clock_ports{{0x4A, 0x4B, 0x4C, 0x4D}};  // 43C6h-43C9h
    std::map<uint16_t, uint8_t> ports;                             // plain ports
};

inline File xor_file(uint8_t k) {
    File f;
    for (int i = 0; i < 256; ++i) f[i] = (uint8_t)(i ^ k);
    return f;
}

// The plain ports of the distinct adapter. 3DAh/3BAh, 3D4h/3D5h and
// 3B4h/3B5h are decoys: they answer only when read at the address that the
// colour/monochrome bit does not select, so a read at the wrong one shows.
inline std::map<uint16_t, uint8_t> distinct_ports() {
    return {{0x3C2, 0x12}, {0x3C3, 0x23}, {0x3D8, 0x34}, {0x3D9, 0x45}, {0x3DB, 0x56}, {0x46E8, 0x67},
            {0x3C6, 0x78}, {0x3C7, 0x89}, {0x3C8, 0x9A}, {0x3C9, 0xAB}, {0x3DA, 0xDA}, {0x3BA, 0xBA},
            {0x3D4, 0xD4}, {0x3D5, 0xD5}, {0x3B4, 0xB4}, {0x3B5, 0xB5}};
}

// seq 0Eh = 2Ah keeps the clock ports closed at the start, 0Fh = 2Bh has
// the ceiling bit 2 clear, 11h = 35h is not the unlock value 92h and
// graphics 30h = 0Ch has the shadow bit 6 clear.
inline Fixture distinct_fixture() {
    Fixture f;
    f.seq = xor_file(kSeq);
    f.seq_old = xor_file(kSeqOld);
    f.graphics = xor_file(kGraphics);
    f.graphics_old = xor_file(kGraphicsOld);
    f.crtc = xor_file(kCrtc);
    f.crtc_shadow = xor_file(kCrtcShadow);
    f.attribute = xor_file(kAttribute);
    f.lutdac = xor_file(kLutdac);
    f.seq_pll = xor_file(kSeqPll);
    f.ports = distinct_ports();
    return f;
}

// ---- the expected dump ------------------------------------------------------

inline std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Values on one line: two digits each, one blank between them.
inline std::string cells(const std::vector<uint8_t>& values) {
    std::string s;
    for (size_t i = 0; i < values.size(); ++i) s += (i ? " " : "") + hex2(values[i]);
    return s;
}

inline std::vector<uint8_t> pick(const File& file, const std::vector<uint8_t>& indexes) {
    std::vector<uint8_t> v;
    for (uint8_t i : indexes) v.push_back(file[i]);
    return v;
}

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline uint8_t port(const Fixture& f, uint16_t p) {
    auto it = f.ports.find(p);
    return it == f.ports.end() ? 0xFF : it->second;
}

// The sequencer as read in the new bank: 09h and 0Bh are the revision and
// identification; 0Fh hides its ceiling bit while the gate is closed.
inline uint8_t seq_new(const Fixture& f, uint8_t i) {
    if (i == 0x09) return f.chip_rev;
    if (i == 0x0B) return f.chip_id;
    if (i == 0x0F) return (uint8_t)(f.seq[i] & ~0x04);
    return f.seq[i];
}

// Mode byte printed as a signed byte: 80h and above show as FF80-FFFF.
inline std::string mode_text(uint8_t mode) { return mode < 0x80 ? hex2(mode) : "FF" + hex2(mode); }

// The index lists, in column order.
const std::vector<uint8_t> kShadowList = {0x00, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x16};
const std::vector<uint8_t> kGraphics1 = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0E, 0x0E, 0x0F, 0x20,
                                         0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2F};
const std::vector<uint8_t> kGraphics2 = {0x30, 0x31, 0x32, 0x33, 0x34, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                                         0x48, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F};
const std::vector<uint8_t> kGraphics3 = {0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A,
                                         0x6B, 0x6C, 0x6D, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75};
const std::vector<uint8_t> kLutdacList = {0x00, 0x04, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x50, 0x51,
                                          0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66};

// 3C2h 3CCh 3C3h 3D8h 3D9h status 3DBh 46E8h 3C6h-3C9h: the start of the port row.
inline std::vector<uint8_t> port_values(const Fixture& f) {
    return {port(f, 0x3C2), f.misc,          port(f, 0x3C3), port(f, 0x3D8), port(f, 0x3D9), f.status1,
            port(f, 0x3DB), port(f, 0x46E8), port(f, 0x3C6), port(f, 0x3C7), port(f, 0x3C8), port(f, 0x3C9)};
}

inline std::string attribute_section(const Fixture& f) {
    std::vector<uint8_t> v;
    for (int i = 0; i <= 0x14; ++i) v.push_back(f.attribute[i]);
    return "/---------------------- 3C0(Attribute) ----------------------\\\n"
           "00.01.02.03.04.05.06.07.08.09.0A.0B.0C.0D.0E.0F.10.11.12.13.14\n" +
           cells(v) + "\n";
}

// Graphics 1 column E0 is 0Eh in the old bank, E1 0Eh in the new one.
inline std::string graphics_sections(const Fixture& f) {
    std::vector<uint8_t> g1 = pick(f.graphics, kGraphics1);
    g1[9] = f.graphics_old[0x0E];
    return "\n/------------------------------ 3CF(Graphics) ------------------------------\\\n"
           "00.01.02.03.04.05.06.07.08.E0.E1.0F.20.21.22.23.24.25.26.27.28.29.2A.2B.2C.2F\n" +
           cells(g1) +
           "\n/------------------------------ 3CF(Graphics) ------------------------------\\\n"
           "30.31.32.33.34.40.41.42.43.44.45.46.47.48.50.51.52.53.54.55.5A.5B.5C.5D.5E.5F\n" +
           cells(pick(f.graphics, kGraphics2)) +
           "\n/----------------------- 3CF(Graphics) ----------------------\\\n"
           "60.61.62.63.64.65.66.67.68.69.6A.6B.6C.6D.6F.70.71.72.73.74.75\n" +
           cells(pick(f.graphics, kGraphics3));
}

// Sixteen rows labelled 00- to 0F-, sixteen values each.
inline std::string grid_rows(const File& values) {
    std::string s;
    for (int r = 0; r < 16; ++r) {
        std::vector<uint8_t> row(values.begin() + r * 16, values.begin() + r * 16 + 16);
        s += hex2((unsigned)r) + "-" + cells(row) + "\n";
    }
    return s;
}

// The dumps go to a file, so the cursor stays where the run put it: at the
// start of the row below the command line, row 1 of page 0. The BIOS keeps
// its location in CRTC 0Eh/0Fh, in cells from the start of the text buffer.
constexpr unsigned kCursorCells = 1 * 80 + 0;

inline std::string crtc_grid(const Fixture& f) {
    File crtc = f.crtc;
    crtc[0x0E] = (uint8_t)(kCursorCells >> 8);
    crtc[0x0F] = (uint8_t)kCursorCells;
    return "\n   /-------------------- 3X5 --------------------\\\n"
           "   00.01.02.03.04.05.06.07.08.09.0A.0B.0C.0D.0E.0F\n" +
           grid_rows(crtc);
}

// The layout of controllers with the clock synthesizer behind 43C6h-43C9h.
inline std::string port_clock_dump(const Fixture& f) {
    std::string s =
        "3_ 3_ 3_ 3_ 3_ 3_ 3_ 46 /-- 03_ --\\ /-- 43_ --\\ /----- 3X5 (Shadow) -----\\ MODE\n"
        "C2 CC C3 D8 D9 XA DB E8 C6.C7.C8.C9 C6.C7.C8.C9.00.03.04.05.06.07.10.11.16  ||\n";
    std::vector<uint8_t> clocks(f.clock_ports.begin(), f.clock_ports.end());
    s += cells(port_values(f) + clocks + pick(f.crtc_shadow, kShadowList)) + "  " + mode_text(f.bda_mode) + "\n";
    s += attribute_section(f);
    // 00 01 02 03 04 08 09 0B 0C D0 D1 E0 E1 0F 10 11 12 13 14 15 80-85; the
    // old bank answers 0Dh-0Fh except in the D1 and E1 columns.
    std::vector<uint8_t> banked = {
        f.seq[0x00], f.seq[0x01], f.seq[0x02],     f.seq[0x03], f.seq[0x04],     f.seq[0x08], f.chip_rev,
        f.chip_id,   f.seq[0x0C], f.seq_old[0x0D], f.seq[0x0D], f.seq_old[0x0E], f.seq[0x0E], f.seq_old[0x0F],
        f.seq[0x10], f.seq[0x11], f.seq[0x12],     f.seq[0x13], f.seq[0x14],     f.seq[0x15], f.seq[0x80],
        f.seq[0x81], f.seq[0x82], f.seq[0x83],     f.seq[0x84], f.seq[0x85]};
    s += "/----------------------------------- 3C5 -----------------------------------\\\n"
         "00.01.02.03.04.08.09.0B.0C.D0.D1.E0.E1.0F.10.11.12.13.14.15.80.81.82.83.84.85\n" +
         cells(banked);
    std::vector<uint8_t> high;
    for (int i = 0x86; i <= 0x9F; ++i) high.push_back(f.seq[i]);
    s += "\n/----------------------------------- 3C5 -----------------------------------\\\n"
         "86.87.88.89.8A.8B.8C.8D.8E.8F.90.91.92.93.94.95.96.97.98.99.9A.9B.9C.9D.9E.9F\n" +
         cells(high);
    s += "\n/------------------------------ 83C6(LUTDAC) -------------------------------\\\n"
         "00.04.30.31.32.33.34.35.36.37.38.50.51.52.53.54.55.56.57.60.61.62.63.64.65.66\n" +
         cells(pick(f.lutdac, kLutdacList));
    s += graphics_sections(f);
    s += crtc_grid(f);
    return s;
}

// The layout of controllers with the clock synthesizer in sequencer 16h-19h.
inline std::string seq_clock_dump(const Fixture& f) {
    std::string s =
        "3_ 3_ 3_ 3_ 3_ 3_ 3_ 46 /-- 03_ --\\ /3C5old\\ /----- 3X5 (Shadow) -----\\ MODE\n"
        "C2 CC C3 D8 D9 XA DB E8 C6.C7.C8.C9 0C.0D.0E 00.03.04.05.06.07.10.11.16  ||\n";
    std::vector<uint8_t> old_bank = {f.seq[0x0C], f.seq_old[0x0D], f.seq_old[0x0E]};
    s += cells(port_values(f) + old_bank + pick(f.crtc_shadow, kShadowList)) + "  " + mode_text(f.bda_mode) + "\n";
    s += attribute_section(f);
    s += graphics_sections(f);
    s += crtc_grid(f);
    // The grid reads the new bank with 16h-19h unlocked; 11h shows its value
    // from before the unlock. The attribute section's clock_ports_off wrote
    // 0Eh back as (v AND 7Fh) XOR 02h.
    File grid;
    for (int i = 0; i < 256; ++i) grid[i] = seq_new(f, (uint8_t)i);
    for (int i = 0x16; i <= 0x19; ++i) grid[i] = f.seq_pll[i];
    grid[0x0E] = (uint8_t)((f.seq[0x0E] & 0x7F) ^ 0x02);
    s += "   /-------------------- 3C5 --------------------\\\n"
         "   00.01.02.03.04.05.06.07.08.09.0A.0B.0C.0D.0E.0F\n" +
         grid_rows(grid);
    return s;
}

// Text as DOS writes it to a file: every "\n" as CR LF.
inline std::string crlf(const std::string& text) {
    std::string s;
    for (char c : text) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return s;
}

}  // namespace dump_expect
