// The configuration fields no run may change.
#include "linuxpc/pci_guard.h"

#include <array>
#include <cstddef>

namespace linuxpc {

namespace {

constexpr unsigned kConfigBytes = 256;  // the space mechanism #1 addresses

// The standard header (PCI Local Bus 3.0, chapter 6; PCI-to-PCI bridge 1.2,
// chapter 3; CardBus bridges as PC Card 16.5 lays them out).
constexpr unsigned kStatus = 0x06;
constexpr uint8_t kStatusCapabilities = 0x10;  // bit 4: a capability list at the pointer
constexpr unsigned kHeaderType = 0x0E;
constexpr uint8_t kHeaderTypeMask = 0x7F;  // bit 7: a multi-function device
constexpr unsigned kCapabilityPointer = 0x34;
constexpr unsigned kCardBusCapabilityPointer = 0x14;
constexpr unsigned kCapabilityLimit = 48;  // (256 - 64) / 4 entries: a loop in the list ends there

enum HeaderType : uint8_t { kDevice = 0, kBridge = 1, kCardBus = 2 };

struct Field {
    uint8_t first, last;  // its bytes
    uint8_t mask;         // the bits of each byte that are guarded
    const char* name;
};

const Field command_field = {0x04, 0x04, 0x27, "its command register's I/O, memory, bus master or palette snoop bit"};

// The header's fields after the command register, by header type.
const Field device_fields[] = {
    {0x10, 0x27, 0xFF, "a BAR"},
    {0x30, 0x33, 0xFF, "its ROM BAR"},
};
const Field bridge_fields[] = {
    {0x10, 0x17, 0xFF, "a BAR"},
    {0x18, 0x1A, 0xFF, "the bridge's bus numbers"},
    {0x1C, 0x1D, 0xFF, "the bridge's I/O window"},
    {0x20, 0x2F, 0xFF, "the bridge's memory windows"},
    {0x30, 0x33, 0xFF, "the bridge's I/O window"},
    {0x38, 0x3B, 0xFF, "its ROM BAR"},
    {0x3E, 0x3F, 0xFF, "the bridge control register"},
};
const Field cardbus_fields[] = {
    {0x10, 0x13, 0xFF, "a BAR"},
    {0x18, 0x1A, 0xFF, "the bridge's bus numbers"},
    {0x1C, 0x3B, 0xFF, "the bridge's windows"},
    {0x3E, 0x3F, 0xFF, "the bridge control register"},
};

// Fields inside a capability, from its first byte (the capability ID).
struct CapabilityField {
    uint8_t id;
    uint8_t at;  // byte offset in the capability
    uint8_t mask;
    const char* name;
};
const CapabilityField capability_fields[] = {
    {0x01, 4, 0x03, "its power management state"},                 // PMCSR bits 1-0
    {0x05, 2, 0x01, "its MSI enable"},                             // Message Control bit 0
    {0x10, 9, 0x80, "PCI Express Device Control's Initiate FLR"},  // Device Control bit 15
    {0x10, 16, 0x10, "PCI Express Link Control's Link Disable"},   // Link Control bit 4
    {0x11, 3, 0x80, "its MSI-X enable"},                           // Message Control bit 15
};

struct Guard {
    std::array<uint8_t, kConfigBytes> mask{};
    std::array<const char*, kConfigBytes> name{};
};

void add(Guard& g, const Field& f) {
    for (unsigned i = f.first; i <= f.last; ++i) {
        g.mask[i] = f.mask;
        g.name[i] = f.name;
    }
}

template <size_t N>
void add_all(Guard& g, const Field (&fields)[N]) {
    for (const Field& f : fields) add(g, f);
}

// The capability list as found, bounded: a pointer below the header or a
// list that loops ends the walk.
void add_capabilities(Guard& g, const std::vector<uint8_t>& config, unsigned pointer_at) {
    if (config.size() < kConfigBytes || !(config[kStatus] & kStatusCapabilities)) return;
    unsigned at = config[pointer_at] & 0xFCu;
    for (unsigned n = 0; n < kCapabilityLimit && at >= 0x40 && at < kConfigBytes; ++n) {
        for (const CapabilityField& c : capability_fields) {
            unsigned byte = at + c.at;
            if (config[at] == c.id && byte < kConfigBytes) add(g, {(uint8_t)byte, (uint8_t)byte, c.mask, c.name});
        }
        at = config[at + 1] & 0xFCu;
    }
}

Guard guard_of(const std::vector<uint8_t>& config) {
    Guard g;
    add(g, command_field);
    uint8_t type = config.size() > kHeaderType ? config[kHeaderType] & kHeaderTypeMask : kDevice;
    switch (type) {
    case kBridge:
        add_all(g, bridge_fields);
        add_capabilities(g, config, kCapabilityPointer);
        break;
    case kCardBus:
        add_all(g, cardbus_fields);
        add_capabilities(g, config, kCardBusCapabilityPointer);
        break;
    default:
        add_all(g, device_fields);
        add_capabilities(g, config, kCapabilityPointer);
        break;
    }
    return g;
}

}  // namespace

const char* guarded_change(const std::vector<uint8_t>& config, unsigned offset, unsigned bytes, uint32_t value) {
    Guard g = guard_of(config);
    for (unsigned i = 0; i < bytes; ++i) {
        unsigned at = offset + i;
        if (at >= config.size() || at >= kConfigBytes)
            return "a configuration byte that could not be read at the start";
        uint8_t b = (uint8_t)(value >> (8 * i));
        if ((b ^ config[at]) & g.mask[at]) return g.name[at];
    }
    return nullptr;
}

}  // namespace linuxpc
