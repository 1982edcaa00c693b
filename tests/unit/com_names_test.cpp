// The built-in programs of --com, named as a user types them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/com_run.h"
#include "host/embedded.h"
#include "host/options.h"

namespace {

// Checks the table of embedded DOS programs from two sides. The first tests pass typed names to
// load_com and compare the image it returns with the table's own bytes, or expect an OptionError.
// The last test, built only when VCPROBE_TEST_NM is defined, runs nm on each program's ELF and
// holds the table's buffer offsets and sizes against the symbols found there.
struct NameCase {
    const char* typed;
    const char* builtin;  // the embedded program it names
};

const NameCase kNames[] = {
    {"VCPROBE.COM", "VCPROBE.COM"}, {"vcprobe.com", "VCPROBE.COM"}, {"VcProbe.Com", "VCPROBE.COM"},
    {"VCSNAP.COM", "VCSNAP.COM"},   {"vcsnap.com", "VCSNAP.COM"},
};

// The embedded bytes of a built-in program.
std::string embedded_bytes(const std::string& name) {
    // The comparison is exact in case, so the builtin column of kNames must spell a name as the
    // table does. The explicit size keeps zero bytes inside the image.
    for (int i = 0; i < host::embedded_com_count; ++i)
        if (name == host::embedded_coms[i].name)
            return std::string(reinterpret_cast<const char*>(host::embedded_coms[i].bytes),
                               host::embedded_coms[i].size);
    return "";
}

TEST(ComNames, BuiltInNamesInAnyCase) {
    if (host::embedded_com_count == 0) GTEST_SKIP() << "built without the DOS programs";
    for (const NameCase& c : kNames) {
        host::ComProgram p = host::load_com(c.typed);
        EXPECT_EQ(std::string(p.image.begin(), p.image.end()), embedded_bytes(c.builtin)) << c.typed;
        EXPECT_FALSE(p.buffers.empty()) << c.typed;
    }
}

TEST(ComNames, OtherNamesWithoutSlashRefused) {
    if (host::embedded_com_count == 0) GTEST_SKIP() << "built without the DOS programs";
    // A missing extension, another extension, an unknown name and a trailing space: ignoring case
    // must not loosen the match any further.
    for (const char* typed : {"VCPROBE", "vcprobe.exe", "OTHER.COM", "VCPROBE.COM "})
        EXPECT_THROW(host::load_com(typed), host::OptionError) << typed;
}

}  // namespace

#ifdef VCPROBE_TEST_NM

namespace {

struct BufferCase {
    const char* program;
    const char* elf;
    std::vector<std::string> buffers;  // those the program hands the BIOS
};

// Address and size of a symbol in the ELF's table, as nm -S gives them.
bool symbol(const std::string& elf, const std::string& name, unsigned& address, unsigned& size) {
    std::string command = std::string(VCPROBE_TEST_NM) + " -C -S --defined-only " + elf;
    FILE* nm = popen(command.c_str(), "r");
    if (!nm) return false;
    char line[512];
    bool found = false;
    while (std::fgets(line, sizeof line, nm)) {
        char kind = 0;
        int at = 0;
        // %n is not counted in the result, so a full match gives 3 and leaves in at the index
        // where the name starts. Every line scanned may overwrite address and size, so they are
        // the symbol's only when the function returns true.
        if (std::sscanf(line, "%x %x %c %n", &address, &size, &kind, &at) != 3 || at == 0) continue;
        std::string s = line + at;
        s = s.substr(0, s.find('\n'));
        // A buffer may be in an unnamed namespace.
        std::string qualified = "::" + name;
        // For out_buf, "(anonymous namespace)::out_buf" matches, while "my_out_buf" does not,
        // because the "::" is part of the compared ending.
        bool ends_qualified =
            s.size() > qualified.size() && s.compare(s.size() - qualified.size(), qualified.size(), qualified) == 0;
        if (s == name || ends_qualified) {
            found = true;
            break;
        }
    }
    pclose(nm);
    return found;
}

TEST(ComNames, EmbeddedBufferTableIsTheSymbolTables) {
    const BufferCase cases[] = {
        {"VCPROBE.COM", VCPROBE_TEST_VCPROBE_ELF, {"out_buf", "edid_buf", "bios_list"}},
        {"VCSNAP.COM", VCPROBE_TEST_VCSNAP_ELF, {"edid_buf", "bios_list"}},
    };
    for (const BufferCase& c : cases) {
        const host::EmbeddedCom* com = nullptr;
        for (int i = 0; i < host::embedded_com_count; ++i)
            if (std::string(host::embedded_coms[i].name) == c.program) com = &host::embedded_coms[i];
        ASSERT_NE(com, nullptr) << c.program;
        // With equal counts, finding each expected name below also shows that the table lists no
        // other buffer.
        ASSERT_EQ(com->buffer_count, (int)c.buffers.size()) << c.program;
        for (const std::string& name : c.buffers) {
            unsigned address = 0, size = 0;
            ASSERT_TRUE(symbol(c.elf, name, address, size)) << c.program << " " << name;
            bool listed = false;
            for (int b = 0; b < com->buffer_count; ++b)
                if (name == com->buffers[b].name) {
                    listed = true;
                    // The offset is compared with the linked address as it is, with no load base
                    // taken off.
                    EXPECT_EQ(com->buffers[b].offset, address) << c.program << " " << name;
                    EXPECT_EQ(com->buffers[b].size, size) << c.program << " " << name;
                }
            EXPECT_TRUE(listed) << c.program << " " << name;
        }
    }
}

}  // namespace

#endif
