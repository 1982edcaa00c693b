// The legacy VGA ranges (3B0h-3DFh and A0000h-BFFFFh) routed to a board
// that is not the boot VGA, through the kernel's VGA arbiter, and back as
// found. The arbiter routes them by turning decode bits on and off: the
// named board's command register (it enables it), a root-bus VGA's command
// register (it turns its decode off, BARs included) and the VGA enable of
// the bridges on the way (bridge control, bit 3). Nothing routes them back
// by itself, so the run reads those registers before and puts back what
// differs at its end.
#pragma once

#include <string>
#include <vector>

#include "linuxpc/pci_sysfs.h"

namespace linuxpc {

// A configuration register that routing changes, as found.
struct RoutingRegister {
    const PciFunction* function;
    unsigned offset;  // 04h, the command register; 3Eh, a bridge's bridge control
    uint16_t value;
};

// The command register of every display function and the bridge control
// of every bridge of all, as they read now.
std::vector<RoutingRegister> routing_as_found(const std::vector<PciFunction>& all);

// What reads otherwise now than found: "0000:00:02.0 command 0000h, found
// 0103h", one a register.
std::vector<std::string> routing_changes(const std::vector<RoutingRegister>& found);

// Writes back, last found first, each register that reads otherwise than
// found; the changes that remain after (routing_changes).
std::vector<std::string> put_back_routing(const std::vector<RoutingRegister>& found);

// The arbiter's name of a function: "PCI:0000:01:01.0".
std::string arbiter_name(const PciFunction& f);

// The foreground virtual terminal in graphics mode (KD_GRAPHICS) while it
// lives, so that the kernel's console draws nothing while the ranges go to
// another board; its mode as found again at the end. A PC without virtual
// terminals (no /dev/tty0) has nothing to switch; one whose mode cannot
// be switched is refused (std::runtime_error), as the console would then
// draw on the routed board.
class GraphicsConsole {
public:
    explicit GraphicsConsole(const std::string& tty = "/dev/tty0");
    ~GraphicsConsole();
    GraphicsConsole(const GraphicsConsole&) = delete;
    GraphicsConsole& operator=(const GraphicsConsole&) = delete;
    bool switched() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    int mode_ = 0;
};

}  // namespace linuxpc
