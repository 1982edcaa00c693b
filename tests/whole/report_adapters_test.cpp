// The status report on every built-in adapter, run as a fresh vcprobe
// process: the whole screen, typed from the report's own texts and worked
// out by hand from each profile's registers, PLL values and BIOS answers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vcprobe_run.h"

namespace {

using Rows = std::vector<std::string>;

std::string rstrip(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The screen rows after the command line and the blank row the first
// label's "\n" leaves, trailing blanks cut; the rows below must be empty.
void expect_report(const std::string& adapter, const Rows& expected) {
    RunResult r = run_vcprobe({"--adapter", adapter, "--render", "plain"});
    EXPECT_EQ(r.exit_code, 0) << adapter;
    EXPECT_EQ(r.err, "") << adapter;  // discipline violations and hangs are reported here
    Rows rows = screen_rows(r.out);
    ASSERT_EQ(rows.size(), 25u) << adapter << "\n" << r.out;
    EXPECT_EQ(rstrip(rows[0]), "C:\\>VCPROBE") << adapter;
    EXPECT_EQ(rstrip(rows[1]), "") << adapter;
    for (size_t i = 0; i + 2 < rows.size(); ++i)
        EXPECT_EQ(rstrip(rows[i + 2]), i < expected.size() ? expected[i] : "") << adapter << " row " << i + 2;
}

struct Case {
    std::string adapter;  // a built-in name or a profile file
    Rows rows;
};

const Case cases[] = {
    {"default",
     {"Current Mode: 3, TEXT, 80X25-16, Non-Interlaced",
      "Current refresh rate: 70.09Hz  Monitor Group: 2 (48K)  Ceilling: ON (70)",
      "BIOS DDC support: Yes    DDC Monitor: Yes", "Chip Version: GX49   BIOS VERSION:  V3.10.07  07/15/97",
      "Memory Configuration: 64 bit interface, BIOS Test result: 4M", "DRAM Clock: 67.50  MHz  Pixel Clock: 28.33  MHz",
      "Sync Polarity:  Vertical: + Horizontal: -      FIFO: ON (2D)", "PCI Mother Board: YES     PCI Video Board: YES",
      "vendor ID: 1023  Device ID: 9660", "Memory Base 0: E0000008  Memory Base 1: E4000000  ROM Base: 0"}},
    // 23h: bus lines with wait states, one configuration bit, clock_index
    // 1 + 4 + 8 = 13; no signature, so no version and no date; no PCI BIOS.
    {"zr16-isa",
     {"Current Mode: 3, TEXT, 80X25-16, Non-Interlaced", "Current refresh rate: 70.09Hz  Ceilling: OFF",
      "BIOS DDC support: NO    DDC Monitor: NO", "Chip Version: ZR16", "VRAM bus setting: 16 bit Using: 16 bit",
      "BIOS bus Width: 16 bit Wait state: 2", "Memory Configuration: 64 bit interface, BIOS Test result: 1M",
      "DRAM Clock: ON Pixel Clock: 77 MHz", "Sync Polarity:  Vertical: + Horizontal: -"}},
    // 43h: bit 5 clear; code 5 with CRTC 1Fh low nibble 0Fh; clock 0 + 8;
    // a VBE/DDC BIOS whose capability call fails; no adapter on the PCI bus.
    {"zr20-vlb",
     {"Current Mode: 3, TEXT, 80X25-16, Non-Interlaced", "Current refresh rate: 70.09Hz  Ceilling: ON (87)",
      "BIOS DDC support: Yes    DDC Monitor: NO", "Chip Version: ZR20    BIOS VERSION:  V1.20  11/02/94",
      "VRAM bus setting: 8 bit Using: 8 bit", "BIOS bus Width: 8 bit",
      "Memory Configuration: 16 bit interface, BIOS Test result: 4M",
      "DRAM Clock: OFF Pixel Clock: 88 MHz  devided by 1.5",
      "Sync Polarity:  Vertical: - Horizontal: -      FIFO: OFF (D)", "PCI Mother Board: YES     PCI Video Board: NO"}},
    // 63h: no bus lines (63h is above 53h), clock_index 2 + 4 + 8 = 14.
    {"pn31-pci",
     {"Current Mode: 3, TEXT, 80X25-16, Non-Interlaced", "Current refresh rate: 70.09Hz  Ceilling: OFF",
      "BIOS DDC support: NO    DDC Monitor: NO", "Chip Version: PN31  BIOS VERSION:  PN31 V1.05  06/30/95",
      "Memory Configuration: 64 bit interface, BIOS Test result: 768K", "DRAM Clock: ON Pixel Clock: 80 MHz",
      "Sync Polarity:  Vertical: + Horizontal: -", "PCI Mother Board: YES     PCI Video Board: YES",
      "vendor ID: 1023  Device ID: 9420", "Memory Base 0: F8000000  Memory Base 1: 0  ROM Base: C0001"}},
    // An id without a model name: "%2X ", bus lines, no FIFO; code C8h.
    {test_adapter("unknown-05"),
     {"Current Mode: 3, TEXT, 80X25-16, Non-Interlaced", "Current refresh rate: 70.09Hz  Ceilling: OFF",
      "BIOS DDC support: NO    DDC Monitor: NO", "Chip Version:  5", "VRAM bus setting: 8 bit Using: 16 bit",
      "BIOS bus Width: 8 bit", "Memory Configuration: 32 bit interface, BIOS Test result: ???",
      "DRAM Clock: OFF Pixel Clock: 57.272 MHz", "Sync Polarity:  Vertical: + Horizontal: -"}},
    // A3h in mode 5Dh: class 1, low nibble 0Dh of graphics 5Eh = entry 13
    // (8Ch); the PLL select (10b) still shows a fixed clock, 2 + 8 = 10.
    {"pn35-pci",
     {"Current Mode: 5d (VESA101), GRAPHIC, 640X480-256, Non-Interlaced",
      "Current refresh rate: 70.09Hz  Ceilling: ON (140)", "BIOS DDC support: Yes    DDC Monitor: Yes",
      "Chip Version: PN35   BIOS VERSION:  PN35 V2.01  02/14/96",
      "Memory Configuration: 32 bit interface, BIOS Test result: 2M",
      "DRAM Clock: ON Pixel Clock: 118.8 MHz  devided by 2",
      "Sync Polarity:  Vertical: + Horizontal: -      FIFO: ON (20)", "PCI Mother Board: YES     PCI Video Board: YES",
      "vendor ID: 1023  Device ID: 9520", "Memory Base 0: E8000000  Memory Base 1: 0  ROM Base: 0"}},
    // C3h: group (4Fh >> 4) AND 7 = 4 of the type texts; the second line is
    // 80 columns long, so the cursor wraps and the next "\n" leaves a row.
    {"gx44-pci",
     {"Current Mode: 3, TEXT, 80X25-16, Non-Interlaced",
      "Current refresh rate: 70.09Hz  Monitor Group: 4 (SVGA_ENH_NI)  Ceilling: ON (75)", "",
      "BIOS DDC support: Yes    DDC Monitor: Yes", "Chip Version: GX44   BIOS VERSION:  GX44 V1.00  09/09/96",
      "Memory Configuration: 64 bit interface, BIOS Test result: 4M",
      "DRAM Clock: OFF Pixel Clock: 28.322 MHz  devided by 4",
      "Sync Polarity:  Vertical: + Horizontal: -      FIFO: ON (2D)", "PCI Mother Board: YES     PCI Video Board: YES",
      "vendor ID: 1023  Device ID: 9440", "Memory Base 0: E0000000  Memory Base 1: 0  ROM Base: 0"}},
    // E3h, packed layouts through the ports: memory N=26 M=5 D=1, pixel
    // N=100 M=10 D=2; group 5 of the frequency texts from CRTC 1Fh.
    {"gx55-pci",
     {"Current Mode: 3, TEXT, 80X25-16, Non-Interlaced",
      "Current refresh rate: 70.09Hz  Monitor Group: 5 (72K)  Ceilling: ON (70)",
      "BIOS DDC support: Yes    DDC Monitor: Yes", "Chip Version: GX55   BIOS VERSION:  GX55 V4.02  04/21/98",
      "Memory Configuration: 16 bit interface, BIOS Test result: 8M", "DRAM Clock: 69.55  MHz  Pixel Clock: 64.43  MHz",
      "Sync Polarity:  Vertical: + Horizontal: -      FIFO: OFF (0)", "PCI Mother Board: YES     PCI Video Board: YES",
      "vendor ID: 1023  Device ID: 9525", "Memory Base 0: E0000008  Memory Base 1: E4000000  ROM Base: 0"}},
    // D3h rev 00h: both clocks from the sequencer; memory packed N=0 M=0
    // D=1, pixel byte-wide N=70h M=1Ah D=2.
    {"gx46-rev00",
     {"Current Mode: 3, TEXT, 80X25-16, Non-Interlaced",
      "Current refresh rate: 70.09Hz  Monitor Group: 0 (31K)  Ceilling: OFF",
      "BIOS DDC support: Yes    DDC Monitor: Yes", "Chip Version: GX46/Kestrel   BIOS VERSION:  V3.00.00  12/01/96",
      "Memory Configuration: 64 bit interface, BIOS Test result: 2M", "DRAM Clock: 57.27  MHz  Pixel Clock: 30.68  MHz",
      "Sync Polarity:  Vertical: + Horizontal: -      FIFO: ON (25)", "PCI Mother Board: YES     PCI Video Board: YES",
      "vendor ID: 1023  Device ID: 9440", "Memory Base 0: E0000000  Memory Base 1: 0  ROM Base: 0"}},
    // D3h rev 10h: both clocks from the ports, byte-wide; the pixel value
    // fills the six places.
    {"gx48-rev10",
     {"Current Mode: 3, TEXT, 80X25-16, Non-Interlaced",
      "Current refresh rate: 70.09Hz  Monitor Group: 7 (90K)  Ceilling: ON (60)",
      "BIOS DDC support: Yes    DDC Monitor: Yes", "Chip Version: GX48   BIOS VERSION:  V3.05.02  03/03/97",
      "Memory Configuration: 64 bit interface, BIOS Test result: 2M",
      "DRAM Clock: 62.05  MHz  Pixel Clock: 200.45 MHz  devided by 1.5",
      "Sync Polarity:  Vertical: + Horizontal: -      FIFO: ON (2D)", "PCI Mother Board: YES     PCI Video Board: YES",
      "vendor ID: 1023  Device ID: 9660", "Memory Base 0: E0000008  Memory Base 1: E4000000  ROM Base: 0"}},
    // D3h rev 48h: memory clock from sequencer 16h/17h (byte-wide N=50h
    // M=0Eh D=2), pixel clock from ports 43C8h/43C9h (packed N=34h M=9 D=1).
    {"mb52-rev48",
     {"Current Mode: 3, TEXT, 80X25-16, Non-Interlaced",
      "Current refresh rate: 70.09Hz  Monitor Group: 3 (57K)  Ceilling: ON (70)",
      "BIOS DDC support: Yes    DDC Monitor: Yes", "Chip Version: MB52   BIOS VERSION:  V4.10.01  08/18/98",
      "Memory Configuration: 32 bit interface, BIOS Test result: 16M",
      "DRAM Clock: 39.37  MHz  Pixel Clock: 78.10  MHz", "Sync Polarity:  Vertical: + Horizontal: -      FIFO: ON (2F)",
      "PCI Mother Board: YES     PCI Video Board: YES", "vendor ID: 1023  Device ID: 9750",
      "Memory Base 0: E0000000  Memory Base 1: E4000000  ROM Base: 0"}},
    // D3h rev 50h on 17.7315 MHz: both packed from the sequencer, memory
    // N=100 M=6 D=2, pixel N=42 M=6 D=2.
    {"gx53-rev50",
     {"Current Mode: 3, TEXT, 80X25-16, Non-Interlaced",
      "Current refresh rate: 70.09Hz  Monitor Group: 5 (72K)  Ceilling: OFF",
      "BIOS DDC support: Yes    DDC Monitor: Yes", "Chip Version: GX53   BIOS VERSION:  V5.00.03  01/25/99",
      "Memory Configuration: 64 bit interface, BIOS Test result: 4M", "DRAM Clock: 119.69 MHz  Pixel Clock: 55.41  MHz",
      "Sync Polarity:  Vertical: - Horizontal: -      FIFO: OFF (A)", "PCI Mother Board: YES     PCI Video Board: YES",
      "vendor ID: 1023  Device ID: 9754", "Memory Base 0: E0000000  Memory Base 1: E4000000  ROM Base: 0"}},
    // F3h: memory clock N=5Ch M=0Ch D=2 from the sequencer; clock select
    // 00b gives the fixed clock 0 + 4 + 8 = 12; 9880h is no AGP board.
    {"vr61-pci",
     {"Current Mode: 3, TEXT, 80X25-16, Non-Interlaced",
      "Current refresh rate: 70.09Hz  Monitor Group: 6 (82K)  Ceilling: ON (70)",
      "BIOS DDC support: Yes    DDC Monitor: Yes", "Chip Version: VR61   BIOS VERSION:  V6.01.00  05/05/99",
      "Memory Configuration: 64 bit interface, BIOS Test result: 4M", "DRAM Clock: 51.14  MHz  Pixel Clock: 72 MHz",
      "Sync Polarity:  Vertical: + Horizontal: -      FIFO: ON (20)", "PCI Mother Board: YES     PCI Video Board: YES",
      "vendor ID: 1023  Device ID: 9880", "Memory Base 0: E0000008  Memory Base 1: E4000000  ROM Base: 0"}},
    {"agp-9850",
     {"Current Mode: 3, TEXT, 80X25-16, Non-Interlaced",
      "Current refresh rate: 70.09Hz  Monitor Group: 2 (48K)  Ceilling: ON (70)",
      "BIOS DDC support: Yes    DDC Monitor: Yes", "Chip Version: MB63   BIOS VERSION:  V7.00.02  10/12/99",
      "Memory Configuration: 64 bit interface, BIOS Test result: 8M", "DRAM Clock: 67.50  MHz  Pixel Clock: 28.33  MHz",
      "Sync Polarity:  Vertical: + Horizontal: -      FIFO: ON (2D)", "PCI Mother Board: YES     AGP Video Board: YES",
      "vendor ID: 1023  Device ID: 9850", "Memory Base 0: D0000008  Memory Base 1: D4000000  ROM Base: D8000001"}},
    // Monochrome mode 7: 3DAh reads FFh, the retrace wait gives up; clock
    // select 01b gives the fixed clock 1.
    {"mono-mode7",
     {"Current Mode: 7, TEXT, 80X25-MONO, Non-Interlaced",
      "Current refresh rate: NONE  Monitor Group: 2 (48K)  Ceilling: ON (70)",
      "BIOS DDC support: Yes    DDC Monitor: Yes", "Chip Version: GX49   BIOS VERSION:  V3.10.07  07/15/97",
      "Memory Configuration: 64 bit interface, BIOS Test result: 4M", "DRAM Clock: 67.50  MHz  Pixel Clock: 28.322 MHz",
      "Sync Polarity:  Vertical: + Horizontal: -      FIFO: ON (2D)", "PCI Mother Board: YES     PCI Video Board: YES",
      "vendor ID: 1023  Device ID: 9660", "Memory Base 0: E0000008  Memory Base 1: E4000000  ROM Base: 0"}},
};

TEST(StatusReport, WholeScreenOnEveryBuiltInAdapter) {
    for (const Case& c : cases) expect_report(c.adapter, c.rows);
}

// Every value is yellow (0Eh) and every label grey (07h): the attribute
// row of the first report line, value by value.
TEST(StatusReport, ValuesAreYellowLabelsGrey) {
    RunResult r = run_vcprobe({"--render", "cells"});
    Rows rows = screen_rows(r.out);
    ASSERT_GT(rows.size(), 6u);
    // Row 2 is "Current Mode: 3, TEXT, 80X25-16, Non-Interlaced " then blanks.
    std::string text = rows[4].substr(2), attrs = rows[5].substr(2);
    ASSERT_EQ(text.rfind("Current Mode: ", 0), 0u) << text;
    std::string expected;
    for (size_t col = 0; col < 80; ++col) {
        bool value = col >= 14 && col < 14 + std::string("3, TEXT, 80X25-16, Non-Interlaced ").size();
        expected += value ? "0E" : "07";
    }
    EXPECT_EQ(attrs, expected);
}

// With standard output redirected the file holds only the labels, each
// "\n" as CR LF, and the report ends without a final new line.
TEST(StatusReport, RedirectedOutputHoldsTheLabels) {
    std::string file = temp_path("report_redirect");
    RunResult r = run_vcprobe({"--redirect", file, "--render", "plain"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(file),
              "\r\nCurrent Mode: \r\nCurrent refresh rate:   Monitor Group:   Ceilling:"
              "\r\nBIOS DDC support:    DDC Monitor:"
              "\r\nChip Version:   BIOS VERSION: "
              "\r\nMemory Configuration: , BIOS Test result: "
              "\r\nDRAM Clock:  Pixel Clock: "
              "\r\nSync Polarity:  Vertical:  Horizontal:       FIFO: "
              "\r\nPCI Mother Board:     PCI Video Board:"
              "\r\nvendor ID:   Device ID: "
              "\r\nMemory Base 0:   Memory Base 1:   ROM Base: ");
    std::remove(file.c_str());
}

}  // namespace
