// lumora in a real terminal: the first pair's picture and window in every
// colour mode, the ends with their banners and exit codes, and the
// terminal sizes around 80x25.
#include <gtest/gtest.h>

#include <string>

#include "expect.h"
#include "harness.h"

using namespace e2e;

namespace {

#define NEEDTMUX() \
    if (!havetmux()) GTEST_SKIP() << "tmux is not installed"

std::string sample(const std::string &name) { return std::string(SAMPLES) + "/" + name; }

class lumorapicture : public ::testing::TestWithParam<colours> {};

TEST_P(lumorapicture, firstPairSettlesOnPictureAndWindow) {
    NEEDTMUX();
    colours mode = GetParam();
    page want = firstpage(sample("1WELCOME.DEB"), program::lumora);
    session s(run(LUMORA, {"*.DEB"}).in(mode));
    std::string why;
    if (mode != colours::mono) {
        EXPECT_TRUE(s.waitscreen(pcscreen(want.vram.data(), want.blink, mode), why)) << why;
    } else {
        // without colours only the text is certain: the window and its page line
        region window{want.wintop, want.winleft, want.wintop + want.winrows, want.winleft + want.wincols - 1};
        ASSERT_TRUE(s.waitscreen(pcscreen(want.vram.data(), want.blink, mode), why, window, aspect::chars)) << why;
        screen got = s.capture();
        for (int r = 1; r <= 25; r++)
            for (int c = 1; c <= 80; c++) {
                const cell &k = got.at(r, c);
                ASSERT_TRUE(k.fg == colour{} && k.bg == colour{}) << "row " << r << " col " << c << ": " << k.str();
            }
    }
    EXPECT_TRUE(s.running());
    session::modes m = s.terminal();
    EXPECT_TRUE(m.alternate);
    EXPECT_FALSE(m.cursor);
    EXPECT_TRUE(m.mouse);
}

INSTANTIATE_TEST_SUITE_P(modes, lumorapicture,
                         ::testing::Values(colours::rgb, colours::cube256, colours::ansi16, colours::mono),
                         [](const auto &p) { return std::string(name(p.param)); });

} // namespace
