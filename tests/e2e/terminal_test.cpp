// The terminal around the programs: whatever ends them, the pane is left as
// it was found; standard input and output may be redirected; without a
// terminal at all they say so and stop.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "expect.h"
#include "harness.h"

using namespace e2e;

namespace {

// Starts lumora on the demo and waits until it shows its first pair: from
// then on it holds the terminal in the viewing state.
void showing(session &s) {
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", program::lumora, colours::cube256, why)) << why;
    session::modes m = s.terminal();
    ASSERT_TRUE(m.alternate && m.mouse && !m.cursor);
}

struct signalcase {
    const char *label;
    int sig;
};

void PrintTo(const signalcase &c, std::ostream *os) { *os << c.label; }

using sentsignal = tmuxparamtest<signalcase>;

TEST_P(sentsignal, endsProgramAndRestoresTerminal) {
    const signalcase &c = GetParam();
    // the sanitizer's own SEGV handler would turn the death into an exit
    session s(run(LUMORA, {"*.DEB"}).with("ASAN_OPTIONS", "handle_segv=0"));
    showing(s);
    if (HasFatalFailure()) return;
    s.signal(c.sig);
    std::optional<int> code = s.waitexit();
    ASSERT_TRUE(code.has_value()) << s.rawcapture();
    EXPECT_EQ(*code, 128 + c.sig);
    expectrestored(s);
}

INSTANTIATE_TEST_SUITE_P(signals, sentsignal,
                         ::testing::Values(signalcase{"TERM", SIGTERM}, signalcase{"HUP", SIGHUP},
                                           signalcase{"INT", SIGINT}, signalcase{"QUIT", SIGQUIT},
                                           signalcase{"SEGV", SIGSEGV}, signalcase{"ABRT", SIGABRT}),
                         [](const auto &p) { return std::string(p.param.label); });

using fault = tmuxparamtest<const char *>;

// A true fault, not a sent signal: the terminal is given back, and the
// fault then ends the program as it would have without the handler. A
// stack overflow leaves no stack to run the handler on but its own.
TEST_P(fault, aRealCrashRestoresTheTerminal) {
    std::vector<std::string> args;
    if (*GetParam()) args.push_back(GetParam());
    session s(run(CRASHER, args).with("ASAN_OPTIONS", "handle_segv=0"));
    ASSERT_TRUE(s.waittext("about to fault")) << s.rawcapture();
    ASSERT_TRUE(s.terminal().alternate);
    s.keys({"x"});
    std::optional<int> code = s.waitexit();
    ASSERT_TRUE(code.has_value()) << s.rawcapture();
    EXPECT_EQ(*code, 128 + SIGSEGV);
    expectrestored(s);
}

INSTANTIATE_TEST_SUITE_P(kinds, fault, ::testing::Values("", "overflow"),
                         [](const auto &p) { return std::string(*p.param ? p.param : "badWrite"); });

using terminalgone = tmuxtest;

// The pane closed under the program: it must end, not linger on a terminal
// that is gone.
TEST_F(terminalgone, paneClosedEndsProgram) {
    session s(run(LUMORA, {"*.DEB"}));
    showing(s);
    if (HasFatalFailure()) return;
    int pid = s.pid();
    s.killpane();
    EXPECT_TRUE(waituntil([&] { return !s.running(); })) << "pid " << pid << " still runs";
}

// With SIGHUP ignored (nohup) the program notices the terminal is gone.
TEST_F(terminalgone, paneClosedWithHangupIgnored) {
    session s(run(LUMORA, {"*.DEB"}).first("trap '' HUP"));
    showing(s);
    if (HasFatalFailure()) return;
    s.killpane();
    std::optional<int> code = s.waitexit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 129);
}

struct redirectcase {
    const char *label;
    program prog;
    int code;
    const char *out; // what standard output received
    const char *title;
};

void PrintTo(const redirectcase &c, std::ostream *os) { *os << c.label; }

using redirected = tmuxparamtest<redirectcase>;

// Keys come from the terminal, the screen goes to it, and only what the
// program prints goes to standard output.
TEST_P(redirected, stdinAndStdout) {
    const redirectcase &c = GetParam();
    session s(run(c.prog == program::lumora ? LUMORA : VESPIN, {"*.DEB"})
                  .redirecting("</dev/null >\"$E2EDIR/out\""));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", c.prog, colours::cube256, why)) << why;
    s.keys({"Escape"});
    std::optional<int> code = s.waitexit();
    ASSERT_TRUE(code.has_value()) << s.rawcapture();
    EXPECT_EQ(*code, c.code);
    expectrestored(s);
    EXPECT_EQ(s.read("out"), c.out);
    EXPECT_TRUE(s.waittext(c.title)) << s.rawcapture();
}

INSTANTIATE_TEST_SUITE_P(programs, redirected,
                         ::testing::Values(redirectcase{"lumora", program::lumora, 0, "",
                                                        "LUMORA DriftPager Displayer  V.2.4"},
                                           redirectcase{"vespin", program::vespin, 1,
                                                        "User requested termination.....\n\r",
                                                        "VESPIN DriftPager Displayer  V.2.5"}),
                         [](const auto &p) { return std::string(p.param.label); });

// No controlling terminal at all (a new session, nothing redirected to a
// terminal): a plain message and an exit code, promptly.
TEST(noterminal, saysSoAndExits) {
    for (const char *prog : {LUMORA, VESPIN}) {
        char tmpl[] = "/tmp/e2e-notty.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        std::string dir = tmpl;
        std::string cmd = "cd " + quote(SAMPLES) + " && exec timeout 20 setsid -w " + quote(prog) +
                          " '*.DEB' </dev/null >" + quote(dir + "/out") + " 2>" + quote(dir + "/err");
        int code = runcommand({"sh", "-c", cmd});
        std::string out, err;
        runcommand({"cat", dir + "/out"}, &out);
        runcommand({"cat", dir + "/err"}, &err);
        runcommand({"rm", "-rf", dir});
        EXPECT_EQ(code, 3) << prog << "\n" << err;
        EXPECT_EQ(out, "") << prog;
        EXPECT_NE(err.find("needs a terminal"), std::string::npos) << prog << ": " << err;
        EXPECT_NE(err.find("/dev/tty"), std::string::npos) << prog << ": " << err;
    }
}

using dumbterminal = tmuxtest;

// TERM=dumb (an editor's shell buffer, a pipe viewer) cannot take a full
// screen: refused as without a terminal, and nothing sent to it.
TEST_F(dumbterminal, isRefusedLikeNoTerminal) {
    for (const char *prog : {LUMORA, VESPIN}) {
        session s(run(prog, {"*.DEB"}).with("TERM", "dumb"));
        std::optional<int> code = s.waitexit();
        ASSERT_TRUE(code.has_value()) << s.rawcapture();
        EXPECT_EQ(*code, 3) << prog;
        EXPECT_TRUE(s.waittext("needs a full-screen terminal, and TERM is dumb")) << s.rawcapture();
        expectrestored(s);
    }
}

} // namespace
