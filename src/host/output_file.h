// The files a run writes (--redirect, --trace), and how the screen is
// printed when the user did not say.
#pragma once

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "host/options.h"
#include "host/screenshot.h"
#include "pc/run.h"

namespace host {

// Opens an output file before the run, so that a bad name fails early
// (OptionError); nothing is done for an empty path.
void open_output(std::ofstream& file, const std::string& option, const std::string& path);
void finish_output(std::ofstream& file, const std::string& option, const std::string& path);

// The --screenshot file, opened before the run as the others are (none
// for an empty path); the picture is written to it after the run, and the
// file closed either way.
using Screenshot = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
Screenshot open_screenshot(const std::string& path);
void write_screenshot(Screenshot file, const Picture& picture, const std::string& path);

// ansi only on a terminal unless asked for, and never when NO_COLOR is set.
Render effective_render(Render asked);

// A line of vcprobe's on standard error: "vcprobe: WHAT".
void complain(const std::string& what);

// Connects a run, on either machine, to the files the options name: its
// standard output redirected (--redirect) and its trace (--trace) go to
// redirect and trace as the run goes.
void connect_outputs(pc::Run& run, const Options& opt, std::ostream* redirect, std::ostream* trace);

// What a run showed, as the program left the console: taken before a
// clean-up's mode set clears it.
struct Shown {
    std::vector<pc::Row> transcript;  // the rows that scrolled off page 0, then page 0
    Picture picture;                  // the active page, drawn when a screenshot is asked for
};
Shown shown(const pc::Run& run, const Options& opt);

// Every run, on either machine, ends so: the screenshot written when asked
// for, the transcript printed on standard output, then on standard error
// the failure of a run that did not end, or else what the machine noticed
// of the program's discipline.
void print_run(const Shown& shown, const Options& opt, Screenshot screenshot, const std::string& failure,
               const std::vector<std::string>& discipline);

}  // namespace host
