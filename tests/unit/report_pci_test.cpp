// PCI access (configuration mechanism #1 scan, PCI BIOS search and reads)
// and the PCI board lines of the status report.
#include "hw/pci.h"
#include "report/report.h"
#include "report_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Builds one function's configuration space with only the fields these tests look at: the IDs, the
// first two base addresses and the ROM base. The values go in raw, flag bits included, so a base
// such as F0000008h must come back from the header unchanged.
sim::PciFunction function(uint8_t bus, uint8_t device, uint8_t fn, uint16_t vendor, uint16_t device_id,
                          uint32_t bar0 = 0, uint32_t bar1 = 0, uint32_t rom = 0) {
    sim::PciFunction f;
    f.bus = bus;
    f.device = device;
    f.function = fn;
    // Stores the low byte first, as configuration space is laid out: vendor 1023h at offset 0
    // becomes 23h, 10h. A 32-bit read of offset 0 then has the vendor ID in its low word and the
    // device ID in its high word.
    auto put = [&](int at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) f.config[at + i] = (uint8_t)(v >> (8 * i));
    };
    put(0x00, vendor, 2);
    put(0x02, device_id, 2);
    put(0x10, bar0, 4);
    put(0x14, bar1, 4);
    put(0x30, rom, 4);
    return f;
}

// Sits at 0:0.0 with a vendor ID other than 1023h, so the scan has to pass over it. It also shows
// up a header read from 0:0.0 instead of from the adapter: the report then gives vendor 1B4E,
// device 1.
const sim::PciFunction host_bridge = function(0, 0, 0, 0x1B4E, 0x0001);

// The report's lines from "PCI Mother Board:" on; empty when there is none.
Lines pci_lines(const sim::Machine& m) {
    Lines v;
    // Stays set once the heading is met, so every later row that isn't empty is collected.
    // Comparing the whole result therefore also checks that nothing follows the expected lines.
    bool in = false;
    for (int r = 0; r < pc::kRows; ++r) {
        std::string row = row_text(m, r);
        in = in || row.rfind("PCI Mother Board:", 0) == 0;
        if (in && !row.empty()) v.push_back(row);
    }
    return v;
}

TEST(PciAccess, BiosPresentOnlyWhenDxIs4350h) {
    struct Case {
        bool bios;
        uint16_t dx;
        bool present;
    };
    // The wrong values are near misses: 4351h differs in bit 0, C350h in bit 15, and 5043h has the
    // two bytes swapped, so only a comparison of all 16 bits passes. In the last case DX is right
    // but there is no BIOS.
    for (Case c : {Case{true, 0x4350, true}, Case{true, 0x4351, false}, Case{true, 0x5043, false},
                   Case{true, 0x0000, false}, Case{true, 0xC350, false}, Case{false, 0x4350, false}}) {
        sim::Profile p = report_profile();
        p.pci_bios = c.bios;
        p.pci_bios_dx = c.dx;
        {
            OnMachine t(p);
            EXPECT_EQ(pci_bios_check(), c.present ? 1 : 0) << std::hex << c.dx;
        }
        auto m = report_on(p);
        // Without a PCI BIOS the report ends with the sync polarity line.
        EXPECT_EQ(pci_lines(*m).empty(), !c.present) << std::hex << c.dx;
        // Expected in both cases: it shows that a report without PCI lines still got as far as its
        // end and did not break off early.
        EXPECT_NE(line_from(*m, "Sync Polarity:"), "");
    }
}

TEST(PciAccess, ScanVisitsFunctionZeroOfBuses0To3) {
    struct Case {
        const char* what;
        sim::PciFunction board;
        bool found;
    };
    // The misses lie just outside the scan's reach: the first bus after 3, a board that answers
    // only at function 1, and a vendor ID one too high.
    const Case cases[] = {
        {"bus 0 device 9", function(0, 9, 0, 0x1023, 0x9660), true},
        {"bus 3 device 31", function(3, 31, 0, 0x1023, 0x9660), true},
        {"bus 4", function(4, 0, 0, 0x1023, 0x9660), false},
        {"function 1 only", function(0, 9, 1, 0x1023, 0x9660), false},
        {"another vendor", function(0, 9, 0, 0x1024, 0x9660), false},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.pci = {host_bridge, c.board};
        OnMachine t(p);
        EXPECT_EQ(find_pci_adapter(), c.found ? 1 : 0) << c.what;
        EXPECT_EQ(adapter_device_id, c.found ? 0x9660 : 0) << c.what;
        Lines addresses = trace_lines(t.m, "out32 0CF8 ");
        ASSERT_FALSE(addresses.empty());
        EXPECT_EQ(addresses[0], "out32 0CF8 80000000");
        // An address is 80000000h + bus * 10000h + device * 800h. Device 9 on bus 0 gives
        // 80004800h, device 31 on bus 3 gives 8003F800h. A hit ends the scan at the board's own
        // address; a miss runs on to the last slot of bus 3, so both end at 8003F800h there.
        EXPECT_EQ(addresses.back(),
                  c.found ? "out32 0CF8 " + std::string(c.board.bus ? "8003F800" : "80004800") : "out32 0CF8 8003F800")
            << c.what;
        // Each address is followed by one 32-bit read of 0CFCh.
        EXPECT_EQ(trace_lines(t.m, "in32 0CFC").size(), addresses.size()) << c.what;
    }
}

TEST(PciAccess, NoAdapterOnThePciBus) {
    sim::Profile p = report_profile();
    p.pci = {host_bridge, function(4, 0, 0, 0x1023, 0x9660), function(0, 9, 1, 0x1023, 0x9660)};
    auto m = report_on(p);
    // Without an adapter the heading is the only line: no IDs and no base addresses follow it.
    EXPECT_EQ(pci_lines(*m), (Lines{"PCI Mother Board: YES     PCI Video Board: NO"}));
}

// The scan takes the first board's device ID; the BIOS names the last
// board of that ID it reports, and the header comes from that one.
TEST(PciAccess, TwoBoardsOfTheVendor) {
    sim::Profile p = report_profile();
    // Each board has a different first base address, so the report's memory line tells which
    // board's header was read.
    p.pci = {host_bridge, function(0, 5, 0, 0x1023, 0x9750, 0xE0000000, 0, 0),
             function(0, 9, 0, 0x1023, 0x9660, 0xE8000000, 0, 0),
             function(2, 3, 0, 0x1023, 0x9750, 0xF0000008, 0xF4000000, 0xF8000001)};
    {
        OnMachine t(p);
        EXPECT_EQ(find_pci_adapter(), 1);
        EXPECT_EQ(adapter_device_id, 0x9750);
        EXPECT_EQ(adapter_bus, 2);
        EXPECT_EQ(adapter_devfn, 3 << 3);
        // These searches come after the checks of adapter_bus and adapter_devfn, because a search
        // stores the place of its own last match there.
        EXPECT_EQ(find_adapter_device(0x9750, 0x1023), 2);
        EXPECT_EQ(find_adapter_device(0x9660, 0x1023), 1);
        EXPECT_EQ(find_adapter_device(0x1234, 0x1023), 0);
    }
    auto m = report_on(p);
    EXPECT_EQ(pci_lines(*m),
              (Lines{"PCI Mother Board: YES     PCI Video Board: YES", "vendor ID: 1023  Device ID: 9750",
                     "Memory Base 0: F0000008  Memory Base 1: F4000000  ROM Base: F8000001"}));
}

// The PCI BIOS knows bus 0 only, the adapter sits on bus 1: the scan finds
// it, the search reports nothing, and the header is read from bus 0,
// device/function 0 as left from the start.
TEST(PciAccess, ScanFindsTheBoardButTheBiosSearchIsEmpty) {
    sim::Profile p = report_profile();
    p.pci = {host_bridge, function(1, 0, 0, 0x1023, 0x9850, 0xD0000008)};
    p.pci_bios_last_bus = 0;
    // With device ID 9850h this bit would make the label AGP. The report below still says PCI,
    // because the header read from 0:0.0 holds device ID 0001h.
    p.crtc[0x3A] = 0x80;
    {
        OnMachine t(p);
        EXPECT_EQ(find_pci_adapter(), 1);
        EXPECT_EQ(adapter_device_id, 0x9850);
        EXPECT_EQ(adapter_bus, 0);
        EXPECT_EQ(adapter_devfn, 0);
    }
    auto m = report_on(p);
    EXPECT_EQ(pci_lines(*m), (Lines{"PCI Mother Board: YES     PCI Video Board: YES", "vendor ID: 1B4E  Device ID: 1",
                                    "Memory Base 0: 0  Memory Base 1: 0  ROM Base: 0"}));
}

// A PCI BIOS whose "not found" (AH=86h) comes without carry: the search
// counts that answer too and keeps the bus and device/function it left in
// BX, which is the 0000h the call went in with; the header is then read
// from 0:0.0.
TEST(PciAccess, NotFoundWithoutCarryEndsTheSearchOnItsOwnAnswer) {
    sim::Profile p = report_profile();
    p.pci = {host_bridge, function(0, 5, 0, 0x1023, 0x9750), function(2, 3, 0, 0x1023, 0x9750)};
    p.pci_bios_not_found_carry = false;
    struct Case {
        uint16_t device_id;
        uint16_t answers;
    };
    // For 9750h, indexes 0 and 1 find the two boards and index 2 gets the "not found" answer,
    // which makes 3. For 1234h, index 0 already gets it, which makes 1.
    for (Case c : {Case{0x9750, 3}, Case{0x1234, 1}}) {
        SCOPED_TRACE(c.device_id);
        OnMachine t(p);
        EXPECT_EQ(find_adapter_device(c.device_id, 0x1023), c.answers);
        EXPECT_EQ(adapter_bus, 0);
        EXPECT_EQ(adapter_devfn, 0);
        Lines calls = trace_lines(t.m, "int1a ax=B102");
        // There are as many calls as counted answers, so the search makes no further call after
        // AH=86h, although carry is clear.
        ASSERT_EQ(calls.size(), c.answers);
        EXPECT_NE(calls.back().find("-> ax=86"), std::string::npos) << calls.back();
        EXPECT_NE(calls.back().find("cf=0"), std::string::npos) << calls.back();
    }
    auto m = report_on(p);
    EXPECT_EQ(pci_lines(*m), (Lines{"PCI Mother Board: YES     PCI Video Board: YES", "vendor ID: 1B4E  Device ID: 1",
                                    "Memory Base 0: 0  Memory Base 1: 0  ROM Base: 0"}));
}

TEST(PciAccess, HeaderReadByteByByteThroughTheBios) {
    sim::Profile p = report_profile();
    sim::PciFunction board = function(0, 9, 0, 0x1023, 0x9660);
    // The XOR gives each offset from 40h up a different value (40h holds E5h, FFh holds 5Ah), so a
    // byte read from the wrong offset in that range shows. Below 40h the header fields stay as
    // built.
    for (int i = 0x40; i < 256; ++i) board.config[i] = (uint8_t)(i ^ 0xA5);
    p.pci = {host_bridge, board};
    OnMachine t(p);
    // Has to come before the read: it leaves the bus and device/function that read_pci_header()
    // passes to the BIOS.
    ASSERT_EQ(find_pci_adapter(), 1);
    // Drops the calls of the search, so that the 256 counted below belong to the header read
    // alone.
    t.m.run().trace.clear();
    read_pci_header(pci_cfg);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(pci_cfg[i], board.config[i]) << i;
    Lines calls = trace_lines(t.m, "int1a ax=B108");
    ASSERT_EQ(calls.size(), 256u);
    // BX is bus 0 in the high byte and device 9, function 0 (9 << 3 = 48h) in the low one. The 30
    // characters end after CX; DI, the offset, runs up to FFh in the last call.
    EXPECT_EQ(calls[0].substr(0, 30), "int1a ax=B108 bx=0048 cx=0000 ");
    EXPECT_NE(calls[255].find("di=00FF"), std::string::npos) << calls[255];
}

TEST(PciReport, AgpOnlyFor9850hTo985FhWithCrtc3AhBit7) {
    struct Case {
        uint16_t device_id;
        uint8_t crtc_3a;
        const char* label;
    };
    // 984Fh and 9860h are the neighbours of the range, and 1850h shares only its low byte with
    // 9850h. CRTC values 7Fh and FFh show that bit 7 alone decides, whatever the other bits hold.
    const Case cases[] = {
        {0x9850, 0x80, "AGP"}, {0x9851, 0xFF, "AGP"}, {0x985F, 0x80, "AGP"},
        {0x9850, 0x7F, "PCI"}, {0x985F, 0x00, "PCI"}, {0x9860, 0x80, "PCI"},
        {0x984F, 0x80, "PCI"}, {0x9660, 0x80, "PCI"}, {0x1850, 0x80, "PCI"},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.pci = {host_bridge, function(0, 9, 0, 0x1023, c.device_id)};
        p.crtc[0x3A] = c.crtc_3a;
        auto m = report_on(p);
        Lines lines = pci_lines(*m);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], std::string("PCI Mother Board: YES     ") + c.label + " Video Board: YES")
            << std::hex << c.device_id << " " << (int)c.crtc_3a;
    }
}

TEST(PciReport, IdsAndBaseAddressesInUpperCaseHexWithoutLeadingZeros) {
    sim::Profile p = report_profile();
    // One value for each length: four digits cut to AB, a full eight digits, a short 10, and zero,
    // which still prints one 0.
    p.pci = {host_bridge, function(0, 9, 0, 0x1023, 0x00AB, 0x0E0000008, 0x00000010, 0)};
    auto m = report_on(p);
    EXPECT_EQ(pci_lines(*m), (Lines{"PCI Mother Board: YES     PCI Video Board: YES", "vendor ID: 1023  Device ID: AB",
                                    "Memory Base 0: E0000008  Memory Base 1: 10  ROM Base: 0"}));
    EXPECT_EQ(yellow_after(*m, "Memory Base 0: "), "E0000008");
    // The label given here stops at the colon, so the blank before YES is part of the result; the
    // label above includes its blank.
    EXPECT_EQ(yellow_after(*m, "PCI Mother Board:"), " YES");
}

}  // namespace
