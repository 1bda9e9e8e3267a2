// How both programs end in a real terminal: the exit code, the terminal
// put back as it was, the closing banner (and any message) left on the
// normal screen in its colours with the cursor where the shell's prompt
// comes, and the bell of the no-files end.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "expect.h"
#include "harness.h"

using namespace e2e;

namespace {

struct endcase {
    const char *label;
    program prog;
    std::vector<std::string> args;
    std::vector<std::string> keys; // sent once the first pair is shown
    int code;
    unsigned char attr; // the banner's
    const char *message;
    const char *title;
    int inside; // columns inside the box
    bool bell;
};

const char LUMORATITLE[] = "LUMORA DriftPager Displayer  V.2.4";
const char VESPINTITLE[] = "VESPIN DriftPager Displayer  V.2.5";

const endcase ENDS[] = {
    {"lumoraEsc", program::lumora, {"*.DEB"}, {"Escape"}, 0, 0x1E, nullptr, LUMORATITLE, 36, false},
    {"lumoraNoFiles", program::lumora, {"nothing*.DEB"}, {}, 4, 0x40, "Error: No file(s) found", LUMORATITLE, 36,
     true},
    {"vespinEsc", program::vespin, {"*.DEB"}, {"Escape"}, 1, 0x30, "User requested termination.....", VESPINTITLE, 38,
     false},
    {"vespinLastPair", program::vespin, {"1WELCOME.DEB"}, {"F6"}, 0, 0x1E, nullptr, VESPINTITLE, 38, false},
    {"vespinNoFiles", program::vespin, {"nothing*.DEB"}, {}, 4, 0x30, "Error: No file(s) found", VESPINTITLE, 38,
     true},
};

void PrintTo(const endcase &e, std::ostream *os) { *os << e.label; }

using ends = tmuxparamtest<endcase>;

TEST_P(ends, codeTerminalAndBanner) {
    const endcase &e = GetParam();
    const colours mode = colours::cube256;
    session s(run(e.prog == program::lumora ? LUMORA : VESPIN, e.args).in(mode));
    if (!e.keys.empty()) {
        std::string why;
        ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", e.prog, mode, why)) << why;
        s.keys(e.keys);
    }
    std::optional<int> code = s.waitexit();
    ASSERT_TRUE(code.has_value()) << s.rawcapture();
    EXPECT_EQ(*code, e.code);

    expectrestored(s);

    // The box: its top row, the title row, its bottom row, one column in,
    // each row with one blank either side, all in the banner's colours.
    screen got = s.capture();
    const int width = e.inside + 4;
    std::string why;
    box b = bannerbox(got, e.title, e.attr, width, mode, why);
    ASSERT_GT(b.top, 0) << why << s.rawcapture();
    const int top = b.top, bottom = b.bottom;
    EXPECT_EQ(got.text(top, 2, width - 1), "┌" + [&] {
        std::string line;
        for (int k = 0; k < e.inside; k++) line += "─";
        return line;
    }() + "┐");
    EXPECT_NE(got.text(top + 1, 3, width - 2).find(e.title), std::string::npos) << got.text(top + 1);
    EXPECT_EQ(got.at(bottom, width - 1).ch, U'┘');
    EXPECT_GE(bottom - top, 3);
    for (int r = top; r <= bottom; r++) {
        EXPECT_EQ(got.at(r, 2).ch, r == top ? U'┌' : r == bottom ? U'└' : U'│') << "row " << r;
        EXPECT_EQ(got.at(r, width - 1).ch, r == top ? U'┐' : r == bottom ? U'┘' : U'│') << "row " << r;
        // right of the box, the terminal's own blanks
        screen want = got;
        for (int c = width + 1; c <= want.cols; c++) want.at(r, c) = cell{};
        why += diff(want, got, {r, width + 1, r, got.cols});
    }
    EXPECT_TRUE(why.empty()) << why;
    // nothing below it
    for (int r = bottom + 1; r <= got.rows; r++) EXPECT_EQ(diff(screen(), got, {r, 1, r, 80}), "") << "row " << r;
    // the banner ends with "\n\n\r": the cursor, where the prompt will
    // come, at the start of the second row below the box
    EXPECT_EQ(s.format("#{cursor_x} #{cursor_y}"), "0 " + std::to_string(bottom + 1));
    EXPECT_EQ(s.format("#{window_bell_flag}"), e.bell ? "1" : "0");

    // the message just above the box
    if (e.message) {
        int row = 0;
        for (int r = 1; r < top; r++)
            if (got.has(r, e.message)) row = r;
        EXPECT_TRUE(row > 0 && row >= top - 3) << s.rawcapture();
    } else {
        for (int r = 1; r < top; r++) EXPECT_EQ(got.text(r), std::string(80, ' ')) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(programs, ends, ::testing::ValuesIn(ENDS),
                         [](const auto &p) { return std::string(p.param.label); });

} // namespace
