// The viewer services on a real terminal: the command interpreter gets the
// terminal in line mode and hands it back for a full repaint, the printer
// gets the document's bytes, and a print that has nowhere to go says so.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "expect.h"
#include "harness.h"

using namespace e2e;

namespace {

struct programcase {
    const char *label;
    program prog;
    const char *prompt; // what the viewer writes before the interpreter starts
    int esccode;
};

const programcase PROGRAMS[] = {
    {"lumora", program::lumora, "Type 'EXIT' to return to document", 0},
    {"vespin", program::vespin, "Type 'EXIT' to resume document display", 1},
};

void PrintTo(const programcase &c, std::ostream *os) { *os << c.label; }

const char *binary(program p) { return p == program::lumora ? LUMORA : VESPIN; }

// An interpreter that notes the terminal modes it was given, says it runs,
// and ends when it has read a line.
const char INTERPRETER[] = "cat > \"$E2EDIR/interp.sh\" <<'END'\n"
                           "#!/bin/sh\n"
                           "stty -a > \"$E2EDIR/interp.stty\"\n"
                           "echo 'in the shell'\n"
                           "read answer\n"
                           "echo \"$answer\" > \"$E2EDIR/interp.said\"\n"
                           "END\n"
                           "chmod +x \"$E2EDIR/interp.sh\"\n"
                           "export SHELL=\"$E2EDIR/interp.sh\"";

using services = tmuxparamtest<programcase>;

void printnotice(const programcase &c, const char *prelude);

TEST_P(services, interpreterGetsALineModeTerminalAndTheScreenComesBackWhole) {
    const programcase &c = GetParam();
    const colours mode = colours::cube256;
    session s(run(binary(c.prog), {"1WELCOME.DEB"}).in(mode).first(INTERPRETER));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", c.prog, mode, why)) << why;

    s.keys({"F2"});
    ASSERT_TRUE(s.waittext("in the shell")) << s.rawcapture();
    screen got = s.capture();
    EXPECT_TRUE(got.has(1, c.prompt)) << s.rawcapture();
    // the picture is gone: only the prompt and the interpreter's line
    for (int r = 3; r <= 25; r++) EXPECT_EQ(got.text(r).find_first_not_of(' '), std::string::npos) << r;
    EXPECT_TRUE(s.terminal().cursor);
    std::string modes = s.read("interp.stty");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    EXPECT_NE(modes.find(" icrnl"), std::string::npos) << modes;

    s.literal("done");
    s.keys({"Enter"});
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", c.prog, mode, why)) << why;
    EXPECT_EQ(s.read("interp.said"), "done\n");
    EXPECT_FALSE(s.terminal().cursor);

    s.keys({"Escape"});
    std::optional<int> code = s.waitexit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, c.esccode);
    EXPECT_EQ(s.sttyafter(), s.sttybefore());
}

TEST_P(services, withoutAnInterpreterItSaysSoAndThePictureComesBack) {
    const programcase &c = GetParam();
    const colours mode = colours::cube256;
    session s(run(binary(c.prog), {"1WELCOME.DEB"}).in(mode).first("unset SHELL"));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", c.prog, mode, why)) << why;
    s.keys({"F2"});
    // the message stands only until the transition paints over it
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", c.prog, mode, why)) << why;
    EXPECT_TRUE(s.running());
}

TEST_P(services, printGoesToPrnWithoutLineFeeds) {
    const programcase &c = GetParam();
    const colours mode = colours::cube256;
    session s(run(binary(c.prog), {"1WELCOME.DEB"}).in(mode).first("export PRN=\"$E2EDIR/printer\""));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", c.prog, mode, why)) << why;
    s.keys({"F8"});
    std::string printed;
    ASSERT_TRUE(waituntil([&] {
        printed = s.read("printer");
        return !printed.empty() && printed.back() == '\x0C';
    })) << printed;
    EXPECT_NE(printed.find("Welcome to DriftPager!"), std::string::npos);
    EXPECT_NE(printed.find("\x0B\x0D"), std::string::npos);
    EXPECT_EQ(printed.find('\n'), std::string::npos);
    // nothing of the print reaches the screen
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", c.prog, mode, why)) << why;
}

// Nowhere to go: PRN unset, a FIFO nobody reads (whose open would block
// for ever), and the terminal itself, by /dev/tty or by its own device
// (print bytes would land on the picture).
TEST_P(services, aPrintWithNowhereToGoShowsTheNoticeUntilAKey) {
    for (const char *prn : {"", "mkfifo \"$E2EDIR/fifo\" && export PRN=\"$E2EDIR/fifo\"", "export PRN=/dev/tty",
                            "export PRN=$(tty)"}) {
        SCOPED_TRACE(*prn ? prn : "PRN unset");
        printnotice(GetParam(), prn);
        if (HasFatalFailure()) return;
    }
}

void printnotice(const programcase &c, const char *prelude) {
    const colours mode = colours::cube256;
    session s(run(binary(c.prog), {"1WELCOME.DEB"}).in(mode).first(prelude));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", c.prog, mode, why)) << why;
    page want = firstpage(std::string(SAMPLES) + "/1WELCOME.DEB", c.prog);

    s.keys({"F8"});
    ASSERT_TRUE(s.waittext(" Printer not ready. ")) << s.rawcapture();
    screen got = s.capture();
    EXPECT_EQ(got.text(25, 31, 50), " Printer not ready. ");
    for (int col = 31; col <= 50; col++) {
        unsigned char attr = col == 31 || col == 50 ? 0xCF : 0xCE;
        EXPECT_TRUE(alike(got.at(25, col), pccell(static_cast<unsigned char>(got.at(25, col).ch), attr, want.blink, mode)))
            << "column " << col << ": " << got.at(25, col).str();
    }

    s.keys({"x"});
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", c.prog, mode, why)) << why;
    EXPECT_TRUE(s.running());
}

TEST_P(services, blankScreenHoldsUntilF7) {
    const programcase &c = GetParam();
    const colours mode = colours::cube256;
    // a long document, so that a page key taken by the viewer would show
    session s(run(binary(c.prog), {"2KEYS.DEB"}).in(mode));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "2KEYS.DEB", c.prog, mode, why)) << why;

    unsigned char blank[4000];
    for (int i = 0; i < 4000; i += 2) {
        blank[i] = ' ';
        blank[i + 1] = 0x07;
    }
    s.keys({"F7"});
    ASSERT_TRUE(s.waitscreen(pcscreen(blank, true, mode), why, {}, aspect::chars)) << why;
    // dropped, all of them: afterwards the first page is back, not a later
    // page, and vespin has not ended
    s.keys({"PageDown", "End", "F6", "x"});
    s.keys({"F7"});
    ASSERT_TRUE(waitfirstpage(s, "2KEYS.DEB", c.prog, mode, why)) << why;
    EXPECT_TRUE(s.running());
}

INSTANTIATE_TEST_SUITE_P(, services, ::testing::ValuesIn(PROGRAMS),
                         [](const ::testing::TestParamInfo<programcase> &i) { return std::string(i.param.label); });

} // namespace
