// Renders the text screen of a run. Characters go out as the bytes they
// are (the screen's code page); a 00h cell shows as a blank, as the BIOS
// font draws it.
#include "host/render.h"

namespace host {

namespace {

constexpr uint8_t kValueAttr = 0x0E;  // yellow on black: a highlighted value
const char* const kYellow = "\x1b[1;33m";
const char* const kNormal = "\x1b[0m";

char shown(uint8_t ch) { return ch == 0x00 ? ' ' : (char)ch; }

// The number of cells up to the last one that is not blank.
size_t used_length(const pc::Row& row) {
    size_t n = row.size();
    while (n > 0 && shown(row[n - 1].ch) == ' ') --n;
    return n;
}

void plain_row(std::string& out, const pc::Row& row, bool colour) {
    size_t n = used_length(row);
    bool yellow = false;
    for (size_t i = 0; i < n; ++i) {
        bool value = colour && row[i].attr == kValueAttr;
        if (value != yellow) out += value ? kYellow : kNormal;
        yellow = value;
        out += shown(row[i].ch);
    }
    if (yellow) out += kNormal;
    out += '\n';
}

// "T|" and the 80 characters as they are, "A|" and the 80 attributes in hex.
void cells_row(std::string& out, const pc::Row& row) {
    static const char digits[] = "0123456789ABCDEF";
    out += "T|";
    for (const pc::Cell& c : row) out += (char)c.ch;
    out += "\nA|";
    for (const pc::Cell& c : row) {
        out += digits[c.attr >> 4];
        out += digits[c.attr & 0x0F];
    }
    out += '\n';
}

}  // namespace

std::string render_rows(const std::vector<pc::Row>& rows, Render how) {
    std::string out;
    for (const pc::Row& row : rows) {
        if (how == Render::cells)
            cells_row(out, row);
        else
            plain_row(out, row, how == Render::ansi);
    }
    return out;
}

std::vector<pc::Row> transcript(const pc::TextConsole& console) {
    std::vector<pc::Row> rows = console.scrolled();
    rows.insert(rows.end(), console.page(0).begin(), console.page(0).end());
    return rows;
}

}  // namespace host
