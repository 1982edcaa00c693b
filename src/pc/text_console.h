// The console a DOS program writes to, over the text screen: the video
// BIOS's text functions (INT 10h AH=02h, 03h, 09h, 0Eh and 13h), DOS's
// writes to standard output and standard error (tabs, redirection) and the
// command line as DOS echoes it. A run on either machine has this one
// console (run.h), so a program's text lands the same way on either.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "pc/bios_data.h"
#include "pc/bounds.h"
#include "pc/faults.h"
#include "pc/pc.h"
#include "pc/regs.h"
#include "pc/text_screen.h"

namespace pc {

// A buffer of the program's, as a BIOS function may fill or read it: its
// linear address and its size.
struct ProgramBuffer {
    uint32_t linear;
    uint16_t len;
};

// Bytes of the program's buffers from linear on: to the end of the buffer
// that holds it; with no buffer known, to the end of the segment (off is
// linear's offset there); 0 when no buffer holds it.
uint32_t buffer_room(const std::vector<ProgramBuffer>& buffers, uint32_t linear, uint16_t off);

// DOS keeps at most 126 characters of command tail: the arguments, each
// after a space.
constexpr size_t kTailTextMax = 126;
std::string command_tail(const std::vector<std::string>& args);
// The tail as DOS hands it over at PSP:80h: a length byte, the text, CR.
std::array<uint8_t, 128> psp_tail(const std::vector<std::string>& args);
// The command as typed at the prompt: "C:\>VCPROBE -f".
std::string typed_command_line(const std::string& name, const std::vector<std::string>& args);

class TextConsole {
public:
    // machine: where write string reads its text; bda: the BIOS data area
    // that holds the cursors, the active page and the mode; faults: where a
    // write outside a page or past the program's buffer is told.
    TextConsole(Pc& machine, BiosDataArea& bda, Work& work, const Bounds& bounds, Faults& faults);
    TextConsole(const TextConsole&) = delete;
    TextConsole& operator=(const TextConsole&) = delete;

    // ---- what tests and the front end look at ----
    const std::array<Row, kRows>& page(int p = 0) const { return screen_.page(p); }
    int active_page() const { return screen_.active_page(); }
    const std::vector<Row>& scrolled() const { return screen_.scrolled(); }  // rows that scrolled off page 0
    int cursor_row(int p = 0) const { return screen_.cursor_row(p); }
    int cursor_col(int p = 0) const { return screen_.cursor_col(p); }
    uint8_t video_mode() const { return bda_[kBdaVideoMode]; }  // 0040:0049, as the BIOS keeps it
    // Set the active display page and a cursor as DOS left them.
    void set_active_page(int p) { screen_.set_active_page(p); }
    void set_cursor(int p, int row, int col) { screen_.set_cursor(p, row, col); }

    // INT 10h: answers AH=02h, 03h, 09h, 0Eh and 13h and is true, or leaves
    // r alone and is false.
    bool text_call(Regs& r);
    // INT 21h AH=40h to handle 1 (standard output) or 2 (standard error):
    // handle 1 to the redirection file when there is one, the rest to the
    // console as a teletype on the active page, tabs to the next multiple
    // of eight.
    void dos_output(uint16_t handle, const uint8_t* bytes, uint16_t len);
    // The command line as typed at the prompt, then CR LF, at the cursor.
    void show_command_line(const std::string& line);

    // Standard output redirected to a file: bytes as DOS writes them (CR
    // LF), to redirect_sink as they come when there is one, else kept in
    // redirected; either way at most bounds.redirected_bytes.
    bool redirect_stdout = false;
    std::ostream* redirect_sink = nullptr;
    std::string redirected;

    // The program's buffers, so that write string's text past the end of
    // its buffer is a fault; empty: the sizes are not known.
    std::vector<ProgramBuffer> program_buffers;

    // The pages under the console, for the machine's memory and its BIOS.
    TextScreen& screen() { return screen_; }

private:
    void write_string(Regs& r);
    void teletype(int p, uint8_t ch, uint8_t attr, bool use_attr);
    void console_byte(uint8_t ch);
    void outside(int row, int col);

    TextScreen screen_;
    Pc& machine_;
    BiosDataArea& bda_;
    Work& work_;
    const Bounds& bounds_;
    Faults& faults_;
    uint64_t redirect_written_ = 0;  // bytes that went to redirect_sink
};

}  // namespace pc
