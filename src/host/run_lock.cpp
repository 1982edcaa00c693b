// The run lock.
#include "host/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "host/hardware.h"
#include "linuxpc/sys_file.h"

namespace host {

namespace {

// Applies only when open creates the file, and the umask can still clear bits of it.
constexpr mode_t kLockFileMode = 0644;

}  // namespace

// A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:19:567 0 EOF",
// the device's major and minor in hex, the inode in decimal; a lock that
// waits for another is marked "->" and holds nothing.
long lock_holder(const std::string& locks_text, unsigned long dev_major, unsigned long dev_minor, uint64_t ino) {
    std::istringstream in(locks_text);
    std::string line;
    while (std::getline(in, line)) {
        char kind[16], how[16], mode[16];
        long pid;
        unsigned long major, minor;
        unsigned long long inode;  // 64 bits on a 32-bit PC too
        if (line.find("->") != std::string::npos) continue;
        // The skipped ordinal before the colon is not counted, so a full line gives 7 conversions;
        // a line with fewer is passed over. Device 00:19 is read in hex, as major 0 and minor 25.
        if (std::sscanf(line.c_str(), "%*[^:]: %15s %15s %15s %ld %lx:%lx:%llu", kind, how, mode, &pid, &major, &minor,
                        &inode) != 7)
            continue;
        if (std::strcmp(kind, "FLOCK") == 0 && major == dev_major && minor == dev_minor && inode == ino) return pid;
    }
    return 0;
}

RunLock::RunLock(const std::string& path) {
    // A file left by an earlier run is opened as it is: the flock marks a run, not the file's
    // existence. Close-on-exec keeps a program started by exec from inheriting the descriptor and
    // with it the lock.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kLockFileMode);
    if (fd_ < 0) throw HardwareRefused("the run lock " + path + " could not be made: " + std::strerror(errno));
    // LOCK_NB fails at once with EWOULDBLOCK instead of waiting; on success fd_ stays open, since
    // it carries the lock.
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    // Saved first, because the calls below may overwrite errno.
    int err = errno;
    struct stat st {};
    long pid = fstat(fd_, &st) == 0
                   ? lock_holder(linuxpc::read_text("/proc/locks"), major(st.st_dev), minor(st.st_dev), st.st_ino)
                   : 0;
    // The destructor does not run for a constructor that throws, so the descriptor is closed here.
    close(fd_);
    if (err != EWOULDBLOCK)
        throw HardwareRefused("the run lock " + path + " could not be taken: " + std::strerror(err));
    throw HardwareRefused("the board is in use: another vcprobe --hardware run, process " +
                          (pid ? std::to_string(pid) : std::string("(not found in /proc/locks)")) + ", holds " + path);
}

void target_vga_arbiter(int fd, const std::string& name) {
    std::string command = "target " + name;
    ssize_t wrote = write(fd, command.data(), command.size());
    if (wrote != (ssize_t)command.size())
        throw HardwareRefused("the kernel's VGA arbiter did not take " + command + ": " +
                              (wrote < 0 ? std::string(std::strerror(errno)) : "a short write"));
}

bool lock_vga_arbiter(int fd) {
    // The read leaves the last byte zero, so the string functions below find an end.
    char status[256] = {};
    ssize_t n = read(fd, status, sizeof status - 1);
    if (n < 0)
        throw HardwareRefused(std::string("the kernel's VGA arbiter's status could not be read: ") +
                              std::strerror(errno));
    if (n == 0) throw HardwareRefused("the kernel's VGA arbiter gave no status");
    if (std::strncmp(status, "invalid", 7) == 0) return false;  // no PCI VGA: no lock to take
    std::string line(status, std::strcspn(status, "\n"));
    // Looked at before the lock is asked for, as that write would wait for the holder.
    if (!std::strstr(status, "locks=none"))
        throw HardwareRefused("the VGA is in use: another program holds the kernel's VGA arbiter lock (" + line + ")");
    const char lock[] = "lock io+mem";
    // Sends 11 bytes, without the terminating zero.
    ssize_t wrote = write(fd, lock, sizeof lock - 1);
    if (wrote == (ssize_t)(sizeof lock - 1)) return true;
    // A short write sets no errno, so the byte count is told instead, such as "4 of its 11 bytes
    // written".
    std::string why = wrote < 0
                          ? std::strerror(errno)
                          : std::to_string(wrote) + " of its " + std::to_string(sizeof lock - 1) + " bytes written";
    throw HardwareRefused("the kernel's VGA arbiter did not take the lock of the VGA's ranges (" + line + "): " + why);
}

RunLock::~RunLock() {
    if (fd_ >= 0) close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace host
