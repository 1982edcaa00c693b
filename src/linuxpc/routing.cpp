// The legacy VGA ranges routed to a board and back.
#include "linuxpc/routing.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace linuxpc {

namespace {

// Takes a snapshot of the registers that decide where the legacy VGA ranges go, reports what
// differs from it and writes it back. Each entry points into the vector given to routing_as_found,
// so that vector must outlive the snapshot and stay unmodified. GraphicsConsole stands apart: it
// holds the terminal's descriptor and earlier mode from construction to destruction.
constexpr unsigned kCommand = 0x04;
constexpr unsigned kBridgeControl = 0x3E;
constexpr unsigned kHeaderType = 0x0E;
// Bit 7 marks a multi-function device, so a bridge reading 81h still counts as 01h.
constexpr uint8_t kHeaderTypeMask = 0x7F;
constexpr uint8_t kBridgeHeader = 0x01;

const char* register_name(unsigned offset) { return offset == kCommand ? "command" : "bridge control"; }

std::string change(const RoutingRegister& r, uint16_t now) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %s %04Xh, found %04Xh", r.function->name.c_str(), register_name(r.offset), now,
                  r.value);
    return buf;
}

}  // namespace

std::vector<RoutingRegister> routing_as_found(const std::vector<PciFunction>& all) {
    std::vector<RoutingRegister> out;
    for (const PciFunction& f : all) {
        if (is_display(f)) out.push_back({&f, kCommand, (uint16_t)config_read(f, kCommand, 2)});
        if ((config_read(f, kHeaderType, 1) & kHeaderTypeMask) == kBridgeHeader)
            out.push_back({&f, kBridgeControl, (uint16_t)config_read(f, kBridgeControl, 2)});
    }
    return out;
}

std::vector<std::string> routing_changes(const std::vector<RoutingRegister>& found) {
    std::vector<std::string> out;
    for (const RoutingRegister& r : found) {
        uint16_t now = (uint16_t)config_read(*r.function, r.offset, 2);
        if (now != r.value) out.push_back(change(r, now));
    }
    return out;
}

// Registers that already match are not written. The second comparison reads them all again, so a
// write that did not take shows up in the result.
std::vector<std::string> put_back_routing(const std::vector<RoutingRegister>& found) {
    for (auto r = found.rbegin(); r != found.rend(); ++r)
        if ((uint16_t)config_read(*r->function, r->offset, 2) != r->value)
            config_write(*r->function, r->offset, 2, r->value);
    return routing_changes(found);
}

std::string arbiter_name(const PciFunction& f) { return "PCI:" + f.name; }

GraphicsConsole::GraphicsConsole(const std::string& tty) {
    fd_ = open(tty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // fd_ stays negative here, so switched() is false and the destructor does nothing.
    if (fd_ < 0 && errno == ENOENT) return;
    if (fd_ < 0) throw std::runtime_error(tty + " could not be opened: " + std::strerror(errno));
    // The mode is read first, as the destructor needs the one from before the switch; if that read
    // fails, nothing is switched.
    if (ioctl(fd_, KDGETMODE, &mode_) != 0 || ioctl(fd_, KDSETMODE, KD_GRAPHICS) != 0) {
        int err = errno;
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        close(fd_);
        fd_ = -1;
        throw std::runtime_error("the virtual terminal " + tty +
                                 " could not be put in graphics mode: " + std::strerror(err));
    }
}

GraphicsConsole::~GraphicsConsole() {
    if (fd_ < 0) return;
    ioctl(fd_, KDSETMODE, mode_);
    close(fd_);
}

}  // namespace linuxpc
