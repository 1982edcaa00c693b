// Loading the program --com names.
#include "host/com_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/embedded.h"
#include "host/options.h"
#include "sim/memory.h"

namespace host {

namespace {

// A --com value becomes a ComProgram in one of two ways: load_com looks a value without a slash up
// among the embedded programs and reads any other as a file. Both ways take the program's name
// from typed_name and report failure by throwing OptionError; only the embedded one fills in
// buffers. The remaining functions work on a program or a run's result already in hand.
std::string upper(std::string s) {
    for (char& c : s) c = (char)std::toupper((unsigned char)c);
    return s;
}

// "VCPROBE" for VCPROBE.COM and for /some/path/vcprobe.com.
std::string typed_name(const std::string& value) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole value is
    // kept.
    std::string base = value.substr(value.find_last_of('/') + 1);
    std::string name = upper(base);
    size_t dot = name.rfind('.');
    // Only the last extension goes: a.b.com gives A.B. A leading dot is kept, as .com would
    // otherwise leave an empty name.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

ComProgram builtin(const std::string& value) {
    for (int i = 0; i < embedded_com_count; ++i) {
        const EmbeddedCom& e = embedded_coms[i];
        // Only value is upper-cased, so a table name has to be in capitals to match; the extension
        // must be typed too.
        if (upper(value) != e.name) continue;
        ComProgram p{typed_name(value), std::vector<uint8_t>(e.bytes, e.bytes + e.size), {}};
        for (int b = 0; b < e.buffer_count; ++b)
            p.buffers.push_back(pc::ProgramBuffer{sim::kProgramBase + e.buffers[b].offset, e.buffers[b].size});
        return p;
    }
    if (embedded_com_count == 0)
        throw OptionError("--com " + value + ": this vcprobe was built without the DOS programs; give a file");
    throw OptionError("--com " + value + ": not VCPROBE.COM or VCSNAP.COM; a file needs a / in its name (./" + value +
                      ")");
}

// Only a regular file is a program: opened without waiting (a FIFO would
// block the open until a writer came), then looked at. At most one byte
// more than a .COM can hold is read, so that a large file is refused
// without being read whole.
ComProgram from_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw OptionError("--com " + path + ": cannot be read: " + std::strerror(errno));
    struct stat st {};
    // Asked of the open descriptor, not the path, so the file checked is the one read even if the
    // path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw OptionError("--com " + path + ": not a regular file");
    }
    std::vector<uint8_t> bytes(cpu::kComMaxBytes + 1);
    size_t n = 0;
    // A read may return less than asked, so it goes on until the end of the file or a full buffer.
    while (n < bytes.size()) {
        ssize_t got = read(fd, bytes.data() + n, bytes.size() - n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Saved first, since close may change errno.
            int error = errno;
            close(fd);
            throw OptionError("--com " + path + ": cannot be read: " + std::strerror(error));
        }
        if (got == 0) break;
        n += (size_t)got;
    }
    close(fd);
    // An empty file passes with an empty image.
    bytes.resize(n);
    if (bytes.size() > cpu::kComMaxBytes)
        throw OptionError("--com " + path + ": more than the " + std::to_string(cpu::kComMaxBytes) +
                          " bytes a .COM can be");
    return ComProgram{typed_name(path), bytes, {}};
}

}  // namespace

bool is_embedded_vcprobe(const ComProgram& program) {
    for (int i = 0; i < embedded_com_count; ++i) {
        const EmbeddedCom& e = embedded_coms[i];
        if (std::string(e.name) == "VCPROBE.COM")
            return program.image.size() == e.size && std::equal(e.bytes, e.bytes + e.size, program.image.begin());
    }
    return false;
}

ComProgram load_com(const std::string& value) {
    return value.find('/') == std::string::npos ? builtin(value) : from_file(value);
}

std::string ending_text(const cpu::ComResult& r) {
    // Indexed by the value of cpu::End, so the order must follow the enum; the assert below checks
    // only the count.
    static const char* const heads[] = {
        "the program exited: ",   // exited
        "the program stopped: ",  // fault
        "the program stopped: ",  // exception
        "the program runs on: ",  // budget
        "the program stopped: ",  // bound
        "the program hangs: ",    // hang
        "the program stopped: ",  // refused
        "the program was cut: ",  // signal
    };
    static_assert(sizeof heads / sizeof *heads == (size_t)cpu::End::signal + 1, "a head for every end");
    return heads[(unsigned)r.end] + r.message;
}

}  // namespace host
