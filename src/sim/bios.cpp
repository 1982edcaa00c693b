// The simulated video BIOS (INT 10h), PCI BIOS (INT 1Ah) and DOS standard
// output, over the BIOS data area and the 80x25 text pages. Each handler is
// named after its function number.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "sim/machine.h"

namespace sim {

namespace {

constexpr uint64_t kBiosCallNs = 20000;
constexpr uint64_t kDosCallNs = 50000;

std::string regs_text(Regs& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "ax=%04X bx=%04X cx=%04X dx=%04X si=%04X di=%04X es=%04X cf=%d", r.ax(), r.bx(),
                  r.cx(), r.dx(), r.si(), r.di(), r.es, r.carry() ? 1 : 0);
    return buf;
}

// Modes 00h-13h that a VGA BIOS sets (08h-0Ch do not exist).
bool standard_mode(uint8_t mode) { return mode <= 0x13 && !(mode >= 0x08 && mode <= 0x0C); }

}  // namespace

int Machine::cursor_row(int p) const { return bda_[0x51 + 2 * (p & 7)]; }
int Machine::cursor_col(int p) const { return bda_[0x50 + 2 * (p & 7)]; }

void Machine::set_cursor(int p, int row, int col) {
    bda_[0x50 + 2 * (p & 7)] = (uint8_t)col;
    bda_[0x51 + 2 * (p & 7)] = (uint8_t)row;
}

// The BIOS keeps the page number at 0040:0062 and the page's offset in the
// text buffer at 0040:004E.
void Machine::set_active_page(int p) {
    active_page_ = p & 7;
    bda_[0x62] = (uint8_t)active_page_;
    uint32_t start = (uint32_t)active_page_ * kTextPageBytes;
    bda_[0x4E] = (uint8_t)start;
    bda_[0x4F] = (uint8_t)(start >> 8);
}

// ---- the text pages ---------------------------------------------------------

void Machine::scroll_up(int p) {
    auto& page = pages_[p];
    if (p == 0) scrolled_.push_back(page[0]);
    for (int r = 1; r < kRows; ++r) page[r - 1] = page[r];
    page[kRows - 1] = Row{};
}

// Teletype semantics shared by function 0Eh, write string and DOS output:
// BEL sounds, BS steps back, LF moves down (scrolling at the bottom), CR goes
// to column 0; anything else is written and the cursor advances.
void Machine::teletype(int p, uint8_t ch, uint8_t attr, bool use_attr) {
    int row = cursor_row(p), col = cursor_col(p);
    switch (ch) {
    case 0x07: return;
    case 0x08:
        if (col > 0) --col;
        break;
    case 0x0A: ++row; break;
    case 0x0D: col = 0; break;
    default:
        if (row < kRows && col < kCols) {
            Cell& cell = pages_[p][row][col];
            cell.ch = ch;
            if (use_attr) cell.attr = attr;
        } else {
            violation("screen write outside the page at row " + std::to_string(row) + ", column " +
                      std::to_string(col));
        }
        if (++col >= kCols) {
            col = 0;
            ++row;
        }
        break;
    }
    if (row >= kRows) {
        row = row - 1 < kRows - 1 ? kRows - 1 : row - 1;
        scroll_up(p);
    }
    set_cursor(p, row, col);
}

void Machine::set_mode(uint8_t mode) {
    bda_[0x49] = mode;
    for (auto& page : pages_)
        for (auto& row : page) row = Row{};
    for (int p = 0; p < kPages; ++p) set_cursor(p, 0, 0);
    set_active_page(0);
    // The attribute controller is reprogrammed and left as a BIOS leaves it:
    // a read of input status 1 puts the flip-flop at "index", then index 20h
    // turns the display on.
    attr_flipflop_data_ = false;
    attr_index_ = 0x20;
}

// ---- INT 10h -----------------------------------------------------------------

void Machine::int10(Regs& r, void* buffer, uint16_t len, BufferReg) {
    tick(kBiosCallNs);
    std::string before = tracing ? regs_text(r) : std::string();
    switch (r.ah()) {
    case 0x00: int10_00(r); break;
    case 0x02: int10_02(r); break;
    case 0x03: int10_03(r); break;
    case 0x05: int10_05(r); break;
    case 0x09: int10_09(r); break;
    case 0x0E: int10_0e(r); break;
    case 0x0F: int10_0f(r); break;
    case 0x12: int10_12(r, buffer, len); break;
    case 0x13: int10_13(r, buffer, len); break;
    case 0x4F:
        if (r.al() == 0x15) int10_4f15(r, buffer, len);
        break;
    default: break;
    }
    if (tracing) log("int10 " + before + " -> " + regs_text(r));
}

// Set mode AL (bit 7: keep the screen): the standard modes, and the
// extended modes that this BIOS can set.
void Machine::int10_00(Regs& r) {
    uint8_t mode = r.al() & 0x7F;
    auto it = profile_.modes.find(mode);
    if (standard_mode(mode) || (it != profile_.modes.end() && it->second.set_ok)) set_mode(mode);
}

void Machine::int10_02(Regs& r) { set_cursor(r.bh(), r.dh(), r.dl()); }

void Machine::int10_03(Regs& r) {
    r.dh() = (uint8_t)cursor_row(r.bh());
    r.dl() = (uint8_t)cursor_col(r.bh());
    r.cx() = 0x0607;
}

void Machine::int10_05(Regs& r) { set_active_page(r.al()); }

// Write character and attribute CX times at the cursor; the cursor stays.
void Machine::int10_09(Regs& r) {
    int p = r.bh() & 7;
    int pos = cursor_row(p) * kCols + cursor_col(p);
    for (unsigned i = 0; i < r.cx(); ++i, ++pos) {
        if (pos >= kRows * kCols) {
            violation("screen write outside the page at row " + std::to_string(pos / kCols) + ", column " +
                      std::to_string(pos % kCols));
            break;
        }
        pages_[p][pos / kCols][pos % kCols] = Cell{r.al(), r.bl()};
    }
}

void Machine::int10_0e(Regs& r) { teletype(active_page_, r.al(), 0, false); }

void Machine::int10_0f(Regs& r) {
    r.al() = bda_[0x49];
    r.ah() = kCols;
    r.bh() = (uint8_t)active_page_;
}

// The OEM group (BL=14h) and the memory size test (AX=1200h BX=0012h).
void Machine::int10_12(Regs& r, void* buffer, uint16_t len) {
    if (r.bl() == 0x12 && r.al() == 0x00 && r.bh() == 0x00) {
        r.ah() = profile_.memory_code;
        return;
    }
    if (r.bl() == 0x10) {  // EGA/VGA information: colour, 256 KB
        r.bh() = 0x00;
        r.bl() = 0x03;
        r.cx() = 0x0009;
        return;
    }
    if (r.bl() != 0x14) return;
    auto it = profile_.modes.find(r.bh());
    const ModeAnswer* mode = it != profile_.modes.end() ? &it->second : nullptr;
    switch (r.al()) {
    case 0x00:  // set mode BH
        if (standard_mode(r.bh()) || (mode && mode->set_ok)) {
            set_mode(r.bh());
            r.ah() = 0x00;
        } else if (mode) {
            r.ah() = profile_.unknown_mode_ah ? profile_.unknown_mode_ah : 0x01;  // known, not settable: fails
        } else {
            r.ah() = profile_.unknown_mode_ah;
        }
        break;
    case 0x01:  // supported refresh rates of mode BH
        if (profile_.chip_id == 0xD3 && profile_.chip_rev <= 0x10) {
            // This BIOS writes a zero-terminated code list at ES:DI.
            uint8_t* out = static_cast<uint8_t*>(buffer);
            size_t n = mode ? mode->rate_list.size() : 0;
            if (!out || len < n + 1) {
                violation("supported-rates list of " + std::to_string(n + 1) + " bytes for a buffer of " +
                          std::to_string(len));
                n = len ? len - 1u : 0;
            }
            if (out && len) {
                for (size_t i = 0; i < n; ++i) out[i] = mode->rate_list[i];
                out[n] = 0;
            }
        } else if (mode) {
            r.ah() = mode->rates_ah;
            r.bx() = mode->rate_mask;
        } else {
            r.ah() = profile_.unknown_mode_ah;
        }
        break;
    case 0x02:  // default refresh rate of mode BH
        if (mode) {
            r.al() = mode->default_code;
            r.bl() = mode->default_bl;
        } else {
            r.bl() = profile_.unknown_mode_ah ? profile_.unknown_mode_ah : 0x01;
        }
        break;
    case 0x03:  // refresh ceiling of resolution class BH
        if (r.bh() < profile_.ceiling_codes.size()) r.al() = profile_.ceiling_codes[r.bh()];
        break;
    case 0x06: r.al() = profile_.monitor_group; break;
    default: break;
    }
}

// Write string: AL bit 0 moves the cursor to the end, bit 1 means the string
// holds character and attribute pairs. CR, LF, BS and BEL act as on a teletype.
void Machine::int10_13(Regs& r, const void* buffer, uint16_t len) {
    int p = r.bh() & 7;
    bool pairs = (r.al() & 2) != 0;
    unsigned bytes = r.cx() * (pairs ? 2u : 1u);
    if (bytes > len) {
        violation("write string of " + std::to_string(bytes) + " bytes from a buffer of " + std::to_string(len));
        bytes = len;
    }
    int saved_row = cursor_row(p), saved_col = cursor_col(p);
    set_cursor(p, r.dh(), r.dl());
    const uint8_t* s = static_cast<const uint8_t*>(buffer);
    for (unsigned i = 0; i + (pairs ? 1 : 0) < bytes; i += pairs ? 2 : 1)
        teletype(p, s[i], pairs ? s[i + 1] : r.bl(), true);
    if (!(r.al() & 1)) set_cursor(p, saved_row, saved_col);
}

// VBE/DDC: BL=00h capabilities, BL=01h read EDID block DX to ES:DI.
void Machine::int10_4f15(Regs& r, void* buffer, uint16_t len) {
    if (!profile_.vbe_ddc) return;
    if (r.bl() == 0x00) {
        r.al() = profile_.ddc_al;
        r.ah() = profile_.ddc_ah;
        r.bl() = profile_.ddc_bl;
        r.bh() = 0x00;
        return;
    }
    if (r.bl() == 0x01) {
        bool unreadable = std::find(profile_.edid_unreadable.begin(), profile_.edid_unreadable.end(), r.dx()) !=
                          profile_.edid_unreadable.end();
        if (r.dx() >= profile_.edid.size() || unreadable) {
            r.ax() = 0x014F;
            return;
        }
        if (!buffer || len < 128) violation("EDID block read into a buffer of " + std::to_string(len) + " bytes");
        if (buffer) std::memcpy(buffer, profile_.edid[r.dx()].data(), len < 128 ? len : 128);
        r.ax() = 0x004F;
        return;
    }
    r.ax() = 0x014F;
}

// ---- INT 1Ah: the PCI BIOS -----------------------------------------------------

void Machine::int1a(Regs& r) {
    tick(kBiosCallNs);
    std::string before = tracing ? regs_text(r) : std::string();
    if (r.ah() == 0xB1 && profile_.pci_bios) {
        int1a_b1(r);
    } else if (r.ah() == 0xB1) {
        r.flags |= 1;  // no PCI BIOS: the call is not supported
    }
    if (tracing) log("int1a " + before + " -> " + regs_text(r));
}

// The last bus the PCI BIOS enumerated at boot: the profile's, or the
// highest bus that has a function.
uint8_t Machine::pci_last_bus() const {
    if (profile_.pci_bios_last_bus >= 0) return (uint8_t)profile_.pci_bios_last_bus;
    uint8_t last_bus = 0;
    for (const PciFunction& f : profile_.pci)
        if (f.bus > last_bus) last_bus = f.bus;
    return last_bus;
}

void Machine::int1a_b1(Regs& r) {
    switch (r.al()) {
    case 0x01:  // installation check: EDX = "PCI ", mechanism #1
        r.edx() = 0x20490000u | profile_.pci_bios_dx;
        r.ax() = 0x0001;
        r.bx() = 0x0210;
        r.cl() = pci_last_bus();
        r.flags &= ~1;
        return;
    case 0x02: {  // find device CX of vendor DX, the SI-th one, in bus order up to the last bus
        // The functions in bus/device/function order; a slot listed twice
        // answers as its first entry does on the configuration ports.
        std::map<uint16_t, const PciFunction*> slots;
        for (const PciFunction& f : profile_.pci)
            if (f.bus <= pci_last_bus()) slots.emplace((uint16_t)(f.bus << 8 | f.device << 3 | f.function), &f);
        unsigned seen = 0;
        for (const auto& [slot, f] : slots) {
            uint16_t vendor = (uint16_t)(f->config[0] | f->config[1] << 8);
            uint16_t device = (uint16_t)(f->config[2] | f->config[3] << 8);
            if (vendor != r.dx() || device != r.cx() || seen++ != r.si()) continue;
            r.bh() = (uint8_t)(slot >> 8);
            r.bl() = (uint8_t)slot;
            r.ah() = 0x00;
            r.flags &= ~1;
            return;
        }
        r.ah() = 0x86;  // device not found
        if (profile_.pci_bios_not_found_carry)
            r.flags |= 1;
        else
            r.flags &= ~1;
        return;
    }
    case 0x08:  // read configuration byte DI of BH/BL into CL
        r.cl() = pci_config_byte(r.bh(), r.bl(), (uint8_t)r.di());
        r.ah() = 0x00;
        r.flags &= ~1;
        return;
    default:
        r.ah() = 0x81;  // function not supported
        r.flags |= 1;
        return;
    }
}

void Machine::show_command_line(const std::string& line) {
    for (char c : line) teletype(active_page_, (uint8_t)c, 0, false);
    teletype(active_page_, '\r', 0, false);
    teletype(active_page_, '\n', 0, false);
}

// ---- DOS standard output -----------------------------------------------------------

// INT 21h function 40h on handle 1: to the redirection file as the bytes are,
// or to the console, which writes them as a teletype on the active page
// (tabs expanded to the next multiple of eight).
void Machine::con_write(const char* text, uint16_t len) {
    tick(kDosCallNs);
    if (tracing) log("int21 write " + std::to_string(len) + " bytes");
    for (uint16_t i = 0; i < len; ++i) {
        uint8_t ch = (uint8_t)text[i];
        if (ch == '\n') {
            if (redirect_stdout) {
                redirected += "\r\n";
            } else {
                teletype(active_page_, '\r', 0, false);
                teletype(active_page_, '\n', 0, false);
            }
        } else if (redirect_stdout) {
            redirected += (char)ch;
        } else if (ch == '\t') {
            do teletype(active_page_, ' ', 0, false);
            while (cursor_col(active_page_) % 8);
        } else {
            teletype(active_page_, ch, 0, false);
        }
    }
}

}  // namespace sim
