/*
 * Handles a run's output from opening the files to printing the screen. Files are opened, and so
 * emptied, before the run; connect_outputs hands their streams to the run's console and trace,
 * which write while it goes. Afterwards shown copies what the console holds and print_run delivers
 * it. RunFile puts its own buffer over a file descriptor so that the first failed write can end
 * the run with its reason, while the ofstream helpers report a failure only at closing.
 */
#include "host/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "host/png.h"
#include "host/render.h"

namespace host {

void open_output(std::ofstream& file, const std::string& option, const std::string& path) {
    if (path.empty()) return;
    file.open(path, std::ios::binary | std::ios::trunc);
    if (!file) throw OptionError(option + " " + path + ": cannot be written: " + std::strerror(errno));
}

// Closing writes out what is still buffered. An error from an earlier write stays in the stream's
// state, so the one test covers both.
void finish_output(std::ofstream& file, const std::string& option, const std::string& path) {
    if (path.empty()) return;
    file.close();
    if (!file) throw OptionError(option + " " + path + ": writing failed");
}

RunFile::RunFile(const std::string& option, const std::string& path) {
    if (path.empty()) return;
    buffer_.name = option + " " + path;
    buffer_.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (buffer_.fd < 0) throw OptionError(buffer_.name + ": cannot be written: " + std::strerror(errno));
    // Without this mask the stream would swallow the buffer's exception and merely set badbit.
    out_.exceptions(std::ios::badbit);  // what the buffer throws comes out of the stream's write
}

// Closes without draining: bytes still held reach the file only through finish(), which sets fd to
// -1 so that it is not closed twice.
RunFile::~RunFile() {
    if (buffer_.fd >= 0) close(buffer_.fd);
}

// Clearing the state matters after a failure: a stream left with badbit set would pass nothing
// more to the buffer.
void RunFile::keep_going() {
    buffer_.throwing = false;
    out_.exceptions(std::ios::goodbit);
    out_.clear();
}

// keep_going() comes first so that the last drain cannot throw past the close. An error from close
// is kept only when no write failed before it.
bool RunFile::finish() {
    if (buffer_.fd < 0) return buffer_.failure.empty();
    keep_going();
    buffer_.drain();
    if (close(buffer_.fd) != 0 && buffer_.failure.empty())
        buffer_.failure = buffer_.name + ": writing failed: " + std::strerror(errno);
    buffer_.fd = -1;
    return buffer_.failure.empty();
}

// Writes out what is held; a signal that cuts a write short (EINTR) is a
// failure too: the run is ending by it, and a pipe nobody reads would
// otherwise hold the run, and its clean-up, for ever.
void RunFile::Buffer::drain() {
    const char* at = pbase();
    while (failure.empty() && at < pptr()) {
        // A write may take only part: if 1000 of 4096 bytes go out, the loop goes on with the
        // other 3096. A return of 0 sets no errno, hence EIO.
        ssize_t n = write(fd, at, (size_t)(pptr() - at));
        if (n > 0) {
            at += n;
            continue;
        }
        failure = name + ": writing failed: " + std::strerror(n < 0 ? errno : EIO);
    }
    // Empties the buffer even after a failure, which is how later output gets dropped and why
    // overflow() finds room for its character.
    setp(bytes, bytes + sizeof bytes);
    if (!failure.empty() && throwing) {
        throwing = false;  // once: the run ends by it
        throw std::runtime_error(failure);
    }
}

RunFile::Buffer::int_type RunFile::Buffer::overflow(int_type c) {
    drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int RunFile::Buffer::sync() {
    drain();
    return 0;
}

Screenshot open_screenshot(const std::string& path) {
    Screenshot file(path.empty() ? nullptr : std::fopen(path.c_str(), "wb"), std::fclose);
    if (!path.empty() && !file)
        throw OptionError("--screenshot " + path + ": cannot be written: " + std::strerror(errno));
    return file;
}

void write_screenshot(Screenshot file, const Picture& picture, const std::string& path) {
    bool written = write_png(file.get(), picture);
    // fclose stands first in the test so that the file is closed even when the picture failed.
    // release() keeps the deleter from closing it again.
    if (std::fclose(file.release()) != 0 || !written) throw OptionError("--screenshot " + path + ": writing failed");
}

Render effective_render(Render asked) {
    Render r = asked;
    if (r == Render::automatic) r = isatty(STDOUT_FILENO) ? Render::ansi : Render::plain;
    const char* no_color = std::getenv("NO_COLOR");
    // Overrides an explicit --render ansi too; an empty NO_COLOR counts as not set, and cells is
    // unaffected.
    if (r == Render::ansi && no_color && *no_color) r = Render::plain;
    return r;
}

void complain(const std::string& what) { std::fprintf(stderr, "vcprobe: %s\n", what.c_str()); }

void connect_outputs(pc::Run& run, const Options& opt, std::ostream* redirect, std::ostream* trace) {
    run.console.redirect_stdout = !opt.redirect_file.empty();
    run.console.redirect_sink = run.console.redirect_stdout ? redirect : nullptr;
    run.trace.on = !opt.trace_file.empty();
    run.trace.sink = run.trace.on ? trace : nullptr;
}

Shown shown(const pc::Run& run, const Options& opt) {
    Shown s{transcript(run.console), {}};
    if (!opt.screenshot.empty()) s.picture = draw_screen(run.console);
    return s;
}

// The screenshot goes first, so its failure throws before the screen is printed. The flush puts
// the screen out ahead of the messages on standard error.
void print_run(const Shown& shown, const Options& opt, Screenshot screenshot, const std::string& failure,
               const std::vector<std::string>& discipline) {
    if (screenshot) write_screenshot(std::move(screenshot), shown.picture, opt.screenshot);
    std::string screen = render_rows(shown.transcript, effective_render(opt.render));
    std::fwrite(screen.data(), 1, screen.size(), stdout);
    std::fflush(stdout);
    if (!failure.empty()) {
        complain(failure);
        return;
    }
    for (const std::string& v : discipline) complain("discipline: " + v);
}

}  // namespace host
