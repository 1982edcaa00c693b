// The text console of both machines.
#include "pc/text_console.h"

namespace pc {

namespace {

// A redirected byte kept takes 1.7 ns of the host's, written to a file
// 0.5 ns: sixteen to a unit of work (bounds.h).
constexpr uint64_t kRedirectedBytesPerUnit = 16;

}  // namespace

uint32_t buffer_room(const std::vector<ProgramBuffer>& buffers, uint32_t linear, uint16_t off) {
    if (buffers.empty()) return 0x10000u - off;
    for (const ProgramBuffer& b : buffers)
        if (linear - b.linear < b.len) return b.linear + b.len - linear;
    return 0;
}

std::string command_tail(const std::vector<std::string>& args) {
    std::string tail;
    for (const std::string& a : args) tail += " " + a;
    if (tail.size() > kTailTextMax) tail.resize(kTailTextMax);
    return tail;
}

std::array<uint8_t, 128> psp_tail(const std::vector<std::string>& args) {
    std::string tail = command_tail(args);
    std::array<uint8_t, 128> bytes{};
    bytes[0] = (uint8_t)tail.size();
    for (size_t i = 0; i < tail.size(); ++i) bytes[1 + i] = (uint8_t)tail[i];
    bytes[1 + tail.size()] = '\r';
    return bytes;
}

std::string typed_command_line(const std::string& name, const std::vector<std::string>& args) {
    return "C:\\>" + name + command_tail(args);
}

TextConsole::TextConsole(Pc& machine, BiosDataArea& bda, Work& work, const Bounds& bounds, Faults& faults)
    : screen_(bda, work, bounds), machine_(machine), bda_(bda), work_(work), bounds_(bounds), faults_(faults) {}

void TextConsole::outside(int row, int col) {
    faults_.add("screen write outside the page at row " + std::to_string(row) + ", column " + std::to_string(col));
}

void TextConsole::teletype(int p, uint8_t ch, uint8_t attr, bool use_attr) {
    int row = screen_.cursor_row(p), col = screen_.cursor_col(p);
    if (!screen_.teletype(p, ch, attr, use_attr)) outside(row, col);
}

// AH=03h answers the cursor of page BH and, as a BIOS does, the cursor's
// shape from the BIOS data area (start line in CH, end line in CL).
bool TextConsole::text_call(Regs& r) {
    int p = r.bh() & 7;
    switch (r.ah()) {
    case 0x02: screen_.set_cursor(p, r.dh(), r.dl()); return true;
    case 0x03:
        r.dh() = (uint8_t)screen_.cursor_row(p);
        r.dl() = (uint8_t)screen_.cursor_col(p);
        r.cx() = (uint16_t)(bda_[kBdaCursorShape + 1] << 8 | bda_[kBdaCursorShape]);
        return true;
    case 0x09: {
        // CX times character AL in attribute BL from the cursor on; the
        // cursor stays.
        int pos = screen_.cursor_row(p) * kCols + screen_.cursor_col(p);
        for (unsigned i = 0; i < r.cx(); ++i, ++pos)
            if (!screen_.put(p, pos, Cell{r.al(), r.bl()})) {
                outside(pos / kCols, pos % kCols);
                break;
            }
        return true;
    }
    case 0x0E: teletype(screen_.active_page(), r.al(), 0, false); return true;
    case 0x13: write_string(r); return true;
    default: return false;
    }
}

// Write string: CX characters (with AL bit 1, character and attribute
// pairs) from ES:BP, the offset wrapping in the segment as the BIOS's does,
// at row DH, column DL of page BH; AL bit 0 leaves the cursor behind the
// text. CR, LF, BS and BEL act as on a teletype. Text past the end of the
// program's buffer is a fault, and is not read.
void TextConsole::write_string(Regs& r) {
    int p = r.bh() & 7;
    bool pairs = (r.al() & 2) != 0;
    uint32_t bytes = r.cx() * (pairs ? 2u : 1u);
    uint32_t room = buffer_room(program_buffers, linear_address(r.es, r.bp()), r.bp());
    if (bytes > room) {
        faults_.add("write string of " + std::to_string(bytes) + " bytes from a buffer of " + std::to_string(room));
        bytes = room;
    }
    int saved_row = screen_.cursor_row(p), saved_col = screen_.cursor_col(p);
    screen_.set_cursor(p, r.dh(), r.dl());
    auto at = [&](uint32_t i) { return machine_.read8(linear_address(r.es, r.bp() + i)); };
    for (uint32_t i = 0; i + (pairs ? 1 : 0) < bytes; i += pairs ? 2 : 1)
        teletype(p, at(i), pairs ? at(i + 1) : r.bl(), true);
    if (!(r.al() & 1)) screen_.set_cursor(p, saved_row, saved_col);
}

void TextConsole::console_byte(uint8_t ch) {
    int p = screen_.active_page();
    if (ch != '\t') {
        teletype(p, ch, 0, false);
        return;
    }
    do teletype(p, ' ', 0, false);
    while (screen_.cursor_col(p) % 8);
}

void TextConsole::dos_output(uint16_t handle, const uint8_t* bytes, uint16_t len) {
    if (handle == 1 && redirect_stdout) {
        work_.add(len, kRedirectedBytesPerUnit);
        write_bounded(reinterpret_cast<const char*>(bytes), len, redirect_sink, redirect_written_, redirected,
                      bounds_.redirected_bytes, "bytes of redirected standard output");
        return;
    }
    for (uint16_t i = 0; i < len; ++i) console_byte(bytes[i]);
}

void TextConsole::show_command_line(const std::string& line) {
    for (char c : line) console_byte((uint8_t)c);
    console_byte('\r');
    console_byte('\n');
}

}  // namespace pc
