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

// A file that a run on this PC's board writes as it goes (--redirect,
// --trace), opened before the run so that a bad name fails early
// (OptionError); no file for an empty path. SIGPIPE is ignored for such a
// run, so a write that fails (a closed pipe, a full disk) is an error of
// the write: the first one throws, out of the stream, a runtime_error that
// names the option, the file and why, and so ends the run where it
// stands; what is written after it is dropped.
class RunFile {
public:
    RunFile(const std::string& option, const std::string& path);
    ~RunFile();
    RunFile(const RunFile&) = delete;
    RunFile& operator=(const RunFile&) = delete;

    std::ostream* stream() { return buffer_.fd < 0 ? nullptr : &out_; }
    // From now on a failed write is only kept, not thrown: what a clean-up
    // writes cannot cut it.
    void keep_going();
    // Why the first write that failed failed, with the option and the
    // file; empty: none did.
    const std::string& failure() const { return buffer_.failure; }
    // Writes what is held and closes the file; false when a write failed
    // (now or before).
    bool finish();

private:
    struct Buffer final : std::streambuf {
        Buffer() { setp(bytes, bytes + sizeof bytes); }
        int fd = -1;
        bool throwing = true;
        std::string name;     // "--trace FILE"
        std::string failure;  // see failure()
        char bytes[4096];
        void drain();

    protected:
        int_type overflow(int_type c) override;
        int sync() override;
    };
    Buffer buffer_;
    std::ostream out_{&buffer_};
};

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
