// One run on this PC's board at a time: an exclusive lock on a file under
// /run, taken in one step before any port is touched.
#pragma once

#include <cstdint>
#include <string>

namespace host {

constexpr const char* kRunLockPath = "/run/vcprobe.lock";

class RunLock {
public:
    // Takes the lock on path (made when missing) or throws HardwareRefused
    // naming the process that holds it.
    explicit RunLock(const std::string& path = kRunLockPath);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    int fd_ = -1;
};

// Points the arbiter's file fd at the function named ("PCI:0000:01:01.0"),
// whose status its reads then give and whose lock it then takes; throws
// HardwareRefused when the arbiter refuses it.
void target_vga_arbiter(int fd, const std::string& name);

// Takes the kernel's VGA arbiter's lock of the legacy VGA ranges (io+mem)
// for the run through fd (/dev/vga_arbiter, open for reading and writing);
// false when there is nothing to lock (no PCI VGA: the status reads
// "invalid"). A lock that the status shows held elsewhere is refused
// rather than waited for, and so are a status that cannot be read and a
// lock the arbiter does not take (a signal that cuts the wait for it
// among them): a run never goes on unlocked (HardwareRefused).
bool lock_vga_arbiter(int fd);

// The PID of the process holding a FLOCK on the file of device dev and
// inode ino, as locks_text (the text of /proc/locks) names it; 0: none.
long lock_holder(const std::string& locks_text, unsigned long dev_major, unsigned long dev_minor, uint64_t ino);

}  // namespace host
