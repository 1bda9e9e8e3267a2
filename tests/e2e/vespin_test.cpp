// vespin as a reader meets it in a real terminal: the demo shown once in
// order and the normal end, the text recoloured with Left and Right, its
// taller help box, and the Esc end with its message.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "expect.h"
#include "harness.h"

#include "engine.h"
#include "headless.h"
#include "host.h"

namespace e2e {
namespace {

constexpr colours MODE = colours::cube256;
const char TITLE[] = "VESPIN DriftPager Displayer  V.2.5";
constexpr int BANNERWIDTH = 42;

// One pair on the headless console: its picture, a page drawn in a chosen
// text attribute.
class model {
public:
    explicit model(const std::string &name) {
        con::headless::install();
        ::prog = ::VESPIN;
        findvideo();
        std::string deb = std::string(SAMPLES) + "/" + name + ".DEB";
        char det[MAXPATH];
        pairpath(det, deb.c_str(), ".DET");
        if (!loadimage(deb.c_str(), ::screen) || !loaddoc(det)) throw std::runtime_error("cannot load " + name);
        memcpy(videobuf, ::screen, IMAGEBYTES);
        blink = blinkflag == 0;
        attr = static_cast<unsigned char>(docattr);
    }
    ~model() {
        freelines(static_cast<int16_t>(linecount - 1));
        con::shutdown();
    }
    model(const model &) = delete;
    model &operator=(const model &) = delete;

    vram page(unsigned char textattr) {
        docattr = textattr;
        drawpage(0);
        return shown();
    }
    bool blink = true;
    unsigned char attr = 0; // the document's own
};

// After the run: the exit code, the terminal as it was, and on the normal
// screen the banner's box in attr and above it nothing but the message.
void expectend(session &s, int code, unsigned char attr, const char *message) {
    std::optional<int> got = s.waitexit();
    ASSERT_TRUE(got.has_value()) << s.rawcapture();
    EXPECT_EQ(*got, code);
    expectrestored(s);

    screen out = s.capture();
    std::string why;
    int top = bannerbox(out, TITLE, attr, BANNERWIDTH, MODE, why).top;
    ASSERT_GT(top, 0) << why << s.rawcapture();
    // the screen was cleared: the message (if any) stands on the first row
    for (int r = 1; r < top; r++) {
        std::string line = out.text(r);
        if (message && r == 1)
            EXPECT_EQ(line.find(message), 0u) << line;
        else
            EXPECT_EQ(line, std::string(static_cast<size_t>(out.cols), ' ')) << "row " << r;
    }
}

// ---- the sequence ----------------------------------------------------------

using vespinsequence = tmuxtest;

// F6 moves through the four pairs in name order, each with its first page
// in its own colours; F6 on the last ends the run: exit code 0 and the
// banner in yellow on blue, nothing else.
TEST_F(vespinsequence, eachPairOnceThenTheNormalEnd) {
    session s(run(VESPIN, {"*.DEB"}).in(MODE));
    for (const char *name : {"1WELCOME", "2KEYS", "3COLOURS", "4BRIGHT"}) {
        SCOPED_TRACE(name);
        page want = firstpage(std::string(SAMPLES) + "/" + name + ".DEB", program::vespin);
        ASSERT_TRUE(shows(s, want.vram, want.blink));
        s.keys({"F6"});
    }
    expectend(s, 0, 0x1E, nullptr);
}

// ---- recolouring -----------------------------------------------------------

struct colourstep {
    const char *key;
    unsigned char attr; // the window's text after it
};

struct colourcase {
    const char *label;
    std::vector<colourstep> steps;
};

void PrintTo(const colourcase &c, std::ostream *os) { *os << c.label; }

// 1WELCOME's text is bright white on blue (1Fh): only the foreground moves,
// round through all sixteen values, and Space gives the document's back.
const colourcase COLOURS[] = {
    {"rightWrapsToBlack", {{"Right", 0x10}, {"Right", 0x11}, {"Left", 0x10}, {"Left", 0x1F}}},
    {"leftThenSpace", {{"Left", 0x1E}, {"Left", 0x1D}, {"Space", 0x1F}, {"Left", 0x1E}}},
    {"blueOnBlue", {{"Right", 0x10}, {"Right", 0x11}, {"Space", 0x1F}}},
};

using vespincolour = tmuxparamtest<colourcase>;

TEST_P(vespincolour, arrowsRecolourTheWindowText) {
    model m("1WELCOME");
    ASSERT_EQ(m.attr, 0x1F);
    session s(run(VESPIN, {"*.DEB"}).in(MODE));
    ASSERT_TRUE(shows(s, m.page(m.attr), m.blink));
    for (const colourstep &st : GetParam().steps) {
        SCOPED_TRACE(st.key);
        s.keys({st.key});
        ASSERT_TRUE(shows(s, m.page(st.attr), m.blink));
    }
}

INSTANTIATE_TEST_SUITE_P(keys, vespincolour, ::testing::ValuesIn(COLOURS),
                         [](const auto &p) { return std::string(p.param.label); });

// ---- help box and the Esc end ----------------------------------------------

using vespinhelp = tmuxtest;

// F1 lays the 16-row box from row 5 with its shadow over the first pair;
// Esc closes it without ending anything (F6 still reaches the next pair);
// Esc there ends the run with its message above the banner in black on
// cyan, exit code 1.
TEST_F(vespinhelp, boxThenEscEnd) {
    vram picture, boxed;
    bool blink;
    {
        model m("1WELCOME");
        picture = m.page(m.attr);
        boxed = whilewaiting(showhelp, KESC);
        blink = m.blink;
    }
    session s(run(VESPIN, {"*.DEB"}).in(MODE));
    ASSERT_TRUE(shows(s, picture, blink));
    s.keys({"F1"});
    ASSERT_TRUE(shows(s, boxed, blink));
    screen got = s.capture();
    EXPECT_EQ(got.text(5, 12, 12), "╔");
    EXPECT_EQ(got.text(20, 12, 12), "└");
    EXPECT_EQ(got.text(4), pcscreen(picture.data(), blink, MODE).text(4)) << "row 4 is the picture's";
    for (int c = 13; c <= 73; c++)
        EXPECT_TRUE(alike(got.at(21, c), pccell(picture[20 * 160 + (c - 1) * 2], 0x08, blink, MODE)))
            << "shadow col " << c << ": " << got.at(21, c).str();

    s.keys({"Escape"});
    ASSERT_TRUE(shows(s, picture, blink));
    EXPECT_TRUE(s.running());
    s.keys({"F6"});
    page next = firstpage(std::string(SAMPLES) + "/2KEYS.DEB", program::vespin);
    ASSERT_TRUE(shows(s, next.vram, next.blink)) << "Esc in the help box ended the run";
    s.keys({"Escape"});
    expectend(s, 1, 0x30, "User requested termination.....");
}

} // namespace
} // namespace e2e
