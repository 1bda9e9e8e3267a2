// lumora in a real terminal: the first pair's picture and window in every
// colour mode, the ends with their banners and exit codes, and the
// terminal sizes around 80x25.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "expect.h"
#include "harness.h"

using namespace e2e;

namespace {

std::string sample(const std::string &name) { return std::string(SAMPLES) + "/" + name; }

using lumorapicture = tmuxparamtest<colours>;

TEST_P(lumorapicture, firstPairSettlesOnPictureAndWindow) {
    colours mode = GetParam();
    page want = firstpage(sample("1WELCOME.DEB"), program::lumora);
    session s(run(LUMORA, {"*.DEB"}).in(mode));
    std::string why;
    // NO_COLOR is the monochrome adapter: its renditions, cell by cell
    EXPECT_TRUE(s.waitscreen(pcscreen(want.vram.data(), want.blink, mode), why)) << why;
    EXPECT_TRUE(s.running());
    session::modes m = s.terminal();
    EXPECT_TRUE(m.alternate);
    EXPECT_FALSE(m.cursor);
    EXPECT_TRUE(m.mouse);
}

INSTANTIATE_TEST_SUITE_P(modes, lumorapicture,
                         ::testing::Values(colours::rgb, colours::cube256, colours::ansi16, colours::mono),
                         [](const auto &p) { return std::string(name(p.param)); });

using lumorasize = tmuxtest;

// A pane below 80x25 shows one centred notice instead of the picture; grown
// to 80x25 it gets the whole picture.
TEST_F(lumorasize, tooSmallShowsNoticeUntilResized) {
    session s(run(LUMORA, {"*.DEB"}).size(60, 20));
    const std::string notice = "Please make the terminal at least 80x25 (it is 60x20)";
    ASSERT_TRUE(s.waittext(notice)) << s.rawcapture();
    screen got = s.capture();
    int row = 0;
    for (int r = 1; r <= got.rows; r++) {
        if (got.has(r, notice)) {
            row = r;
        } else {
            EXPECT_EQ(got.text(r), std::string(60, ' ')) << "row " << r;
        }
    }
    EXPECT_TRUE(row == 10 || row == 11) << "notice on row " << row;
    std::string line = got.text(row);
    size_t left = line.find(notice), right = line.size() - left - notice.size();
    EXPECT_LE(left > right ? left - right : right - left, 1u) << "|" << line << "|";

    s.resize(80, 25);
    page want = firstpage(sample("1WELCOME.DEB"), program::lumora);
    std::string why;
    EXPECT_TRUE(s.waitscreen(pcscreen(want.vram.data(), want.blink, colours::cube256), why)) << why;
}

// In a larger pane the screen stands at the top left and the rest stays the
// terminal's own; after a resize everything is drawn again, even cells the
// program believes are already there.
TEST_F(lumorasize, largerPaneRepaintsWholeScreenOnResize) {
    page want = firstpage(sample("1WELCOME.DEB"), program::lumora);
    session s(run(LUMORA, {"*.DEB"}).size(100, 30));
    std::string why;
    ASSERT_TRUE(s.waitscreen(pcscreen(want.vram.data(), want.blink, colours::cube256, 100, 30), why,
                             {1, 1, 30, 100}))
        << why;

    // spoil the pane behind the program's back
    std::string tty = s.format("#{pane_tty}");
    {
        FILE *t = fopen(tty.c_str(), "w");
        ASSERT_NE(t, nullptr) << tty;
        fputs("\x1b[0m\x1b[2J\x1b[1;1HSPOILT", t);
        fclose(t);
    }
    ASSERT_TRUE(s.waittext("SPOILT"));

    s.resize(90, 28);
    EXPECT_TRUE(s.waitscreen(pcscreen(want.vram.data(), want.blink, colours::cube256, 90, 28), why,
                             {1, 1, 28, 90}))
        << why;
}

} // namespace

namespace {

using lumorablink = tmuxtest;

// The message line blinks (bit 7 with blink on): by default the program
// draws the blink itself, so its text comes and goes about every 0.23 s on
// a terminal that draws the blink attribute as nothing, and the attribute
// is never sent; LUMORA_BLINK=off keeps it shown steadily.
TEST_F(lumorablink, theMessageLineBlinksInSoftware) {
    for (const char *style : {"", "off"}) {
        page want = firstpage(sample("1WELCOME.DEB"), program::lumora);
        ASSERT_TRUE(want.blink) << "the demo's first pair blinks";
        session s(run(LUMORA, {"1WELCOME.DEB"}).in(colours::cube256).with("LUMORA_BLINK", style));
        std::string why;
        ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", program::lumora, colours::cube256, why)) << why;
        s.keys({"x"});
        ASSERT_TRUE(s.waittext("Key pressed has no function")) << style;
        int shown = 0, hidden = 0;
        bool attribute = false;
        for (int i = 0; i < 30; i++) {
            screen got = s.capture();
            std::string text = got.text(25, 17, 63);
            if (text.find("Key pressed has no function") != std::string::npos) shown++;
            else if (text.find_first_not_of(' ') == std::string::npos) hidden++;
            for (int c = 16; c <= 64; c++) attribute = attribute || got.at(25, c).blink;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_FALSE(attribute) << style;
        EXPECT_GT(shown, 3) << style;
        if (*style) {
            EXPECT_EQ(hidden, 0) << style;
        } else {
            EXPECT_GT(hidden, 3) << "the off phase shows the background alone";
        }
        EXPECT_TRUE(s.running());
    }
}

} // namespace
