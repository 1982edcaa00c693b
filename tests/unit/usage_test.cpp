// The option walk and the two usage texts, byte for byte as DOS writes
// them to a redirected standard output (CR LF line ends).
#include <gtest/gtest.h>

#include "sim_fixture.h"
#include "usage_texts.h"

namespace {

const std::string long_usage = crlf_text(kLongUsage);
const std::string short_usage = crlf_text(kShortUsage);

struct Outcome {
    int code;
    std::string out;
    std::vector<std::string> violations;
};

// Each call builds its own machine, so no case sees another's screen or registers. Redirection is
// on before the program starts, because the text is read back from the bytes the console collects
// for it.
Outcome run(const std::vector<std::string>& args) {
    sim::Machine m(spine_profile());
    m.run().console.redirect_stdout = true;
    int code = sim::run_program(m, args);
    return {code, m.run().console.redirected, m.discipline_violations()};
}

}  // namespace

TEST(OptionWalk, UsageTexts) {
    struct Case {
        std::vector<std::string> args;
        const std::string& text;
    };
    // -Help is matched as a prefix and by case: -Helpful passes, -Hel and -HELP do not. Words
    // without a meaning are passed over, as x and y before -Help, but -? settles the answer, so a
    // -Help after it changes nothing.
    const Case cases[] = {
        {{"-Help"}, long_usage},  {{"-Helpful"}, long_usage},  {{"-help"}, short_usage},
        {{"-HELP"}, short_usage}, {{"-Hel"}, short_usage},     {{"-H"}, short_usage},
        {{"-h"}, short_usage},    {{"-?"}, short_usage},       {{"/?"}, short_usage},
        {{"-x"}, short_usage},    {{"x"}, short_usage},        {{"x", "y", "-Help"}, long_usage},
        {{"-"}, short_usage},     {{"\xE9\xFF"}, short_usage}, {{"-?", "-Help"}, short_usage},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.text) << c.args[0];
        EXPECT_TRUE(r.violations.empty());
    }
}

TEST(OptionWalk, EveryRunSelectsTheNewBank) {
    sim::Profile p = spine_profile();
    sim::Machine m(p);
    m.run().trace.on = true;
    m.run().console.redirect_stdout = true;
    sim::run_program(m, {"x"});
    // An assertion that ends the test, since the next line reads entry 0.
    ASSERT_GE(m.run().trace.entries().size(), 2u);
    EXPECT_EQ(pc::trace_text(m.run().trace.entries()[0]), "out8 03C4 0B");  // the identification is read first
    EXPECT_TRUE(m.new_bank());
}

TEST(OptionWalk, LongCommandLinesEndInTheUsage) {
    // With blanks between them these take 499 characters, and the single argument below takes 200:
    // both exceed the 127 bytes of a DOS command tail.
    std::vector<std::string> many(100, "word");
    Outcome r = run(many);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, short_usage);
    Outcome big = run({std::string(200, 'q')});
    EXPECT_EQ(big.out, short_usage);
}
