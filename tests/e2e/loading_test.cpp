// Both programs as a user meets them around their files: a pair that fails
// to load mid-show is named once the terminal is back, and a pattern
// answered from a pipe leaves the prompt's line ended.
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
    int esccode;
    const char *escmessage; // what follows the prompt's line after Esc
};

const programcase PROGRAMS[] = {
    {"lumora", program::lumora, 0, "┌"},
    {"vespin", program::vespin, 1, "User requested termination....."},
};

void PrintTo(const programcase &c, std::ostream *os) { *os << c.label; }

const char *binary(program p) { return p == program::lumora ? LUMORA : VESPIN; }

using loading = tmuxparamtest<programcase>;

// The second pair's document is missing: the run ends at it as before,
// and the line naming it stands below the banner on the normal screen,
// where the shell's prompt would have come.
TEST_P(loading, aPairThatFailsToLoadIsNamedOnceTheTerminalIsBack) {
    const programcase &c = GetParam();
    std::string show = "mkdir \"$E2EDIR/show\" && cp " + quote(std::string(SAMPLES) + "/1WELCOME.DEB") +
                       " \"$E2EDIR/show/A.DEB\" && cp " + quote(std::string(SAMPLES) + "/1WELCOME.DET") +
                       " \"$E2EDIR/show/A.DET\" && cp " + quote(std::string(SAMPLES) + "/2KEYS.DEB") +
                       " \"$E2EDIR/show/B.DEB\" && cd \"$E2EDIR/show\"";
    session s(run(binary(c.prog), {"*.DEB"}).first(show));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", c.prog, colours::cube256, why)) << why;
    s.keys({"F6"});
    std::optional<int> code = s.waitexit();
    ASSERT_TRUE(code.has_value()) << s.rawcapture();
    EXPECT_EQ(*code, 0);
    expectrestored(s);
    screen got = s.capture();
    int bottom = 0;
    for (int r = 1; r <= got.rows; r++)
        if (got.at(r, 2).ch == U'└') bottom = r;
    ASSERT_GT(bottom, 0) << s.rawcapture();
    ASSERT_LE(bottom + 2, got.rows);
    EXPECT_EQ(got.text(bottom + 2).rfind(std::string(c.label) + ": B.DET: No such file or directory", 0), 0u)
        << s.rawcapture();
}

// `echo 1WELCOME.DEB | vespin`: the answer was not typed, so no Enter of
// the user's ended the prompt's line; the program ends it.
TEST_P(loading, aPipedAnswerEndsThePromptsLine) {
    const programcase &c = GetParam();
    session s(run(binary(c.prog), {})
                  .first("echo 1WELCOME.DEB > \"$E2EDIR/answer\"")
                  .redirecting("<\"$E2EDIR/answer\""));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", c.prog, colours::cube256, why)) << why;
    s.keys({"Escape"});
    std::optional<int> code = s.waitexit();
    ASSERT_TRUE(code.has_value()) << s.rawcapture();
    EXPECT_EQ(*code, c.esccode);
    screen got = s.capture();
    int prompt = 0;
    for (int r = 1; r <= got.rows; r++)
        if (got.has(r, "Enter path and filename:")) prompt = r;
    ASSERT_GT(prompt, 0) << s.rawcapture();
    EXPECT_EQ(got.text(prompt).find(c.escmessage), std::string::npos) << got.text(prompt);
    bool below = false;
    for (int r = prompt + 1; r <= got.rows; r++) below = below || got.has(r, c.escmessage);
    EXPECT_TRUE(below) << s.rawcapture();
}

INSTANTIATE_TEST_SUITE_P(, loading, ::testing::ValuesIn(PROGRAMS),
                         [](const ::testing::TestParamInfo<programcase> &i) { return std::string(i.param.label); });

} // namespace
