// The two usage texts, typed from the program's usage texts: as the screen
// shows them, one row each (the rows after the command line), and as DOS
// writes them to a redirected standard output.
#pragma once

#include <string>
#include <vector>

namespace {

const std::vector<std::string> kShortUsage = {
    "",
    " USAGE: VCPROBE [-?] [-f[>fname]] [-d] [-m[c][r]]",
    "",
    "        -?         Display this message.",
    "        -f(>fname) dump registers value (to file 'fname'.)",
    "        -d         display DDC monitor EDID data.",
    "        -de        Dump DDC monitor EDID block.",
    "        -m         display supported extended mode by mode.",
    "        -mc        display supported extended mode by color.",
    "        -mr        display supported extended mode by resolution.",
};

const std::vector<std::string> kLongUsage = {
    "",
    " USAGE: VCPROBE [-?] [-f[>fname]] [-d] [-m[c][r]]",
    "",
    "        -?         Display this message.",
    "        -f(>fname) dump registers value (to file 'fname'.)",
    "        -d         display DDC monitor EDID data.",
    "        -de        Dump DDC monitor EDID block.",
    "        -dv        Dump DDC monitor VDIF file.",
    "        -m         display supported extended mode by mode.",
    "        -ms        display supported extended mode using set mode.",
    "        -md        display supported extended mode using get default refr.",
    "        -mc        display supported extended mode ordered by color.",
    "        -mr        display supported extended mode ordered by resolution.",
};

// The rows as bytes on standard output: each row after the first starts
// with CR LF, and a last CR LF ends the text.
inline std::string crlf_text(const std::vector<std::string>& rows) {
    std::string text;
    for (size_t i = 1; i < rows.size(); ++i) text += "\r\n" + rows[i];
    return text + "\r\n";
}

}  // namespace
