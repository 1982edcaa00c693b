// Adapter profiles in JSON. A profile file is laid over the default adapter:
// register maps and the plain port map merge index by index, every other
// field replaces the default's value whole. The profile is built in a copy,
// so a file with any fault leaves nothing half-loaded.
#include "sim/profile_json.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "sim/builtin_adapters.h"

namespace sim {

// Turns adapter JSON into a Profile by laying a text over a base: the default adapter goes over
// the struct's own values, and any other adapter goes over the result. A load parses the whole
// text, refuses pairs of fields that exclude each other, then hands each top-level member to the
// table row that knows its name, which checks the value and stores it in a working copy. Rules
// that span two fields are checked before or after that loop, because a member cannot rely on
// another having been applied. Faults in the data are thrown as ProfileError.
const char* const default_adapter_name = "default";

namespace {

using json = nlohmann::json;

// Both ROM loaders build an image of exactly this size, and overlay replaces a vector of any other
// size with a blank image.
constexpr size_t kRomBytes = 65536;
constexpr size_t kEdidBlockBytes = 128;
// Block numbers therefore run 0-255, the range that apply_edid_unreadable accepts.
constexpr size_t kMaxEdidBlocks = 256;

// Where the text being loaded came from: named in every message.
struct Source {
    // overlay also derives the profile's name from this, without folder and ".json".
    std::string name;      // file name as given, or the built-in adapter's
    // Only edid_file and rom_file names are joined to it.
    std::string base_dir;  // where relative file names point ("" = here)
};

// Never returns, so callers need no return after it. Callers build the field path on the way down,
// which gives messages such as: field "seq.0B": out of range (largest FFh).
[[noreturn]] void fail(const Source& src, const std::string& field, const std::string& what) {
    throw ProfileError(src.name + ": field \"" + field + "\": " + what);
}

// No leading zeros and no prefix: 962 becomes "3C2h".
std::string hex_text(uint32_t v) {
    std::ostringstream s;
    s << std::uppercase << std::hex << v << 'h';
    return s.str();
}

// Hexadecimal digits, optionally "0x"-prefixed; false when malformed. A value
// wider than 32 bits comes back as 100000000h, so that it fails every range.
bool parse_hex(const std::string& text, uint64_t& out) {
    size_t i = 0;
    // The prefix is skipped only when something follows it: a bare "0x" keeps i at 0 and fails on
    // the x, and an empty string fails the next test.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
    if (i == text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (!std::isxdigit((unsigned char)c)) return false;
        // c | 0x20 folds letters to lower case: 'B' (42h) becomes 'b' (62h), which gives 1 + 10 =
        // 11.
        int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        // Clamping at each digit keeps the sum at or below 100000000Fh, so a string of any length
        // cannot wrap round to a small value.
        v = std::min<uint64_t>(v * 16 + (uint64_t)d, 0x100000000u);
    }
    out = v;
    return true;
}

// A register value: a JSON integer or a string of hexadecimal digits, at most max.
uint32_t get_value(const Source& src, const json& v, const std::string& field, uint32_t max) {
    uint64_t n;
    // The order of the tests matters: is_number_integer is also true for unsigned values, so only
    // a negative number reaches the second branch.
    if (v.is_number_unsigned()) {
        n = v.get<uint64_t>();
    } else if (v.is_number_integer()) {
        fail(src, field, "negative");
    } else if (v.is_number_float()) {
        fail(src, field, "not an integer");
    } else if (v.is_string()) {
        // Strings are hexadecimal even without a prefix: "10" is 16, while the JSON number 10 is
        // 10.
        if (!parse_hex(v.get<std::string>(), n)) fail(src, field, "not hexadecimal digits");
    } else {
        fail(src, field, "expected an integer or a string of hexadecimal digits");
    }
    // The comparison is made on 64 bits, before the cast could cut a large number down into range.
    if (n > max) fail(src, field, "out of range (largest " + hex_text(max) + ")");
    return (uint32_t)n;
}

uint8_t get_byte(const Source& src, const json& v, const std::string& field) {
    return (uint8_t)get_value(src, v, field, 0xFF);
}

uint16_t get_word(const Source& src, const json& v, const std::string& field) {
    return (uint16_t)get_value(src, v, field, 0xFFFF);
}

bool get_bool(const Source& src, const json& v, const std::string& field) {
    if (!v.is_boolean()) fail(src, field, "expected true or false");
    return v.get<bool>();
}

double get_number(const Source& src, const json& v, const std::string& field) {
    // Integers pass too and are converted, so 14268 and 14268.0 are equal here.
    if (!v.is_number()) fail(src, field, "expected a number");
    return v.get<double>();
}

std::string get_string(const Source& src, const json& v, const std::string& field) {
    if (!v.is_string()) fail(src, field, "expected a string");
    return v.get<std::string>();
}

void need_object(const Source& src, const json& v, const std::string& field) {
    if (!v.is_object()) fail(src, field, "expected an object");
}

void need_array(const Source& src, const json& v, const std::string& field) {
    if (!v.is_array()) fail(src, field, "expected an array");
}

// A hexadecimal object key such as "0B" or "3C2", within lo..hi.
uint32_t get_index(const Source& src, const std::string& key, const std::string& field, uint32_t lo, uint32_t hi) {
    uint64_t v;
    if (!parse_hex(key, v)) fail(src, field, "not a hexadecimal index");
    if (v < lo || v > hi) fail(src, field, "index out of range (" + hex_text(lo) + "-" + hex_text(hi) + ")");
    return (uint32_t)v;
}

// Keys of one object as hexadecimal indexes; two spellings of one index are a fault.
template <typename Fn>
void for_each_index(const Source& src, const json& obj, const std::string& field, uint32_t lo, uint32_t hi, Fn fn) {
    need_object(src, obj, field);
    // The parser's check for repeated keys compares text, so "0B", "b" and "0x0B" pass it as three
    // keys. Here all of them become 11, and the second insert fails.
    std::set<uint32_t> seen;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        std::string f = field + "." + it.key();
        uint32_t index = get_index(src, it.key(), f, lo, hi);
        if (!seen.insert(index).second) fail(src, f, "index given twice");
        fn(index, it.value(), f);
    }
}

// Hexadecimal digit pairs with blanks allowed between digits ("55 AA 80").
std::vector<uint8_t> get_hex_bytes(const Source& src, const json& v, const std::string& field) {
    std::string text = get_string(src, v, field);
    std::vector<uint8_t> out;
    // Digits are gathered before they are paired, so a blank may even split a pair: "5 5AA" gives
    // 55h AAh. A line break is not accepted as a blank.
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        if (!std::isxdigit((unsigned char)c)) fail(src, field, "not hexadecimal digits");
        digits += c;
    }
    if (digits.size() % 2 != 0) fail(src, field, "an odd number of hexadecimal digits");
    // Each character was checked above, so stoul always finds two digits to convert.
    for (size_t i = 0; i < digits.size(); i += 2) out.push_back((uint8_t)std::stoul(digits.substr(i, 2), nullptr, 16));
    return out;
}

// JSON text as bytes: each character U+0000-U+00FF is one byte.
std::vector<uint8_t> get_text_bytes(const Source& src, const json& v, const std::string& field) {
    std::string utf8 = get_string(src, v, field);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        uint8_t c = (uint8_t)utf8[i];
        if (c < 0x80) {
            out.push_back(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            // In UTF-8 the lead bytes C2h and C3h cover U+0080-U+00FF. U+00E9 is C3h A9h: the low
            // two bits of C3h give C0h, the low six of A9h give 29h, together E9h. The ++i
            // consumes the second byte.
            out.push_back((uint8_t)(((c & 0x03) << 6) | ((uint8_t)utf8[++i] & 0x3F)));
        } else {
            fail(src, field, "characters above U+00FF do not fit in a byte");
        }
    }
    return out;
}

// A file name relative to dir, unless it is absolute.
std::string join_path(const std::string& dir, const std::string& file) {
    // Only a leading slash counts as absolute. With an empty dir the name stays relative to the
    // working directory.
    if (dir.empty() || file.empty() || file[0] == '/') return file;
    return dir.back() == '/' ? dir + file : dir + "/" + file;
}

// The folder part of a path, with its slash ("" for a bare name).
std::string dir_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file name without its folder and without ".json".
std::string stem_of(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The test for more than five characters leaves a file called just ".json" its name instead of
    // an empty one.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) name.resize(name.size() - 5);
    return name;
}

// A whole file as bytes; false when it cannot be read (a folder, say).
bool read_file(const std::string& path, std::string& out, std::string& why) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart. A
    // folder may open without complaint and fail only when read.
    bool failed = std::ferror(f) != 0;
    // Taken before fclose, which may change errno.
    if (failed) why = std::strerror(errno);
    std::fclose(f);
    return !failed;
}

// ---- the fields -------------------------------------------------------------

void apply_regs(const Source& src, const json& v, const std::string& field, RegFile& regs, uint32_t lo, uint32_t hi) {
    // Indexes that the object does not name keep the base's value. A null stores -1, which takes
    // the register away; the 16-bit element keeps that apart from a register holding FFh.
    for_each_index(src, v, field, lo, hi, [&](uint32_t index, const json& value, const std::string& f) {
        regs[index] = value.is_null() ? (int16_t)-1 : (int16_t)get_byte(src, value, f);
    });
}

// A null removes a port that a lower layer gave. OtherPorts claims just the ports in this map, so
// that is different from a latch holding FFh.
void apply_ports(const Source& src, const json& v, Profile& p) {
    for_each_index(src, v, "ports", 0, 0xFFFF, [&](uint32_t port, const json& value, const std::string& f) {
        if (value.is_null())
            p.ports.erase((uint16_t)port);
        else
            p.ports[(uint16_t)port] = get_byte(src, value, f);
    });
}

void apply_clock_ports(const Source& src, const json& v, Profile& p) {
    need_array(src, v, "clock_ports");
    // The list replaces all four values, so its length must be exact: position 2 is always 43C8h,
    // and a port the adapter lacks is written as null.
    if (v.size() != 4) fail(src, "clock_ports", "expected 4 values (43C6h-43C9h)");
    for (size_t i = 0; i < 4; ++i) {
        std::string f = "clock_ports[" + std::to_string(i) + "]";
        p.clock_ports[i] = v[i].is_null() ? (int16_t)-1 : (int16_t)get_byte(src, v[i], f);
    }
}

// null: the BIOS answers from CRTC 1Fh again, whatever a lower layer gave.
void apply_monitor_group(const Source& src, const json& v, Profile& p) {
    // Only null empties the optional. A value of 0 is an override like any other.
    if (v.is_null())
        p.monitor_group.reset();
    else
        p.monitor_group = get_byte(src, v, "monitor_group");
}

// null: the BIOS answers from graphics 5Eh/5Fh again.
void apply_ceiling_codes(const Source& src, const json& v, Profile& p) {
    if (v.is_null()) {
        p.ceiling_codes.reset();
        return;
    }
    need_array(src, v, "ceiling_codes");
    if (v.size() != 6) fail(src, "ceiling_codes", "expected 6 refresh codes (resolution classes 0-5)");
    // The position is the resolution class. The array has no initial values, which is why the
    // length is checked before this loop fills it.
    std::array<uint8_t, 6> codes;
    for (size_t i = 0; i < 6; ++i) codes[i] = get_byte(src, v[i], "ceiling_codes[" + std::to_string(i) + "]");
    p.ceiling_codes = codes;
}

void apply_retrace_stuck(const Source& src, const json& v, Profile& p) {
    if (v.is_null()) {
        p.retrace_stuck = -1;
        return;
    }
    // The type is tested first, because get on a string or an object would throw the library's own
    // exception instead of a ProfileError. It also refuses true, false and 1.0.
    if (!v.is_number_integer() || (v.get<int64_t>() != 0 && v.get<int64_t>() != 1))
        fail(src, "retrace_stuck", "expected null, 0 or 1");
    p.retrace_stuck = (int)v.get<int64_t>();
}

// One extended mode's BIOS answers; members left out keep the ModeAnswer defaults.
ModeAnswer get_mode(const Source& src, const json& v, const std::string& field) {
    need_object(src, v, field);
    // Starts from the struct's defaults and not from the base's entry for the same mode, so a mode
    // given again must repeat whatever it wants to keep.
    ModeAnswer m;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& key = it.key();
        std::string f = field + "." + key;
        if (key == "set") {
            m.set_ok = get_bool(src, it.value(), f);
        } else if (key == "rate_mask") {
            m.rate_mask = get_word(src, it.value(), f);
        } else if (key == "rates_ah") {
            m.rates_ah = get_byte(src, it.value(), f);
        } else if (key == "default") {
            m.default_code = get_byte(src, it.value(), f);
        } else if (key == "default_bl") {
            m.default_bl = get_byte(src, it.value(), f);
        } else if (key == "frame_us") {
            m.frame_us = get_number(src, it.value(), f);
            // An explicit 0 is refused because 0 is the default that means the frame stays as it
            // was; leave the member out for that.
            if (!(m.frame_us > 0)) fail(src, f, "must be above 0");
        } else if (key == "rate_list") {
            need_array(src, it.value(), f);
            if (it.value().size() > 16) fail(src, f, "more than 16 refresh codes");
            for (size_t i = 0; i < it.value().size(); ++i) {
                std::string fi = f + "[" + std::to_string(i) + "]";
                uint8_t code = get_byte(src, it.value()[i], fi);
                if (code == 0) fail(src, fi, "00h ends a list and cannot stand in it");
                m.rate_list.push_back(code);
            }
        } else {
            fail(src, f, "unknown field");
        }
    }
    return m;
}

// The map replaces the base's whole: a file that lists one mode leaves the profile with just that
// one, and an empty object leaves none.
void apply_modes(const Source& src, const json& v, Profile& p) {
    std::map<uint8_t, ModeAnswer> modes;
    for_each_index(src, v, "modes", 0, 0xFF, [&](uint32_t mode, const json& value, const std::string& f) {
        modes[(uint8_t)mode] = get_mode(src, value, f);
    });
    p.modes = modes;
}

void apply_edid(const Source& src, const json& v, Profile& p) {
    need_array(src, v, "edid");
    if (v.size() > kMaxEdidBlocks) fail(src, "edid", "more than 256 blocks");
    std::vector<std::array<uint8_t, 128>> blocks;
    for (size_t i = 0; i < v.size(); ++i) {
        std::string f = "edid[" + std::to_string(i) + "]";
        std::vector<uint8_t> bytes = get_hex_bytes(src, v[i], f);
        // This must come before the copy, which has no bound of its own and would run past the
        // 128-byte array.
        if (bytes.size() != kEdidBlockBytes)
            fail(src, f, std::to_string(bytes.size() * 2) + " hexadecimal digits, a block has 256");
        std::array<uint8_t, 128> block;
        std::copy(bytes.begin(), bytes.end(), block.begin());
        blocks.push_back(block);
    }
    // An empty list is accepted and means that no monitor answers, whereas load_edid_file refuses
    // an empty file.
    p.edid = blocks;
}

// EDID blocks whose read fails although the monitor has them.
void apply_edid_unreadable(const Source& src, const json& v, Profile& p) {
    need_array(src, v, "edid_unreadable");
    std::vector<uint16_t> blocks;
    for (size_t i = 0; i < v.size(); ++i)
        blocks.push_back((uint16_t)get_value(src, v[i], "edid_unreadable[" + std::to_string(i) + "]", 0xFF));
    p.edid_unreadable = blocks;
}

void apply_edid_file(const Source& src, const json& v, Profile& p) {
    std::string path = join_path(src.base_dir, get_string(src, v, "edid_file"));
    try {
        p.edid = load_edid_file(path);
    } catch (const ProfileError& e) {
        // The loader's message names only the EDID file, so it is wrapped to add the profile and
        // the field that asked for it.
        fail(src, "edid_file", e.what());
    }
}

// The image a 64 KB option ROM starts as: its header 55h AAh with 80h
// blocks of 512 bytes, the rest 00h.
std::vector<uint8_t> blank_rom() {
    std::vector<uint8_t> rom(kRomBytes, 0x00);
    rom[0] = 0x55;
    // 80h is 128, and 128 * 512 = 65536, the size of the whole image.
    rom[1] = 0xAA;
    rom[2] = 0x80;
    return rom;
}

void put_bytes(const Source& src, std::vector<uint8_t>& rom, size_t at, const std::vector<uint8_t>& bytes,
               const std::string& field) {
    // The last byte may be used but not passed: one byte at FFFFh gives 65536 and is accepted, two
    // give 65537 and fail.
    if (at + bytes.size() > kRomBytes) fail(src, field, "runs past the end of the 64 KB ROM");
    std::copy(bytes.begin(), bytes.end(), rom.begin() + (long)at);
}

// The ROM image from its parts: signature with the version text and a NUL
// after it, the date, then the raw byte runs.
void apply_rom(const Source& src, const json& v, Profile& p) {
    need_object(src, v, "rom");
    // The image starts blank and not from the base's ROM, so nothing of a lower layer's signature,
    // date or bytes remains.
    std::vector<uint8_t> rom = blank_rom();
    const char* const known[] = {"signature_at", "signature", "version", "date_at", "date", "bytes"};
    for (auto it = v.begin(); it != v.end(); ++it) {
        bool ok = false;
        // Names are checked first, because the members are then fetched by name and a misspelt one
        // would otherwise be passed over silently.
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) fail(src, "rom." + it.key(), "unknown field");
    }
    if (v.contains("signature_at")) {
        size_t at = get_word(src, v["signature_at"], "rom.signature_at");
        // Used when the file gives a place but no text. The length of the text decides where the
        // version goes: these nine bytes at 100h put the version at 109h.
        std::vector<uint8_t> text = {'M', 'E', 'R', 'U', ' ', 'B', 'I', 'O', 'S'};
        if (v.contains("signature")) text = get_text_bytes(src, v["signature"], "rom.signature");
        put_bytes(src, rom, at, text, "rom.signature");
        if (v.contains("version")) {
            std::vector<uint8_t> version = get_text_bytes(src, v["version"], "rom.version");
            version.push_back(0x00);
            put_bytes(src, rom, at + text.size(), version, "rom.version");
        }
    } else {
        // Without signature_at neither text has a place in the image, so giving one is a fault.
        if (v.contains("signature")) fail(src, "rom.signature", "needs rom.signature_at");
        if (v.contains("version")) fail(src, "rom.version", "needs rom.signature_at");
    }
    // The fault is reported against whichever of the two is present.
    if (v.contains("date_at") != v.contains("date"))
        fail(src, v.contains("date") ? "rom.date" : "rom.date_at", "rom.date and rom.date_at go together");
    if (v.contains("date"))
        put_bytes(src, rom, get_word(src, v["date_at"], "rom.date_at"), get_text_bytes(src, v["date"], "rom.date"),
                  "rom.date");
    if (v.contains("bytes")) {
        // Byte runs may not overlap: which one would win is not obvious.
        std::vector<bool> taken(kRomBytes, false);
        // The runs are laid last, so they may replace the header, signature, version or date. Only
        // overlaps between runs are refused.
        for_each_index(src, v["bytes"], "rom.bytes", 0, 0xFFFF,
                       [&](uint32_t at, const json& value, const std::string& f) {
                           std::vector<uint8_t> bytes = get_hex_bytes(src, value, f);
                           put_bytes(src, rom, at, bytes, f);
                           // put_bytes has already checked the end, so at + i stays inside taken.
                           // A run of four bytes at 10h marks 10h-13h, and another that starts at
                           // 13h fails.
                           for (size_t i = 0; i < bytes.size(); ++i) {
                               if (taken[at + i]) fail(src, f, "overlaps another byte run");
                               taken[at + i] = true;
                           }
                       });
    }
    p.rom = rom;
}

// A raw ROM image; the bytes past a short image read as an empty socket does (FFh).
void apply_rom_file(const Source& src, const json& v, Profile& p) {
    std::string path = join_path(src.base_dir, get_string(src, v, "rom_file"));
    std::string bytes, why;
    if (!read_file(path, bytes, why)) fail(src, "rom_file", path + ": cannot be read: " + why);
    // Must precede the copy, since the image has room for exactly 64 KB.
    if (bytes.size() > kRomBytes) fail(src, "rom_file", path + ": larger than 64 KB");
    std::vector<uint8_t> rom(kRomBytes, 0xFF);
    std::copy(bytes.begin(), bytes.end(), rom.begin());
    p.rom = rom;
}

// One PCI function and its 256-byte configuration space (standard type 0 header).
PciFunction get_pci_function(const Source& src, const json& v, const std::string& field,
                             std::map<std::string, uint32_t>& values,
                             std::vector<std::pair<uint8_t, uint8_t>>& config) {
    // Only the address fields of the result are filled here. The other members go back through
    // values and config, because the configuration space depends on the device's other functions
    // and is built by apply_pci once all are known.
    need_object(src, v, field);
    struct Member {
        const char* name;
        uint32_t max;
    };
    // The largest value is the range check for each member. Device and function stop at 31 and 7
    // because they share one byte, five bits and three, when PciConfig looks a function up.
    static const Member members[] = {
        {"bus", 255},          {"device", 31},           {"function", 7},          {"vendor", 0xFFFF},
        {"device_id", 0xFFFF}, {"command", 0xFFFF},      {"class_code", 0xFFFFFF}, {"bar0", 0xFFFFFFFF},
        {"bar1", 0xFFFFFFFF},  {"rom_base", 0xFFFFFFFF},
    };
    for (auto it = v.begin(); it != v.end(); ++it) {
        std::string f = field + "." + it.key();
        // The one member that is an object itself: raw register bytes, kept aside so that they can
        // be laid over the finished header.
        if (it.key() == "config") {
            for_each_index(src, it.value(), f, 0, 0xFF, [&](uint32_t reg, const json& value, const std::string& fr) {
                config.push_back({(uint8_t)reg, get_byte(src, value, fr)});
            });
            continue;
        }
        const Member* m = nullptr;
        for (const Member& c : members)
            if (it.key() == c.name) m = &c;
        if (!m) fail(src, f, "unknown field");
        values[m->name] = get_value(src, it.value(), f, m->max);
    }
    // These two have no default. Any other member left out counts as 0.
    for (const char* required : {"vendor", "device_id"})
        if (!values.count(required)) fail(src, field + "." + required, "missing");
    PciFunction fn;
    // operator[] adds a missing key with the value 0, so a function without "bus" sits on bus 0.
    // apply_pci relies on the same for the registers.
    fn.bus = (uint8_t)values["bus"];
    fn.device = (uint8_t)values["device"];
    fn.function = (uint8_t)values["function"];
    return fn;
}

void put_le(std::array<uint8_t, 256>& cfg, size_t at, uint32_t value, int bytes) {
    // Lowest byte first: 1234h in two bytes at 00h puts 34h at 00h and 12h at 01h.
    for (int i = 0; i < bytes; ++i) cfg[at + (size_t)i] = (uint8_t)(value >> (8 * i));
}

void apply_pci(const Source& src, const json& v, Profile& p) {
    need_array(src, v, "pci");
    std::vector<PciFunction> functions;
    std::vector<std::map<std::string, uint32_t>> all_values;
    std::vector<std::vector<std::pair<uint8_t, uint8_t>>> all_config;
    for (size_t i = 0; i < v.size(); ++i) {
        std::string f = "pci[" + std::to_string(i) + "]";
        std::map<std::string, uint32_t> values;
        std::vector<std::pair<uint8_t, uint8_t>> config;
        PciFunction fn = get_pci_function(src, v[i], f, values, config);
        // Two entries at one address are refused, since PciConfig::find would only ever answer
        // with the first.
        for (const PciFunction& other : functions)
            if (other.bus == fn.bus && other.device == fn.device && other.function == fn.function)
                fail(src, f,
                     "bus " + std::to_string(fn.bus) + " device " + std::to_string(fn.device) + " function " +
                         std::to_string(fn.function) + " given twice");
        functions.push_back(fn);
        all_values.push_back(values);
        all_config.push_back(config);
    }
    // A second pass, because whether a device has several functions is known only when the whole
    // list has been read.
    for (size_t i = 0; i < functions.size(); ++i) {
        PciFunction& fn = functions[i];
        std::map<std::string, uint32_t>& values = all_values[i];
        // A device with more than one function says so in its header type.
        bool multi = false;
        // The function compared with itself never counts, as its number is equal. Functions 0 and
        // 1 of one device both come out as multi.
        for (const PciFunction& other : functions)
            multi = multi || (other.bus == fn.bus && other.device == fn.device && other.function != fn.function);
        std::array<uint8_t, 256>& cfg = fn.config;
        cfg.fill(0);
        put_le(cfg, 0x00, values["vendor"], 2);
        put_le(cfg, 0x02, values["device_id"], 2);
        put_le(cfg, 0x04, values["command"], 2);
        put_le(cfg, 0x06, 0x0200, 2);  // status: medium DEVSEL timing
        // Three bytes at 09h-0Bh; 08h stays 0 unless the raw bytes set it.
        put_le(cfg, 0x09, values["class_code"], 3);
        cfg[0x0E] = multi ? 0x80 : 0x00;
        put_le(cfg, 0x10, values["bar0"], 4);
        put_le(cfg, 0x14, values["bar1"], 4);
        put_le(cfg, 0x30, values["rom_base"], 4);
        // Laid last, so a raw byte wins over any field above, the header type included.
        for (const auto& [reg, value] : all_config[i]) cfg[reg] = value;
    }
    p.pci = functions;
}

// ---- the tables of top-level fields ------------------------------------------

struct ByteField {
    const char* name;
    // A pointer to member: apply_field writes through it into the profile it is given, so another
    // plain byte field needs only a row in the table.
    uint8_t Profile::*member;
};
const ByteField byte_fields[] = {
    {"chip_id", &Profile::chip_id},
    {"chip_rev", &Profile::chip_rev},
    {"misc", &Profile::misc},
    {"bda_mode", &Profile::bda_mode},
    {"memory_code", &Profile::memory_code},
    {"unknown_mode_ah", &Profile::unknown_mode_ah},
    {"ddc_al", &Profile::ddc_al},
    {"ddc_ah", &Profile::ddc_ah},
    {"ddc_bl", &Profile::ddc_bl},
};

struct BoolField {
    const char* name;
    bool Profile::*member;
};
const BoolField bool_fields[] = {
    {"seq_0b_plain", &Profile::seq_0b_plain},
    {"vbe_ddc", &Profile::vbe_ddc},
    {"pci_bios", &Profile::pci_bios},
    {"pci_bios_not_found_carry", &Profile::pci_bios_not_found_carry},
};

// Register maps and the indexes each may hold.
struct RegField {
    const char* name;
    RegFile Profile::*member;
    // Both ends are inclusive, and get_index enforces them: 0Ch in seq_old is a fault.
    uint32_t lo, hi;
};
const RegField reg_fields[] = {
    {"seq", &Profile::seq, 0x00, 0xFF},
    {"seq_old", &Profile::seq_old, 0x0D, 0x0F},
    {"graphics", &Profile::graphics, 0x00, 0xFF},
    {"graphics_old", &Profile::graphics_old, 0x0E, 0x0E},
    {"crtc", &Profile::crtc, 0x00, 0xFF},
    {"crtc_shadow", &Profile::crtc_shadow, 0x00, 0xFF},
    {"attribute", &Profile::attribute, 0x00, 0x1F},
    {"lutdac", &Profile::lutdac, 0x00, 0xFF},
    {"sequencer_pll", &Profile::sequencer_pll, 0x16, 0x19},
};

void apply_description(const Source& src, const json& v, Profile& p) {
    p.description = get_string(src, v, "description");
    if (p.description.find_first_of("\r\n") != std::string::npos) fail(src, "description", "must be one line");
}

void apply_frame_us(const Source& src, const json& v, Profile& p) {
    p.frame_us = get_number(src, v, "frame_us");
    if (!(p.frame_us > 0)) fail(src, "frame_us", "must be above 0");
}

void apply_retrace_us(const Source& src, const json& v, Profile& p) {
    p.retrace_us = get_number(src, v, "retrace_us");
    // Zero is allowed. The comparison with frame_us waits for overlay, as either value may come
    // from the base or be applied later.
    if (!(p.retrace_us >= 0)) fail(src, "retrace_us", "must not be negative");
}

void apply_pci_bios_last_bus(const Source& src, const json& v, Profile& p) {
    // A given value is 0-255, so it can never be mistaken for the -1 that selects the highest bus
    // in pci.
    p.pci_bios_last_bus = v.is_null() ? -1 : (int)get_byte(src, v, "pci_bios_last_bus");
}

void apply_pci_bios_dx(const Source& src, const json& v, Profile& p) {
    p.pci_bios_dx = get_word(src, v, "pci_bios_dx");
}

using Apply = void (*)(const Source&, const json&, Profile&);
struct OtherField {
    const char* name;
    // Takes no field name: each function names its own field in its messages, so the name in a row
    // must agree with the one in the function.
    Apply apply;
};
const OtherField other_fields[] = {
    {"description", apply_description},
    {"clock_ports", apply_clock_ports},
    {"ports", apply_ports},
    {"frame_us", apply_frame_us},
    {"retrace_us", apply_retrace_us},
    {"retrace_stuck", apply_retrace_stuck},
    {"monitor_group", apply_monitor_group},
    {"ceiling_codes", apply_ceiling_codes},
    {"modes", apply_modes},
    {"edid", apply_edid},
    {"edid_file", apply_edid_file},
    {"edid_unreadable", apply_edid_unreadable},
    {"rom", apply_rom},
    {"rom_file", apply_rom_file},
    {"pci_bios_dx", apply_pci_bios_dx},
    {"pci_bios_last_bus", apply_pci_bios_last_bus},
    {"pci", apply_pci},
};

// One top-level field into p; false when no table knows its name.
bool apply_field(const Source& src, const std::string& name, const json& v, Profile& p) {
    // The first match ends the search, so a name entered in two tables would only reach the
    // earlier one.
    for (const ByteField& f : byte_fields) {
        if (name != f.name) continue;
        p.*f.member = get_byte(src, v, name);
        return true;
    }
    for (const BoolField& f : bool_fields) {
        if (name != f.name) continue;
        p.*f.member = get_bool(src, v, name);
        return true;
    }
    for (const RegField& f : reg_fields) {
        if (name != f.name) continue;
        apply_regs(src, v, name, p.*f.member, f.lo, f.hi);
        return true;
    }
    for (const OtherField& f : other_fields) {
        if (name != f.name) continue;
        f.apply(src, v, p);
        return true;
    }
    // overlay turns this into an "unknown field" fault, so a misspelt name is not ignored.
    return false;
}

// Parses JSON text; a key given twice in one object is a fault, since the
// parser would silently keep only the last.
json parse(const std::string& text, const Source& src) {
    // One set for each open object, so the same key in two neighbouring or nested objects is no
    // clash.
    std::vector<std::set<std::string>> open_objects;
    std::string twice;
    // Where the parser stands, so that a fault (a file cut short, say) is
    // reported in the field it broke: one level per open object (its last
    // key) or array (its last element).
    struct Level {
        bool array;
        // Starts at -1, so that the first value in the array makes it 0.
        int element;
        std::string key;
    };
    std::vector<Level> levels;
    auto next_element = [&] {
        // Counts a value only when an array holds it directly; inside an object the key already
        // marks the place.
        if (!levels.empty() && levels.back().array) ++levels.back().element;
    };
    json::parser_callback_t note_keys = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            // Must run before the push: the new object is an element of the array around it, not
            // of itself.
            next_element();
            levels.push_back({false, -1, ""});
            open_objects.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            if (!levels.empty()) levels.pop_back();
            if (!open_objects.empty()) open_objects.pop_back();
        } else if (event == json::parse_event_t::array_start) {
            next_element();
            levels.push_back({true, -1, ""});
        } else if (event == json::parse_event_t::array_end) {
            if (!levels.empty()) levels.pop_back();
        } else if (event == json::parse_event_t::value) {
            next_element();
        } else if (event == json::parse_event_t::key && !open_objects.empty()) {
            std::string key = parsed.get<std::string>();
            // Inner levels have been popped when a key arrives, so the back is the object that
            // owns it.
            levels.back().key = key;
            if (!open_objects.back().insert(key).second && twice.empty()) twice = key;
        }
        // True keeps the value; false would make the parser drop it from the document.
        return true;
    };
    json doc;
    try {
        doc = json::parse(text, note_keys);
    } catch (const json::exception& e) {  // a syntax fault, or a number no double holds
        std::string what = e.what();
        // The library's messages open with a tag in square brackets; the text after "] " is what
        // the user needs.
        size_t end = what.find("] ");
        std::string field;
        // The exception leaves the open levels in place. A file that breaks off in the second
        // function's bus has the key "pci", element 1 and the key "bus", which join to pci[1].bus.
        for (const Level& l : levels) {
            if (l.array && l.element >= 0)
                field += "[" + std::to_string(l.element) + "]";
            else if (!l.array && !l.key.empty())
                field += (field.empty() ? "" : ".") + l.key;
        }
        throw ProfileError(src.name + (field.empty() ? "" : ": field \"" + field + "\"") +
                           ": not valid JSON: " + (end == std::string::npos ? what : what.substr(end + 2)));
    }
    // A syntax fault has been thrown by now, so it is reported before a repeated key.
    if (!twice.empty()) throw ProfileError(src.name + ": key \"" + twice + "\" given twice in one object");
    if (!doc.is_object()) throw ProfileError(src.name + ": expected a JSON object of profile fields");
    return doc;
}

// Lays a JSON profile over base.
Profile overlay(const Profile& base, const std::string& text, const Source& src) {
    json doc = parse(text, src);
    // Both fields fill p.edid, so one would silently undo the other. The test looks at this file
    // alone: either may replace what the base has.
    if (doc.contains("edid") && doc.contains("edid_file"))
        fail(src, "edid_file", "edid and edid_file exclude each other");
    if (doc.contains("rom") && doc.contains("rom_file")) fail(src, "rom_file", "rom and rom_file exclude each other");
    Profile p = base;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (!apply_field(src, it.key(), it.value(), p)) fail(src, it.key(), "unknown field");
    // Compares the final values, whichever layer gave them. Over a base with a retrace of 64, a
    // file that only sets frame_us to 50 fails here, and the message names frame_us.
    if (!(p.retrace_us < p.frame_us))
        fail(src, doc.contains("retrace_us") ? "retrace_us" : "frame_us", "the retrace must be shorter than the frame");
    // The struct starts with an empty ROM, so a first layer that gives none gets the blank image.
    if (p.rom.size() != kRomBytes) p.rom = blank_rom();
    // JSON has no field for the name; "adapters/default.json" gives "default".
    p.name = stem_of(src.name);
    return p;
}

const BuiltinAdapter* find_builtin(const std::string& name) {
    for (int i = 0; i < builtin_adapter_count; ++i)
        if (name == builtin_adapters[i].name) return &builtin_adapters[i];
    return nullptr;
}

// The path serves messages and lets stem_of recover the name; no file is opened by it.
Source builtin_source(const std::string& name) { return {"adapters/" + name + ".json", ""}; }

}  // namespace

Profile default_profile() {
    const BuiltinAdapter* def = find_builtin(default_adapter_name);
    if (!def) throw ProfileError(std::string("no built-in adapter \"") + default_adapter_name + "\"");
    // The text is parsed anew on each call, over a Profile that holds just the struct's own
    // values.
    return overlay(Profile{}, def->json, builtin_source(default_adapter_name));
}

Profile load_profile_text(const std::string& json_text, const std::string& source, const std::string& base_dir) {
    return overlay(default_profile(), json_text, {source, base_dir});
}

Profile load_adapter(const std::string& name_or_file) {
    // A built-in name wins over a file of the same name; "./" before the name reaches the file.
    if (const BuiltinAdapter* builtin = find_builtin(name_or_file)) {
        // The default is complete already; going on would lay its text over itself.
        if (name_or_file == default_adapter_name) return default_profile();
        return overlay(default_profile(), builtin->json, builtin_source(name_or_file));
    }
    std::string text, why;
    if (!read_file(name_or_file, text, why))
        throw ProfileError(name_or_file + ": no built-in adapter of that name, and the file cannot be read: " + why);
    // File names inside the profile are taken from the profile's own folder, not from the working
    // directory.
    return load_profile_text(text, name_or_file, dir_of(name_or_file));
}

std::vector<std::array<uint8_t, 128>> load_edid_file(const std::string& path) {
    std::string bytes, why;
    if (!read_file(path, bytes, why)) throw ProfileError(path + ": cannot be read: " + why);
    // Needs its own test, since 0 is a whole number of blocks and would pass the next one.
    if (bytes.empty()) throw ProfileError(path + ": empty, an EDID has at least one block of 128 bytes");
    if (bytes.size() % kEdidBlockBytes != 0)
        throw ProfileError(path + ": " + std::to_string(bytes.size()) +
                           " bytes, not a whole number of 128-byte EDID blocks");
    if (bytes.size() / kEdidBlockBytes > kMaxEdidBlocks)
        throw ProfileError(path + ": " + std::to_string(bytes.size() / kEdidBlockBytes) + " EDID blocks, at most 256");
    std::vector<std::array<uint8_t, 128>> blocks(bytes.size() / kEdidBlockBytes);
    // Byte 130 goes to block 130 / 128 = 1, position 130 % 128 = 2.
    for (size_t i = 0; i < bytes.size(); ++i) blocks[i / kEdidBlockBytes][i % kEdidBlockBytes] = (uint8_t)bytes[i];
    return blocks;
}

}  // namespace sim
