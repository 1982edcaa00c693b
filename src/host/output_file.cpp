#include "host/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/png.h"
#include "host/render.h"

namespace host {

void open_output(std::ofstream& file, const std::string& option, const std::string& path) {
    if (path.empty()) return;
    file.open(path, std::ios::binary | std::ios::trunc);
    if (!file) throw OptionError(option + " " + path + ": cannot be written: " + std::strerror(errno));
}

void finish_output(std::ofstream& file, const std::string& option, const std::string& path) {
    if (path.empty()) return;
    file.close();
    if (!file) throw OptionError(option + " " + path + ": writing failed");
}

Screenshot open_screenshot(const std::string& path) {
    Screenshot file(path.empty() ? nullptr : std::fopen(path.c_str(), "wb"), std::fclose);
    if (!path.empty() && !file)
        throw OptionError("--screenshot " + path + ": cannot be written: " + std::strerror(errno));
    return file;
}

void write_screenshot(Screenshot file, const Picture& picture, const std::string& path) {
    bool written = write_png(file.get(), picture);
    if (std::fclose(file.release()) != 0 || !written) throw OptionError("--screenshot " + path + ": writing failed");
}

Render effective_render(Render asked) {
    Render r = asked;
    if (r == Render::automatic) r = isatty(STDOUT_FILENO) ? Render::ansi : Render::plain;
    const char* no_color = std::getenv("NO_COLOR");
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
