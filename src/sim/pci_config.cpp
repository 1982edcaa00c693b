// PCI configuration mechanism #1. Configuration writes are not modelled:
// the program only reads.
#include "sim/pci_config.h"

namespace sim {

namespace {

constexpr uint16_t kConfigAddress = 0xCF8;
constexpr uint16_t kConfigData = 0xCFC;
constexpr uint16_t kLastPort = 0xCFF;
constexpr uint32_t kEnable = 0x80000000u;
constexpr uint32_t kRegisterMask = 0xFC;

}  // namespace

PciConfig::PciConfig(const std::vector<PciFunction>& functions, Bus& bus) : functions_(functions) {
    for (uint16_t port = kConfigAddress; port <= kLastPort; ++port) {
        bus.claim(port, this);
        bus.claim_wide(port, this);
    }
}

// The first listed function at bus/devfn: a second entry never answers.
const PciFunction* PciConfig::find(uint8_t bus, uint8_t devfn) const {
    for (const PciFunction& f : functions_)
        if (f.bus == bus && f.device == (devfn >> 3) && f.function == (devfn & 7)) return &f;
    return nullptr;
}

uint32_t PciConfig::config_read(uint32_t address) const {
    if (!(address & kEnable)) return 0xFFFFFFFFu;
    const PciFunction* f = find((uint8_t)(address >> 16), (uint8_t)(address >> 8));
    if (!f) return 0xFFFFFFFFu;
    uint8_t reg = (uint8_t)(address & kRegisterMask);
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | f->config[(uint8_t)(reg + i)];
    return v;
}

// The dword behind a port of CF8h-CFFh: the address latch or the data.
uint32_t PciConfig::port_dword(uint16_t port) const { return port < kConfigData ? address_ : config_read(address_); }

uint8_t PciConfig::read(uint16_t port) { return (uint8_t)(port_dword(port) >> (8 * (port & 3))); }

void PciConfig::write(uint16_t, uint8_t) {}

// A word or dword read gives the bytes of the port's dword from the port on.
uint32_t PciConfig::read_wide(uint16_t port, int bytes) {
    uint32_t v = port_dword(port) >> (8 * (port & 3));
    return bytes >= 4 ? v : v & 0xFFFFu;
}

// Only a dword write at CF8h loads the address latch.
void PciConfig::write_wide(uint16_t port, uint32_t value, int bytes) {
    if (port == kConfigAddress && bytes == 4) address_ = value;
}

}  // namespace sim
