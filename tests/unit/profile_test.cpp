// Adapter profiles in JSON: values and their spellings, merging over the
// default adapter, faults named by file and field, EDID files, the ROM
// image, PCI configuration spaces, and the built-in adapters themselves.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/builtin_adapters.h"
#include "sim/decimal.h"
#include "sim/profile_json.h"

namespace {

// A decimal of the profile in tenths, rounded from its digits.
long tenths(double x) {
    // The conversion writes through its third argument and reports success in its return value.
    // For 16683.3 with one decimal place the result is 166833. The tables compare these whole
    // numbers, so no floating-point tolerance is needed.
    int64_t n = 0;
    // A failed conversion comes back as -1, which no row using this helper expects, so it shows up
    // as a plain mismatch.
    return sim::scaled_decimal(x, 1, n) ? (long)n : -1;
}

using sim::Profile;

// A scratch folder for files that profiles point at; removed afterwards.
struct TempDir {
    // Set once by the constructor. Tests also pass it to the loader as the folder that relative
    // file names start from.
    std::string path;
    // Only files created through write() are listed here. A file put in the folder some other way
    // would survive the destructor and keep the folder from being removed.
    std::vector<std::string> files;
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so the template must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/vcprobe_profile_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        // The files go first because rmdir removes only an empty folder.
        for (const std::string& f : files) std::remove(f.c_str());
        rmdir(path.c_str());
    }
    std::string write(const std::string& name, const std::string& bytes) {
        std::string file = path + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the path is returned and a loader opens it. Binary mode and the string's own
        // length let zero bytes and line ends through unchanged.
        std::ofstream(file, std::ios::binary) << bytes;
        files.push_back(file);
        return file;
    }
};

// The fixed name "t.json" does two jobs: it is the prefix expected on error messages, and its stem
// "t" becomes the name of the profile. The folder matters only to profiles that refer to an EDID
// or ROM file.
Profile load(const std::string& json, const std::string& dir = "") {
    return sim::load_profile_text(json, "t.json", dir);
}

// The message of the ProfileError that loading throws, or "" when it loads.
std::string error_of(const std::string& json, const std::string& dir = "") {
    // Only ProfileError is turned into text. Another exception type leaves the helper and fails
    // the test, so a loader that lets a parser exception through is noticed.
    try {
        load(json, dir);
    } catch (const sim::ProfileError& e) {
        return e.what();
    }
    // An empty result means the profile was accepted. The prefix checks made by callers then fail,
    // because an empty string cannot begin with "t.json: ".
    return "";
}

// The caller must keep at + n within the image, since nothing is checked here. The result may hold
// zero bytes, because it is built from a range and not from a terminated string.
std::string text_at(const std::vector<uint8_t>& rom, size_t at, size_t n) {
    return std::string(rom.begin() + (long)at, rom.begin() + (long)(at + n));
}

// ---- accepted values -----------------------------------------------------------

TEST(ProfileValues, ByteSpellingsAllMeanTheSameValue) {
    // Strings are read as hexadecimal and bare numbers as decimal, so 211 is the same byte as
    // "D3": 13 x 16 + 3. The "0x" prefix, the case of the digits and leading zeros make no
    // difference.
    for (const char* spelling : {"\"D3\"", "\"d3\"", "\"0xD3\"", "\"0XD3\"", "\"00d3\"", "211"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(load(std::string("{\"misc\": ") + spelling + "}").misc, 0xD3);
    }
}

// One row of the table below: a profile text, a way to pick one value out of the loaded profile,
// and the value expected there.
struct Accepted {
    const char* json;
    // Returning long lets bytes, words, flags, counts and the -1 marker share one column.
    std::function<long(const Profile&)> get;
    long want;
};

// Each row loads a small profile over the default adapter and looks at a single value.
TEST(ProfileValues, EveryFieldKindIsRead) {
    // Null has several results here: -1 in a register map or in clock_ports, -1 for retrace_stuck,
    // and an empty optional for monitor_group and ceiling_codes. Quoting changes the base as well:
    // "55" is 0x55, while the bare 255 is 0xFF. The fallback of 0xFF for monitor_group keeps an
    // absent value from passing as the expected 7.
    const Accepted cases[] = {
        {R"({"chip_id": "A3"})", [](const Profile& p) { return p.chip_id; }, 0xA3},
        {R"({"chip_rev": 0})", [](const Profile& p) { return p.chip_rev; }, 0x00},
        {R"({"misc": "0x67"})", [](const Profile& p) { return p.misc; }, 0x67},
        {R"({"seq": {"0C": "55"}})", [](const Profile& p) { return p.seq[0x0C]; }, 0x55},
        {R"({"seq": {"0c": 255}})", [](const Profile& p) { return p.seq[0x0C]; }, 0xFF},
        {R"({"seq": {"0x0C": null}})", [](const Profile& p) { return p.seq[0x0C]; }, -1},
        {R"({"seq_old": {"0D": "11", "0E": "12", "0F": "13"}})", [](const Profile& p) { return p.seq_old[0x0F]; },
         0x13},
        {R"({"graphics": {"FF": "01"}})", [](const Profile& p) { return p.graphics[0xFF]; }, 0x01},
        {R"({"graphics_old": {"0E": "9E"}})", [](const Profile& p) { return p.graphics_old[0x0E]; }, 0x9E},
        {R"({"crtc": {"C0": "80"}})", [](const Profile& p) { return p.crtc[0xC0]; }, 0x80},
        {R"({"crtc_shadow": {"16": "B9"}})", [](const Profile& p) { return p.crtc_shadow[0x16]; }, 0xB9},
        {R"({"attribute": {"1F": "44"}})", [](const Profile& p) { return p.attribute[0x1F]; }, 0x44},
        {R"({"lutdac": {"66": "42"}})", [](const Profile& p) { return p.lutdac[0x66]; }, 0x42},
        {R"({"sequencer_pll": {"16": "64", "19": "0A"}})", [](const Profile& p) { return p.sequencer_pll[0x19]; },
         0x0A},
        {R"({"clock_ports": ["01", null, 3, "0x04"]})", [](const Profile& p) { return p.clock_ports[1]; }, -1},
        {R"({"clock_ports": ["01", null, 3, "0x04"]})", [](const Profile& p) { return p.clock_ports[3]; }, 4},
        {R"({"ports": {"46E8": "0E"}})", [](const Profile& p) { return p.ports.at(0x46E8); }, 0x0E},
        {R"({"ports": {"0xFFFF": 1}})", [](const Profile& p) { return p.ports.at(0xFFFF); }, 1},
        {R"({"frame_us": 16683.3})", [](const Profile& p) { return tenths(p.frame_us); }, 166833},
        {R"({"modes": {"5D": {"frame_us": 13333.5}}})",
         [](const Profile& p) { return tenths(p.modes.at(0x5D).frame_us); }, 133335},
        {R"({"retrace_us": 0})", [](const Profile& p) { return (long)p.retrace_us; }, 0},
        {R"({"retrace_stuck": 1})", [](const Profile& p) { return p.retrace_stuck; }, 1},
        {R"({"retrace_stuck": 0})", [](const Profile& p) { return p.retrace_stuck; }, 0},
        {R"({"retrace_stuck": null})", [](const Profile& p) { return p.retrace_stuck; }, -1},
        {R"({"bda_mode": "5F"})", [](const Profile& p) { return p.bda_mode; }, 0x5F},
        {R"({"monitor_group": 7})", [](const Profile& p) { return p.monitor_group.value_or(0xFF); }, 7},
        {R"({"monitor_group": null})", [](const Profile& p) { return (int)p.monitor_group.has_value(); }, 0},
        {R"({"memory_code": "12"})", [](const Profile& p) { return p.memory_code; }, 0x12},
        {R"({"ceiling_codes": [1, 2, 3, 4, 5, "C8"]})", [](const Profile& p) { return p.ceiling_codes.value()[5]; },
         0xC8},
        {R"({"ceiling_codes": null})", [](const Profile& p) { return (int)p.ceiling_codes.has_value(); }, 0},
        {R"({"unknown_mode_ah": "02"})", [](const Profile& p) { return p.unknown_mode_ah; }, 0x02},
        {R"({"seq_0b_plain": true})", [](const Profile& p) { return p.seq_0b_plain; }, 1},
        {R"({"vbe_ddc": false})", [](const Profile& p) { return p.vbe_ddc; }, 0},
        {R"({"ddc_al": "00"})", [](const Profile& p) { return p.ddc_al; }, 0x00},
        {R"({"ddc_ah": "01"})", [](const Profile& p) { return p.ddc_ah; }, 0x01},
        {R"({"ddc_bl": "01"})", [](const Profile& p) { return p.ddc_bl; }, 0x01},
        {R"({"edid_unreadable": [2, "0A"]})", [](const Profile& p) { return p.edid_unreadable.at(1); }, 0x0A},
        {R"({"pci_bios": false})", [](const Profile& p) { return p.pci_bios; }, 0},
        {R"({"pci_bios_dx": "FFFF"})", [](const Profile& p) { return p.pci_bios_dx; }, 0xFFFF},
        {R"({"pci_bios_not_found_carry": false})", [](const Profile& p) { return p.pci_bios_not_found_carry; }, 0},
        {R"({"description": "a board"})", [](const Profile& p) { return p.description == "a board"; }, 1},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.json);
        // Every row starts from a fresh load, so no row can depend on what an earlier one set.
        EXPECT_EQ(c.get(load(c.json)), c.want);
    }
}

TEST(ProfileValues, ModeAnswersTakeEveryMemberAndDefaultTheRest) {
    // The first mode gives each member and the second only one, so the second shows what an
    // omitted member becomes.
    Profile p = load(R"({"modes": {
        "5D": {"set": true, "rate_mask": "0590", "rates_ah": "00", "rate_list": ["3C", 72, "4B"],
               "default": "3C", "default_bl": "00"},
        "7f": {"rates_ah": "01"}}})");
    // Both modes replace the default adapter's whole list, so the count is exactly two. It is
    // asserted because the lookups below throw on an absent key.
    ASSERT_EQ(p.modes.size(), 2u);
    const sim::ModeAnswer& m = p.modes.at(0x5D);
    EXPECT_TRUE(m.set_ok);
    EXPECT_EQ(m.rate_mask, 0x0590);
    // The order of the file is kept, and the unquoted 72 is decimal, hence 0x48 between two
    // hexadecimal strings.
    EXPECT_EQ(m.rate_list, (std::vector<uint8_t>{0x3C, 0x48, 0x4B}));
    EXPECT_EQ(m.default_code, 0x3C);
    // The key was written "7f": the digits of a mode number are read without regard to case, as
    // those of values are.
    const sim::ModeAnswer& other = p.modes.at(0x7F);
    // Omitted members become false, zero or an empty list. They are not taken from a mode of the
    // default adapter.
    EXPECT_FALSE(other.set_ok);
    EXPECT_EQ(other.rate_mask, 0);
    EXPECT_EQ(other.rates_ah, 0x01);
    EXPECT_TRUE(other.rate_list.empty());
    EXPECT_EQ(other.default_code, 0);
    EXPECT_EQ(other.default_bl, 0);
}

TEST(ProfileValues, SixteenRatesFitInAList) {
    // Sixteen is the longest list allowed. The table of rejected values holds the same field with
    // seventeen entries.
    Profile p = load(R"({"modes": {"5D": {"rate_list": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]}}})");
    EXPECT_EQ(p.modes.at(0x5D).rate_list.size(), 16u);
}

TEST(ProfileValues, EdidBlocksAreHexDigitsWithBlanksAnywhereBetween) {
    // The first 16 digits make 8 bytes, and the loop adds the other 120 to complete a block of
    // 128.
    std::string block0 = "00FFFFFFFFFFFF00";
    // Even positions get 1B after a tab and a space, odd ones get 0a after a space. Byte 8 is
    // therefore 0x1B and byte 9 is 0x0A, which the checks below rely on.
    for (int i = 8; i < 128; ++i) block0 += (i % 2) ? " 0a" : "\\t 1B";  // a JSON tab escape
    // The second block has no blanks at all: 256 digits make 128 bytes of FFh.
    std::string block1(256, 'f');
    Profile p = load("{\"edid\": [\"" + block0 + "\", \"" + block1 + "\"]}");
    ASSERT_EQ(p.edid.size(), 2u);
    EXPECT_EQ(p.edid[0][0], 0x00);
    EXPECT_EQ(p.edid[0][1], 0xFF);
    EXPECT_EQ(p.edid[0][8], 0x1B);
    EXPECT_EQ(p.edid[0][9], 0x0A);
    EXPECT_EQ(p.edid[1][127], 0xFF);
}

// A monitor has at most 256 EDID blocks (the block number of the DDC read is
// a byte): an array of exactly 256 loads, one of 257 is refused.
TEST(ProfileValues, EdidArrayHoldsAtMost256Blocks) {
    // An all-zero block has neither an EDID header nor a meaningful checksum. It still loads, so
    // the count is the only thing that can be refused here.
    const std::string block(256, '0');
    for (size_t blocks : {size_t{256}, size_t{257}}) {
        SCOPED_TRACE(blocks);
        std::string json = "{\"edid\": [";
        // The comma goes in front of each block but the first, which keeps the array valid JSON
        // for both counts.
        for (size_t i = 0; i < blocks; ++i) json += (i ? ", \"" : "\"") + block + "\"";
        json += "]}";
        if (blocks <= 256) {
            EXPECT_EQ(load(json).edid.size(), blocks);
        } else {
            // The fault is laid to the array as a whole, "edid", and not to the element
            // "edid[256]".
            EXPECT_EQ(error_of(json).rfind("t.json: field \"edid\": ", 0), 0u) << error_of(json);
        }
    }
}

// ---- rejected values: the message names the file and the field -------------------

struct Rejected {
    const char* json;
    // Members are joined with dots and array elements are given in brackets, as in
    // "modes.5C.rate_list[1]". A key appears as the file spells it, so index 0Bh written as "b" is
    // reported as "seq.b".
    const char* field;  // as the message names it
};

// Each profile has one fault, and the test fixes which field gets the blame when several are
// involved. With both "edid" and "edid_file" it is the file field; with two PCI functions at the
// same address it is the second one; with one index spelled "0B" and then "b" it is the later
// spelling.
TEST(ProfileErrors, MalformedValuesNameTheirField) {
    // Limits worth tracing are those at the top of the ROM. A 9-byte signature at FFF8h would end
    // at 10001h and is refused. At FFF0h the signature ends at FFF9h, and a 7-byte version after
    // it would end at exactly 10000h; that is refused too, although a signature without a version
    // may end there. ROM byte runs may not overlap: two bytes at 10h already cover 11h. A retrace
    // is measured against its frame, so 200 in a frame of 100 is blamed on retrace_us.
    const Rejected cases[] = {
        {R"({"chip_id": 256})", "chip_id"},
        {R"({"chip_id": "100"})", "chip_id"},
        {R"({"chip_id": -1})", "chip_id"},
        {R"({"chip_id": 1.5})", "chip_id"},
        {R"({"chip_id": true})", "chip_id"},
        {R"({"chip_id": ""})", "chip_id"},
        {R"({"chip_id": "0x"})", "chip_id"},
        {R"({"chip_id": "D3h"})", "chip_id"},
        {R"({"chip_id": " D3"})", "chip_id"},
        {R"({"chip_id": null})", "chip_id"},
        {R"({"chip_rev": "123456789"})", "chip_rev"},
        {R"({"pci_bios_dx": 65536})", "pci_bios_dx"},
        {R"({"vbe_ddc": 1})", "vbe_ddc"},
        {R"({"seq_0b_plain": "plain"})", "seq_0b_plain"},
        {R"({"pci_bios": "true"})", "pci_bios"},
        {R"({"seq": {"0C": 300}})", "seq.0C"},
        {R"({"seq": {"0C": "zz"}})", "seq.0C"},
        {R"({"seq": {"100": 1}})", "seq.100"},
        {R"({"seq": {"": 1}})", "seq."},
        {R"({"seq": {"0B": 1, "b": 2}})", "seq.b"},
        {R"({"seq": [1, 2]})", "seq"},
        {R"({"seq_old": {"0C": 1}})", "seq_old.0C"},
        {R"({"seq_old": {"10": 1}})", "seq_old.10"},
        {R"({"graphics_old": {"0F": 1}})", "graphics_old.0F"},
        {R"({"sequencer_pll": {"15": 1}})", "sequencer_pll.15"},
        {R"({"sequencer_pll": {"1A": 1}})", "sequencer_pll.1A"},
        {R"({"attribute": {"20": 1}})", "attribute.20"},
        {R"({"crtc": {"C0": "800"}})", "crtc.C0"},
        {R"({"clock_ports": [1, 2, 3]})", "clock_ports"},
        {R"({"clock_ports": [1, 2, 3, 4, 5]})", "clock_ports"},
        {R"({"clock_ports": [1, 2, 3, "X"]})", "clock_ports[3]"},
        {R"({"clock_ports": {"0": 1}})", "clock_ports"},
        {R"({"ports": {"10000": 1}})", "ports.10000"},
        {R"({"ports": {"3C2": 256}})", "ports.3C2"},
        {R"({"frame_us": 0})", "frame_us"},
        {R"({"frame_us": -14267.7})", "frame_us"},
        {R"({"frame_us": "14267"})", "frame_us"},
        {R"({"frame_us": 50})", "frame_us"},
        {R"({"retrace_us": -1})", "retrace_us"},
        {R"({"retrace_us": 14267.7})", "retrace_us"},
        {R"({"frame_us": 100, "retrace_us": 200})", "retrace_us"},
        {R"({"retrace_stuck": 2})", "retrace_stuck"},
        {R"({"retrace_stuck": true})", "retrace_stuck"},
        {R"({"ceiling_codes": [1, 2, 3, 4, 5]})", "ceiling_codes"},
        {R"({"ceiling_codes": [1, 2, 3, 4, 5, 256]})", "ceiling_codes[5]"},
        {R"({"modes": {"5C": {"sett": true}}})", "modes.5C.sett"},
        {R"({"modes": {"5C": {"set": 1}}})", "modes.5C.set"},
        {R"({"modes": {"5C": {"rate_mask": 65536}}})", "modes.5C.rate_mask"},
        {R"({"modes": {"5C": {"rates_ah": 256}}})", "modes.5C.rates_ah"},
        {R"({"modes": {"5C": {"default": "100"}}})", "modes.5C.default"},
        {R"({"modes": {"5C": {"default_bl": -1}}})", "modes.5C.default_bl"},
        {R"({"modes": {"5C": {"rate_list": ["3C", 0]}}})", "modes.5C.rate_list[1]"},
        {R"({"modes": {"5C": {"rate_list": "3C"}}})", "modes.5C.rate_list"},
        {R"({"modes": {"5C": {"rate_list": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]}}})", "modes.5C.rate_list"},
        {R"({"modes": {"5C": true}})", "modes.5C"},
        {R"({"modes": {"100": {}}})", "modes.100"},
        {R"({"modes": {"5G": {}}})", "modes.5G"},
        {R"({"edid": ["00 FF"]})", "edid[0]"},
        {R"({"edid": [42]})", "edid[0]"},
        {R"({"edid": "00"})", "edid"},
        {R"({"edid": [], "edid_file": "x.bin"})", "edid_file"},
        {R"({"edid_unreadable": 2})", "edid_unreadable"},
        {R"({"edid_unreadable": [1, 256]})", "edid_unreadable[1]"},
        {R"({"rom": {"signature_at": "FFF8"}})", "rom.signature"},
        {R"({"rom": {"signature_at": "FFF0", "version": "1234567"}})", "rom.version"},
        {R"({"rom": {"signature_at": "10000"}})", "rom.signature_at"},
        {R"({"rom": {"version": "x"}})", "rom.version"},
        {R"({"rom": {"signature": "x"}})", "rom.signature"},
        {R"({"rom": {"signature_at": 0, "version": "\u0100"}})", "rom.version"},
        {R"({"rom": {"date": "07/15/97"}})", "rom.date"},
        {R"({"rom": {"date_at": "40"}})", "rom.date_at"},
        {R"({"rom": {"date_at": "FFFC", "date": "07/15/97"}})", "rom.date"},
        {R"({"rom": {"bytes": {"FFFF": "00 00"}}})", "rom.bytes.FFFF"},
        {R"({"rom": {"bytes": {"10": "00 00", "11": "00"}}})", "rom.bytes.11"},
        {R"({"rom": {"bytes": {"10": "0"}}})", "rom.bytes.10"},
        {R"({"rom": {"bytes": {"10": "0g"}}})", "rom.bytes.10"},
        {R"({"rom": {"bytes": {"1O": "00"}}})", "rom.bytes.1O"},
        {R"({"rom": {"colour": 1}})", "rom.colour"},
        {R"({"rom": "55AA"})", "rom"},
        {R"({"rom": {}, "rom_file": "x.bin"})", "rom_file"},
        {R"({"pci": {}})", "pci"},
        {R"({"pci": [{"device_id": 1}]})", "pci[0].vendor"},
        {R"({"pci": [{"vendor": 1}]})", "pci[0].device_id"},
        {R"({"pci": [{"vendor": 1, "device_id": 1, "bus": 256}]})", "pci[0].bus"},
        {R"({"pci": [{"vendor": 1, "device_id": 1, "device": 32}]})", "pci[0].device"},
        {R"({"pci": [{"vendor": 1, "device_id": 1, "function": 8}]})", "pci[0].function"},
        {R"({"pci": [{"vendor": "10000", "device_id": 1}]})", "pci[0].vendor"},
        {R"({"pci": [{"vendor": 1, "device_id": 1, "class_code": "1000000"}]})", "pci[0].class_code"},
        {R"({"pci": [{"vendor": 1, "device_id": 1, "bar0": "100000000"}]})", "pci[0].bar0"},
        {R"({"pci": [{"vendor": 1, "device_id": 1, "bar1": -8}]})", "pci[0].bar1"},
        {R"({"pci": [{"vendor": 1, "device_id": 1, "rom_base": "C000G"}]})", "pci[0].rom_base"},
        {R"({"pci": [{"vendor": 1, "device_id": 1, "config": {"100": 1}}]})", "pci[0].config.100"},
        {R"({"pci": [{"vendor": 1, "device_id": 1, "config": {"3C": 256}}]})", "pci[0].config.3C"},
        {R"({"pci": [{"vendor": 1, "device_id": 1, "colour": 1}]})", "pci[0].colour"},
        {R"({"pci": [{"vendor": 1, "device_id": 1}, {"vendor": 2, "device_id": 2}]})", "pci[1]"},
        {R"({"colour": 1})", "colour"},
        {R"({"name": "x"})", "name"},
        {R"({"description": "two\nlines"})", "description"},
        {R"({"description": 5})", "description"},
    };
    for (const Rejected& c : cases) {
        SCOPED_TRACE(c.json);
        std::string e = error_of(c.json);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The closing quote and colon belong to the prefix, which keeps "seq" from being
        // satisfied by a message about "seq.0C".
        EXPECT_EQ(e.rfind(std::string("t.json: field \"") + c.field + "\": ", 0), 0u) << e;
    }
}

TEST(ProfileErrors, MessagesSayWhatIsWrong) {
    // One message is compared in full to pin the whole layout. The others are searched only for
    // their key phrase, so their remaining wording may change.
    EXPECT_EQ(error_of(R"({"seq": {"0G": 1}})"), "t.json: field \"seq.0G\": not a hexadecimal index");
    EXPECT_NE(error_of(R"({"chip_id": 256})").find("out of range"), std::string::npos);
    // An index outside the map is reported in the same words as a value that is too large.
    EXPECT_NE(error_of(R"({"seq_old": {"0C": 1}})").find("out of range"), std::string::npos);
    EXPECT_NE(error_of(R"({"colour": 1})").find("unknown field"), std::string::npos);
}

// These faults belong to the text as a whole, so only the file name is required in front. A key
// repeated letter for letter lands here, while two spellings of one index are reported as a fault
// of that field.
TEST(ProfileErrors, TextThatIsNoProfileNamesTheFile) {
    const char* cases[] = {
        "{",   // not JSON
        "",    // nothing at all
        "[]",  // not an object
        "42",
        R"({"chip_id": 1, "chip_id": 2})",  // the parser would keep only the last
        R"({"modes": {"5C": {"set": true, "set": false}}})",
        R"({"frame_us": 6E590})",  // a number beyond a double (found by fuzzing)
        R"({"seq": {"0C": -1E400}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // An accepted text would give an empty message and fail here, since the search then finds
        // nothing.
        EXPECT_EQ(error_of(text).rfind("t.json: ", 0), 0u);
    }
}

// ---- merging over the default adapter --------------------------------------------------

TEST(ProfileMerge, RegisterMapsMergeIndexByIndex) {
    // The untouched default is the reference for every index that the small profile leaves alone.
    Profile def = sim::default_profile();
    Profile p = load(R"({"seq": {"0C": "11", "0D": null}, "crtc": {"1F": "0F"}})");
    EXPECT_EQ(p.seq[0x0C], 0x11);
    // Null is a value of its own: it replaces the default with -1, whereas leaving the index out
    // keeps the default.
    EXPECT_EQ(p.seq[0x0D], -1);
    EXPECT_EQ(p.crtc[0x1F], 0x0F);
    // All 256 indices are compared, so a merge that cleared or shifted the rest of a map would be
    // caught. The graphics map is not mentioned in the profile and must match throughout.
    for (int i = 0; i < 256; ++i) {
        if (i != 0x0C && i != 0x0D) {
            EXPECT_EQ(p.seq[i], def.seq[i]) << "seq index " << i;
        }
        if (i != 0x1F) {
            EXPECT_EQ(p.crtc[i], def.crtc[i]) << "crtc index " << i;
        }
        EXPECT_EQ(p.graphics[i], def.graphics[i]) << "graphics index " << i;
    }
}

TEST(ProfilePorts, PortsMergePortByPortAndNullRemovesOne) {
    Profile def = sim::default_profile();
    // Without both ports in the default adapter, the removal below would pass without proving
    // anything.
    ASSERT_TRUE(def.ports.count(0x3C3) && def.ports.count(0x3C2));
    Profile p = load(R"({"ports": {"3C3": null, "3E0": "5A"}})");
    // Ports live in a map keyed by number, so null erases the entry instead of storing -1 as the
    // register maps do.
    EXPECT_EQ(p.ports.count(0x3C3), 0u);
    EXPECT_EQ(p.ports.at(0x3E0), 0x5A);
    EXPECT_EQ(p.ports.at(0x3C2), def.ports.at(0x3C2));
}

TEST(ProfileMerge, EverythingElseReplacesTheDefaultWhole) {
    Profile def = sim::default_profile();
    // These three preconditions give replacement something to replace. With an empty default,
    // merging and replacing would give the same result.
    ASSERT_GT(def.modes.size(), 1u);
    ASSERT_FALSE(def.pci.empty());
    ASSERT_FALSE(def.edid.empty());

    Profile modes = load(R"({"modes": {"50": {"set": true}}})");
    // A merge by mode number would leave the default's modes in place and the count above one.
    ASSERT_EQ(modes.modes.size(), 1u);
    EXPECT_TRUE(modes.modes.at(0x50).set_ok);

    // An empty list is a valid way to ask for none, and differs from leaving the field out.
    EXPECT_TRUE(load(R"({"pci": []})").pci.empty());
    EXPECT_TRUE(load(R"({"edid": []})").edid.empty());
    EXPECT_TRUE(load(R"({"modes": {}})").modes.empty());

    // Null inside this array means -1 and not "keep the default": the four ports are replaced
    // together.
    Profile clocks = load(R"({"clock_ports": [null, null, "53", null]})");
    EXPECT_EQ(clocks.clock_ports, (std::array<int16_t, 4>{{-1, -1, 0x53, -1}}));

    // Even an empty object starts a new image. Only the three header bytes are filled in, so the
    // remaining 65536 - 3 = 65533 bytes must be zero, with no trace of the default's signature or
    // date.
    Profile rom = load(R"({"rom": {}})");
    ASSERT_EQ(rom.rom.size(), 65536u);
    EXPECT_EQ(std::count(rom.rom.begin() + 3, rom.rom.end(), 0), 65533);
}

TEST(ProfileMerge, FieldsNotGivenKeepTheDefaultAdapter) {
    Profile def = sim::default_profile();
    Profile p = load(R"({"chip_rev": "10"})");
    EXPECT_EQ(p.chip_rev, 0x10);
    EXPECT_EQ(p.chip_id, def.chip_id);
    EXPECT_EQ(p.rom, def.rom);
    EXPECT_EQ(p.edid, def.edid);
    EXPECT_EQ(p.modes.size(), def.modes.size());
    EXPECT_EQ(p.pci.size(), def.pci.size());
    // Exact comparison of the doubles is right here, because a value that was not given must be
    // carried over unchanged.
    EXPECT_EQ(p.frame_us, def.frame_us);
    EXPECT_EQ(p.description, def.description);
    // The name is the one thing not inherited: it comes from the file name "t.json".
    EXPECT_EQ(p.name, "t");
}

// ---- EDID files ---------------------------------------------------------------------

TEST(EdidFile, SizesThatAreWholeBlocksLoad) {
    TempDir dir;
    struct Case {
        // Size of the file to write.
        size_t bytes;
        size_t blocks;  // 0: rejected
    };
    // Both edges of a block are tried, 127 and 129 around 128, and both edges of the block limit.
    // 257 x 128 is a whole number of blocks but one too many, so divisibility alone does not
    // decide.
    const Case cases[] = {{0, 0}, {127, 0}, {128, 1}, {129, 0}, {256, 2}, {256 * 128, 256}, {257 * 128, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string bytes;
        // Byte i holds the low eight bits of i x 7, so a byte read from the wrong place usually
        // shows. For a file of 128 bytes the last one is 127 x 7 = 889, stored as 121.
        for (size_t i = 0; i < c.bytes; ++i) bytes += (char)(i * 7);
        std::string path = dir.write("edid" + std::to_string(c.bytes) + ".bin", bytes);
        if (c.blocks == 0) {
            try {
                sim::load_edid_file(path);
                // Reached only if the load returned instead of throwing, which would otherwise let
                // the bad size pass unnoticed.
                ADD_FAILURE() << "loaded";
            } catch (const sim::ProfileError& e) {
                // Called directly, the loader puts the path in front of the message. There is no
                // profile or field to name at this level.
                EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
            }
            continue;
        }
        std::vector<std::array<uint8_t, 128>> blocks = sim::load_edid_file(path);
        ASSERT_EQ(blocks.size(), c.blocks);
        EXPECT_EQ(blocks[0][1], 7);
        // Checking the final byte of the final block shows that the whole file was read and split
        // in order.
        EXPECT_EQ(blocks.back()[127], (uint8_t)((c.bytes - 1) * 7));
    }
}

TEST(EdidFile, MissingFileOrAFolderIsNamed) {
    TempDir dir;
    // The folder is a separate case because on Linux a folder can be opened for reading, and the
    // failure comes only with the read itself.
    for (const std::string& path : {std::string("/nonexistent/monitor.bin"), dir.path}) {
        SCOPED_TRACE(path);
        try {
            sim::load_edid_file(path);
            ADD_FAILURE() << "loaded";
        } catch (const sim::ProfileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
        }
    }
}

TEST(EdidFile, ProfileFindsItBesideItselfAndNamesBothOnFault) {
    TempDir dir;
    // Files of one repeated byte are enough, since the size is what separates the good one from
    // the bad one. The 128 bytes have no EDID header and still load.
    dir.write("monitor.bin", std::string(128, '\x11'));
    dir.write("short.bin", std::string(100, '\x11'));
    // The profile gives a bare file name, which is looked up in the folder passed along with the
    // text.
    Profile p = load(R"({"edid_file": "monitor.bin"})", dir.path);
    ASSERT_EQ(p.edid.size(), 1u);
    EXPECT_EQ(p.edid[0][5], 0x11);

    std::string e = error_of(R"({"edid_file": "short.bin"})", dir.path);
    EXPECT_EQ(e.rfind("t.json: field \"edid_file\": ", 0), 0u) << e;
    // The message starts with the profile and its field, and the file at fault must be named
    // further on, so a user can find both.
    EXPECT_NE(e.find("short.bin"), std::string::npos) << e;
    // A value of the wrong type is reported against the same field, before there is a file name to
    // mention.
    EXPECT_EQ(error_of(R"({"edid_file": 5})", dir.path).rfind("t.json: field \"edid_file\": ", 0), 0u);
}

// ---- the ROM image ----------------------------------------------------------------------

TEST(RomImage, BuiltFromSignatureVersionDateAndBytes) {
    // The \r\n stands inside a raw string, so it reaches the parser as JSON escapes and becomes
    // the two bytes 0Dh and 0Ah.
    Profile p = load(R"({"rom": {"signature_at": "0100", "version": " V1.2\r\n", "date_at": "40",
                                 "date": "01/02/03", "bytes": {"0010": "12 34", "8000": "ab"}}})");
    const std::vector<uint8_t>& rom = p.rom;
    ASSERT_EQ(rom.size(), 65536u);
    EXPECT_EQ(rom[0], 0x55);
    EXPECT_EQ(rom[1], 0xAA);
    // Option ROMs give their length here in units of 512 bytes: 80h is 128 units, or 64K, the size
    // of the image.
    EXPECT_EQ(rom[2], 0x80);
    EXPECT_EQ(text_at(rom, 0x100, 9), "MERU BIOS");
    EXPECT_EQ(text_at(rom, 0x109, 7), " V1.2\r\n");
    // The signature fills 100h to 108h and the version 109h to 10Fh, so this is the zero byte that
    // ends the text.
    EXPECT_EQ(rom[0x110], 0x00);
    EXPECT_EQ(text_at(rom, 0x40, 8), "01/02/03");
    EXPECT_EQ(rom[0x10], 0x12);
    EXPECT_EQ(rom[0x11], 0x34);
    EXPECT_EQ(rom[0x8000], 0xAB);
    // Everything not written in is 00h: header 3, signature 9, version 7, date 8, bytes 3.
    EXPECT_EQ(65536 - std::count(rom.begin(), rom.end(), 0), 30);
}

TEST(RomImage, OtherSignatureAndBytesAboveAscii) {
    // Characters up to U+00FF become one byte each: U+00E9 is stored as E9h and not as its two
    // UTF-8 bytes. U+0100 does not fit and is among the rejected values.
    Profile p = load(R"({"rom": {"signature_at": 0, "signature": "XY\u00e9", "version": "\u00ff"}})");
    // With the signature at 0 the text lies over the 55h AAh header, so the texts win over the
    // header bytes.
    EXPECT_EQ(p.rom[0], 'X');
    EXPECT_EQ(p.rom[1], 'Y');
    EXPECT_EQ(p.rom[2], 0xE9);
    EXPECT_EQ(p.rom[3], 0xFF);
    EXPECT_EQ(p.rom[4], 0x00);
}

TEST(RomImage, TextsMayEndExactlyAtTheTop) {
    // 9 bytes from FFF7h end at exactly 10000h. The 7 bytes from FFF0h end at FFF6h, directly
    // below, which shows that neighbouring pieces do not count as overlapping.
    Profile p = load(R"({"rom": {"signature_at": "FFF7", "bytes": {"FFF0": "01 02 03 04 05 06 07"}}})");
    EXPECT_EQ(text_at(p.rom, 0xFFF7, 9), "MERU BIOS");
    EXPECT_EQ(p.rom[0xFFF6], 0x07);
    EXPECT_EQ(p.rom.size(), 65536u);
}

TEST(RomImage, RawFileShorterThan64KReadsFFhBeyondIt) {
    TempDir dir;
    // The explicit length keeps the file at exactly 7 bytes, the boundary that the checks below
    // start from.
    dir.write("short.rom", std::string("\x55\xAA\x40MERU", 7));
    dir.write("full.rom", std::string(65536, '\x22'));
    dir.write("long.rom", std::string(65537, '\x22'));
    dir.write("empty.rom", "");

    Profile p = load(R"({"rom_file": "short.rom"})", dir.path);
    ASSERT_EQ(p.rom.size(), 65536u);
    EXPECT_EQ(text_at(p.rom, 0, 7), std::string("\x55\xAA\x40MERU", 7));
    // Past the end of a raw file the image holds FFh, unlike a built image, where unwritten bytes
    // are 00h.
    EXPECT_EQ((size_t)std::count(p.rom.begin() + 7, p.rom.end(), 0xFF), 65536u - 7);

    Profile full = load(R"({"rom_file": "full.rom"})", dir.path);
    EXPECT_EQ((size_t)std::count(full.rom.begin(), full.rom.end(), 0x22), 65536u);

    // An empty file is accepted and gives an image of nothing but FFh. No header is added to a raw
    // file.
    Profile empty = load(R"({"rom_file": "empty.rom"})", dir.path);
    EXPECT_EQ((size_t)std::count(empty.rom.begin(), empty.rom.end(), 0xFF), 65536u);

    // Four ways to fail: one byte over 64K, a file that does not exist, a folder ("." is the
    // scratch folder itself) and a value that is not a string.
    for (const char* bad : {R"({"rom_file": "long.rom"})", R"({"rom_file": "missing.rom"})", R"({"rom_file": "."})",
                            R"({"rom_file": 1})"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(error_of(bad, dir.path).rfind("t.json: field \"rom_file\": ", 0), 0u);
    }
}

// ---- PCI configuration spaces --------------------------------------------------------------

TEST(PciFunctions, ConfigurationSpaceHoldsTheFieldsLittleEndian) {
    // The first function sets every address part to its highest device and function number and
    // fills each named field. The second gives only the two required fields and two raw bytes.
    Profile p = load(R"({"pci": [
        {"bus": 1, "device": 31, "function": 7, "vendor": "1023", "device_id": "9660", "command": "0103",
         "class_code": "030001", "bar0": "E0000008", "bar1": "FFF00000", "rom_base": "C0001"},
        {"vendor": "1111", "device_id": "2222", "config": {"00": "FF", "3C": "0B"}}]})");
    ASSERT_EQ(p.pci.size(), 2u);
    const sim::PciFunction& a = p.pci[0];
    EXPECT_EQ(a.bus, 1);
    EXPECT_EQ(a.device, 31);
    EXPECT_EQ(a.function, 7);
    // Pairs of register offset and expected byte, lowest byte first: vendor 1023h gives 23h, 10h.
    // The class code 030001h occupies three bytes from 09h as 01h, 00h, 03h. The ROM base C0001h
    // gives 01h, 00h, 0Ch, 00h from 30h. The header type at 0Eh stays 0, because this device has
    // only one function in the list.
    const uint8_t want[][2] = {
        {0x00, 0x23}, {0x01, 0x10}, {0x02, 0x60}, {0x03, 0x96}, {0x04, 0x03}, {0x05, 0x01}, {0x09, 0x01}, {0x0A, 0x00},
        {0x0B, 0x03}, {0x0E, 0x00}, {0x10, 0x08}, {0x11, 0x00}, {0x12, 0x00}, {0x13, 0xE0}, {0x14, 0x00}, {0x15, 0x00},
        {0x16, 0xF0}, {0x17, 0xFF}, {0x30, 0x01}, {0x31, 0x00}, {0x32, 0x0C}, {0x33, 0x00},
    };
    // The cast makes a failure print the offset as a number; a uint8_t would be printed as a
    // character.
    for (const auto& w : want) EXPECT_EQ(a.config[w[0]], w[1]) << "register " << (int)w[0];

    const sim::PciFunction& b = p.pci[1];
    EXPECT_EQ(b.bus, 0);
    EXPECT_EQ(b.device, 0);
    EXPECT_EQ(b.function, 0);
    // The vendor 1111h first gives 11h in both bytes, then the raw byte replaces the low one. Byte
    // 01h keeps its 11h.
    EXPECT_EQ(b.config[0x00], 0xFF);  // "config" bytes are written last
    EXPECT_EQ(b.config[0x01], 0x11);
    EXPECT_EQ(b.config[0x3C], 0x0B);
    EXPECT_EQ(b.config[0x10], 0x00);
}

TEST(PciFunctions, DeviceWithSeveralFunctionsSaysSoInItsHeaderType) {
    Profile p = load(R"({"pci": [{"device": 3, "vendor": 1, "device_id": 1},
                                 {"device": 3, "function": 1, "vendor": 1, "device_id": 2},
                                 {"device": 4, "vendor": 1, "device_id": 3}]})");
    // Bit 7 of the header type marks a multi-function device. Device 3 is listed twice, so both of
    // its functions carry the bit; device 4 is listed once and does not.
    EXPECT_EQ(p.pci[0].config[0x0E] & 0x80, 0x80);
    EXPECT_EQ(p.pci[1].config[0x0E] & 0x80, 0x80);
    EXPECT_EQ(p.pci[2].config[0x0E] & 0x80, 0x00);
}

// ---- built-in adapters and files --------------------------------------------------------------

TEST(Adapters, AFileIsLoadedByPathAndNamedByItsStem) {
    TempDir dir;
    // 256 bytes are two EDID blocks, matching the count checked below.
    dir.write("mon.bin", std::string(256, '\x33'));
    std::string path = dir.write("myadapter.json", R"({"chip_rev": "10", "edid_file": "mon.bin"})");
    // Only the path is passed, so the loader must take the folder for "mon.bin" from the path of
    // the profile.
    Profile p = sim::load_adapter(path);
    EXPECT_EQ(p.name, "myadapter");
    EXPECT_EQ(p.chip_rev, 0x10);
    EXPECT_EQ(p.edid.size(), 2u);

    std::string bad = dir.write("bad.json", R"({"seq": {"0G": 1}})");
    try {
        sim::load_adapter(bad);
        ADD_FAILURE() << "loaded";
    } catch (const sim::ProfileError& e) {
        // The message begins with the path just as it was given, although a loaded profile would
        // be named by the stem alone.
        EXPECT_EQ(std::string(e.what()), bad + ": field \"seq.0G\": not a hexadecimal index");
    }
}

TEST(Adapters, UnknownNameOrAFolderIsNamed) {
    TempDir dir;
    // One text is neither a built-in adapter nor a file, the other exists but is a folder. Both
    // are repeated at the start of the message.
    for (const std::string& name : {std::string("no-such-adapter"), dir.path}) {
        SCOPED_TRACE(name);
        try {
            sim::load_adapter(name);
            ADD_FAILURE() << "loaded";
        } catch (const sim::ProfileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(name + ": ", 0), 0u) << e.what();
        }
    }
}

TEST(Adapters, EveryBuiltInLoadsWithADescriptionOfItsOwn) {
    Profile def = sim::default_profile();
    EXPECT_EQ(def.name, sim::default_adapter_name);
    // An empty table would let the loop below pass without checking an adapter.
    ASSERT_GE(sim::builtin_adapter_count, 1);
    for (int i = 0; i < sim::builtin_adapter_count; ++i) {
        const char* name = sim::builtin_adapters[i].name;
        SCOPED_TRACE(name);
        // A built-in adapter is asked for by its plain name through the same function that takes
        // file paths.
        Profile p = sim::load_adapter(name);
        EXPECT_EQ(p.name, name);
        EXPECT_EQ(p.rom.size(), 65536u);
        EXPECT_FALSE(p.description.empty());
        EXPECT_EQ(p.description.find('\n'), std::string::npos);
        if (p.name != def.name) {
            // An adapter that leaves out its description inherits the one of the default, so an
            // equal text means it has none of its own.
            EXPECT_NE(p.description, def.description);
        }
    }
}

// ---- the default adapter: a board of the family with something in every report ----------------------

// f = (N + 8) x 14.31818 / ((M + 2) x D), byte-wide PLL layout.
double pll_mhz(int16_t low, int16_t high) {
    // The low byte is N. The high byte holds M in bits 0-5 and the power of two for D in bits 6-7.
    // With low = 42 and high = 43h, M is 3 and D is 2, giving 50 x 14.31818 / (5 x 2) = 71.59 MHz.
    int n = low, m = high & 0x3F, d = 1 << ((high >> 6) & 3);
    return (n + 8) * 14.31818 / ((m + 2) * d);
}

TEST(DefaultAdapter, ControllerAsTheReportsNeedIt) {
    Profile p = sim::default_profile();
    EXPECT_EQ(p.chip_id, 0xD3);
    EXPECT_EQ(p.chip_rev, 0x20);
    EXPECT_EQ(p.misc & 0x01, 0x01);        // colour addressing
    EXPECT_EQ(p.misc & 0x0C, 0x08);        // pixel clock from the PLL
    // A register held as -1 has every bit set, so a check for a clear bit also fails if the
    // register is unreadable.
    EXPECT_EQ(p.crtc[0xC0] & 0x80, 0x00);  // 14.31818 MHz crystal
    EXPECT_EQ(p.crtc[0x1E] & 0x04, 0x00);  // non-interlaced
    EXPECT_EQ(p.crtc[0xCF] & 0x03, 0x03);  // byte-wide PLL layouts
    EXPECT_EQ(p.crtc[0x20] & 0x20, 0x20);  // FIFO on
    EXPECT_EQ(p.seq[0x0D] & 0x06, 0x00);   // no pixel clock divisor
    EXPECT_EQ(p.seq[0x0E] & 0x80, 0x00);   // clock ports start closed
    EXPECT_EQ(p.seq[0x0F] & 0x04, 0x04);   // refresh ceiling on
    EXPECT_NE(p.seq[0x11], 0x92);
    // Needed beside the line above, because -1 also differs from 0x92.
    EXPECT_GE(p.seq[0x11], 0);
    EXPECT_EQ(p.graphics[0x30] & 0x40, 0x00);
    // The standard VGA index ranges must be readable throughout: 00h-18h for the CRTC, and 00h-14h
    // for the attribute controller below.
    for (int i = 0; i <= 0x18; ++i) EXPECT_GE(p.crtc[i], 0) << "CRTC index " << i;
    for (int i = 0; i <= 0x14; ++i) EXPECT_GE(p.attribute[i], 0) << "attribute index " << i;
    for (int i : {0x0D, 0x0E, 0x0F}) EXPECT_GE(p.seq_old[i], 0) << "old sequencer index " << i;
    EXPECT_GE(p.graphics_old[0x0E], 0);
    // Checked before the clocks are worked out, since pll_mhz would treat -1 as ordinary register
    // bits and return about 0.19 MHz for a pair of them.
    for (int16_t v : p.clock_ports) EXPECT_GE(v, 0);
    // The four ports are two pairs of low and high byte, the memory clock first and the pixel
    // clock second.
    double mclk = pll_mhz(p.clock_ports[0], p.clock_ports[1]);
    double pclk = pll_mhz(p.clock_ports[2], p.clock_ports[3]);
    EXPECT_GE(mclk, 60.0);
    EXPECT_LE(mclk, 70.0);
    // The standard VGA clock for 720-pixel text is 28.322 MHz. The margin leaves room for what
    // whole-number PLL settings can reach.
    EXPECT_NEAR(pclk, 28.3, 0.5);
    // These ports need only be present. Values are fixed for just a few of them.
    for (uint16_t port : {0x3C2, 0x3C3, 0x3C6, 0x3C7, 0x3C8, 0x3C9, 0x3D8, 0x3D9, 0x3DB, 0x46E8})
        EXPECT_TRUE(p.ports.count(port)) << std::hex << port;
    EXPECT_EQ(p.ports.at(0x3C3), 0x01);
    EXPECT_EQ(p.ports.at(0x3C6), 0xFF);
}

TEST(DefaultAdapter, TextModeThreeAtSeventyHertz) {
    Profile p = sim::default_profile();
    EXPECT_EQ(p.bda_mode, 0x03);
    // A frame of 14267.7 microseconds is 70.09 Hz. The margin admits frame times from about 14265
    // to 14269.
    EXPECT_NEAR(1e6 / p.frame_us, 70.09, 0.01);
    EXPECT_GT(p.retrace_us, 0);
    EXPECT_LT(p.retrace_us, 100);
    // -1 is what null stores in a profile: the signal is held at neither 0 nor 1.
    EXPECT_EQ(p.retrace_stuck, -1);
}

TEST(DefaultAdapter, ExtendedModesCarryRatesAndADefaultFromTheirList) {
    // Entry j is the code that belongs to bit j of a rate mask.
    static const uint8_t refresh_codes[16] = {0x00, 0xD7, 0xE0, 0x38, 0x3C, 0x41, 0x46, 0x48,
                                              0x4B, 0x50, 0x55, 0x64, 0x78, 0x8C, 0xA0, 0xC8};
    Profile p = sim::default_profile();
    EXPECT_GE(p.modes.size(), 5u);
    EXPECT_LE(p.modes.size(), 10u);
    for (const auto& [mode, m] : p.modes) {
        SCOPED_TRACE(mode);
        EXPECT_GE(mode, 0x50);
        EXPECT_LE(mode, 0x7F);
        EXPECT_TRUE(m.set_ok);
        // Bit 0 pairs with the code 00h, and a profile's rate list does not accept 0, so this bit
        // must stay clear.
        EXPECT_EQ(m.rate_mask & 1, 0);
        std::vector<uint8_t> from_mask;
        // Walking up from bit 0 gives the codes in table order. A mask of 0590h has bits 4, 7, 8
        // and 10 set and yields 3C, 48, 4B and 55.
        for (int j = 0; j < 16; ++j)
            if (m.rate_mask & (1 << j)) from_mask.push_back(refresh_codes[j]);
        EXPECT_FALSE(from_mask.empty());
        EXPECT_EQ(m.rate_list, from_mask);  // the same rates for either BIOS path
        // The default rate must be one that the mode offers.
        EXPECT_NE(std::find(from_mask.begin(), from_mask.end(), m.default_code), from_mask.end());
        EXPECT_EQ(m.default_bl, 0);
        EXPECT_EQ(m.rates_ah, 0);
    }
}

TEST(DefaultAdapter, MonitorIsAValidEdidOneThreeDdc2Display) {
    Profile p = sim::default_profile();
    EXPECT_TRUE(p.vbe_ddc);
    EXPECT_EQ(p.ddc_al, 0x4F);
    EXPECT_EQ(p.ddc_ah, 0x00);
    // In the VBE/DDC answer, bit 1 of BL reports DDC2 support, while AL = 4Fh and AH = 00h report
    // a supported call that succeeded.
    EXPECT_EQ(p.ddc_bl & 0x02, 0x02);
    ASSERT_EQ(p.edid.size(), 1u);
    const std::array<uint8_t, 128>& b = p.edid[0];
    // Every EDID base block starts with this fixed pattern.
    const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    EXPECT_EQ(std::memcmp(b.data(), header, 8), 0);
    EXPECT_EQ(b[0x12], 1);
    EXPECT_EQ(b[0x13], 3);
    // The last byte of a block is chosen so that all 128 add up to a multiple of 256. Changing a
    // byte of the monitor data means adjusting it too.
    unsigned sum = 0;
    for (uint8_t v : b) sum += v;
    EXPECT_EQ(sum % 256, 0u);
    // This byte counts the extension blocks that follow, so 0 agrees with the single block
    // asserted above.
    EXPECT_EQ(b[0x7E], 0);
    // First descriptor: 1024x768 with a 78.75 MHz pixel clock (75 Hz).
    EXPECT_EQ(b[0x36] | b[0x37] << 8, 7875);
    // Sizes have 12 bits: the low eight in one byte, the top four in the upper half of another.
    // For 1024 = 400h the low byte is 00h and the other contributes 40h, shifted to 400h.
    EXPECT_EQ(b[0x38] | (b[0x3A] & 0xF0) << 4, 1024);
    EXPECT_EQ(b[0x3B] | (b[0x3D] & 0xF0) << 4, 768);
    bool name = false;
    // Descriptors are 18 bytes long, and the three after the first timing start at 48h, 5Ah and
    // 6Ch. Two zero bytes where a pixel clock would stand mark a text descriptor, and the tag FCh
    // makes it the monitor name.
    for (int d = 0x48; d < 0x7E; d += 18) name = name || (b[d] == 0 && b[d + 1] == 0 && b[d + 3] == 0xFC);
    EXPECT_TRUE(name);
}

TEST(DefaultAdapter, VideoRomHasSignatureVersionAndDate) {
    Profile p = sim::default_profile();
    const std::vector<uint8_t>& rom = p.rom;
    ASSERT_EQ(rom.size(), 65536u);
    EXPECT_EQ(rom[0], 0x55);
    EXPECT_EQ(rom[1], 0xAA);
    EXPECT_EQ(rom[2], 0x80);
    // Copying the image into a string allows text searches. The zero bytes stay in, as the string
    // is built from a range.
    std::string image(rom.begin(), rom.end());
    size_t sig = image.find("MERU BIOS");
    ASSERT_NE(sig, std::string::npos);
    EXPECT_LT(sig, 2048u);
    size_t nul = image.find('\0', sig);
    // The version is what lies between the 9-byte signature and the next zero byte.
    std::string version = image.substr(sig + 9, nul - sig - 9);
    // Two characters are the closing line end, so three means at least one character of actual
    // version. It also keeps the subtraction below from going under zero.
    ASSERT_GE(version.size(), 3u);
    EXPECT_EQ(version.substr(version.size() - 2), "\r\n");
    size_t slash = image.find('/');
    // The limit also rejects a search that found nothing, and keeps the index on the next line
    // inside the image.
    ASSERT_LT(slash, 256u);
    // In a date such as 01/02/03 the second slash stands three places after the first.
    EXPECT_EQ(rom[slash + 3], '/');
}

TEST(DefaultAdapter, PciBusHoldsAHostBridgeAndTheBoard) {
    Profile p = sim::default_profile();
    EXPECT_TRUE(p.pci_bios);
    EXPECT_EQ(p.pci_bios_dx, 0x4350);
    const sim::PciFunction* bridge = nullptr;
    const sim::PciFunction* board = nullptr;
    // Both functions are found by address, so their order in the list does not matter. The
    // pointers stay valid because the profile is not changed afterwards.
    for (const sim::PciFunction& f : p.pci) {
        if (f.bus == 0 && f.device == 0 && f.function == 0) bridge = &f;
        if (f.bus == 0 && f.device == 9 && f.function == 0) board = &f;
    }
    ASSERT_TRUE(bridge && board);
    // Configuration registers are little-endian: the byte at the lower offset is the low half, and
    // a double word is put together from two such words.
    auto word = [](const sim::PciFunction& f, int at) { return f.config[at] | f.config[at + 1] << 8; };
    auto dword = [&](const sim::PciFunction& f, int at) { return (uint32_t)(word(f, at) | word(f, at + 2) << 16); };
    // The bridge must not share the board's vendor number, so that a search by vendor finds only
    // the board.
    EXPECT_NE(word(*bridge, 0x00), 0x1023);
    EXPECT_EQ(bridge->config[0x0B], 0x06);  // bridge class
    EXPECT_EQ(word(*board, 0x00), 0x1023);
    EXPECT_EQ(word(*board, 0x02), 0x9660);
    EXPECT_EQ(board->config[0x0B], 0x03);  // display controller
    // The low bits of a base address register are flags. Here 8 marks prefetchable memory, and the
    // aperture itself starts at E0000000h.
    EXPECT_EQ(dword(*board, 0x10), 0xE0000008u);
    EXPECT_NE(dword(*board, 0x14), 0u);
    // Zero means that no expansion ROM address is set and its enable bit, bit 0, is clear.
    EXPECT_EQ(dword(*board, 0x30), 0u);
}

}  // namespace
