// PDF and HTML exports in a real renderer: pdftoppm draws the PDF pages,
// headless Chromium shows the web page and prints it, and the cells'
// colours are read back from the pixels. Each case skips with a message
// where its program is missing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "exportfiles.h"
#include "programs.h"
#include "shared/render.h"
#include "shared/screens.h"
#include "support.h"

using namespace exporttest;
using testing_support::scratch;

namespace {

#define NEED(program)                                                                  \
    if (!installed(program)) GTEST_SKIP() << program " is missing (scripts/deps test installs it)"

// The cells whose centre pixel is not their colour: a full block's
// foreground, a blank's background. Cells are cw x ch pixels of pic,
// from (x0, y0). Blinking cells show their background only when blank.
std::vector<std::string> centres(const picture &pic, const drift::screen &s, double cw, double ch, int x0 = 0,
                                 int y0 = 0, int *checked = nullptr) {
    std::vector<std::string> wrong;
    int n = 0;
    for (int row = 0; row < 25; row++)
        for (int col = 0; col < 80; col++) {
            unsigned char c = s.cells[static_cast<size_t>((row * 80 + col) * 2)];
            drift::cellcolours cc = drift::colours(s.cells[static_cast<size_t>((row * 80 + col) * 2 + 1)], s.ice);
            int want;
            if (c == 0xDB && !cc.blinking)
                want = cc.fg;
            else if (c == ' ' || c == 0 || c == 0xFF)
                want = cc.bg;
            else
                continue;
            int x = x0 + static_cast<int>((col + 0.5) * cw), y = y0 + static_cast<int>((row + 0.5) * ch);
            if (x >= pic.width || y >= pic.height) continue;
            n++;
            if (pic.at(x, y) != vga(want)) {
                char text[96];
                snprintf(text, sizeof text, "cell %d,%d: %06x, not %06x", col + 1, row + 1, pic.at(x, y), vga(want));
                wrong.push_back(text);
            }
        }
    if (checked) *checked = n;
    return wrong;
}

std::string info(const std::string &pdf, const std::string &dir) {
    std::string out = dir + "/pdfinfo.txt";
    EXPECT_EQ(runprogram({"/usr/bin/pdfinfo", pdf}, out), 0);
    return slurp(out);
}

// Page n of a PDF at dpi as a picture.
picture pdfpage(const std::string &pdf, int n, int dpi, const std::string &dir) {
    std::string base = dir + "/page";
    EXPECT_EQ(runprogram({"/usr/bin/pdftoppm", "-r", std::to_string(dpi), "-f", std::to_string(n), "-l",
                          std::to_string(n), "-singlefile", "-png", pdf, base}),
              0);
    picture p = readpng(base + ".png");
    std::remove((base + ".png").c_str());
    return p;
}

TEST(pdfexport, onePagePerScreenInExactColoursSharpAtAnyZoom) {
    NEED("/usr/bin/pdftoppm");
    NEED("/usr/bin/pdfinfo");
    scratch dir;
    std::vector<drift::screen> screens = demo(drift::which::all);
    std::string pdf = dir.file("show.pdf");
    result r = run({SAMPLES_DIR "/*", "--all-pages", "-o", pdf, "--title", "Demo", "--author", "Ann"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string meta = info(pdf, dir.path());
    EXPECT_NE(meta.find("Pages:           " + std::to_string(screens.size()) + "\n"), std::string::npos) << meta;
    EXPECT_NE(meta.find("Page size:       720 x 400 pts"), std::string::npos) << meta;
    EXPECT_NE(meta.find("Title:           Demo"), std::string::npos) << meta;
    EXPECT_NE(meta.find("Author:          Ann"), std::string::npos) << meta;

    for (size_t i = 0; i < screens.size(); i++) {
        picture page = pdfpage(pdf, static_cast<int>(i + 1), 72, dir.path());
        ASSERT_EQ(page.width, 720);
        ASSERT_EQ(page.height, 400);
        EXPECT_EQ(centres(page, screens[i], 9, 16), std::vector<std::string>()) << "page " << i + 1;
    }
    // zoomed in five times, the middle of every VGA pixel is the PNG
    // export's pixel: the glyphs are the font's, drawn as shapes
    drift::font f;
    std::string error;
    ASSERT_TRUE(drift::loadfont(drift::fontface::vga9, f, error)) << error;
    picture zoomed = pdfpage(pdf, 2, 360, dir.path());
    ASSERT_EQ(zoomed.width, 3600);
    drift::bitmap want = drift::draw(screens[1], f, true);
    int differ = 0;
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 720; x++) differ += zoomed.at(5 * x + 2, 5 * y + 2) != vga(want.at(x, y));
    EXPECT_EQ(differ, 0);
    // and nothing is a picture that would blur when zoomed
    NEED("/usr/bin/pdfimages");
    std::string list = dir.file("images.txt");
    ASSERT_EQ(runprogram({"/usr/bin/pdfimages", "-list", pdf}, list), 0);
    std::string images = slurp(list);
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;
}

TEST(pdfexport, pageShapeFollowsAspectAndScaleAndTheTextIsSearchable) {
    NEED("/usr/bin/pdfinfo");
    NEED("/usr/bin/pdftotext");
    scratch dir;
    const struct {
        std::vector<std::string> options;
        std::string size;
    } cases[] = {
        {{"--aspect", "vga"}, "720 x 540 pts"},
        {{"--scale", "2"}, "1440 x 800 pts"},
        {{"--font", "vga8"}, "640 x 400 pts"},
        {{"--font", "vga8", "--aspect", "vga"}, "640 x 480 pts"},
    };
    int n = 0;
    for (const auto &c : cases) {
        std::string pdf = dir.file("s" + std::to_string(n++) + ".pdf");
        std::vector<std::string> args = {SAMPLES_DIR "/1WELCOME", "-o", pdf};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run(args).code, 0);
        std::string meta = info(pdf, dir.path());
        EXPECT_NE(meta.find("Page size:       " + c.size), std::string::npos) << meta;
        EXPECT_NE(meta.find("Pages:           1\n"), std::string::npos) << meta;
    }
    std::string text = dir.file("text.txt");
    ASSERT_EQ(runprogram({"/usr/bin/pdftotext", dir.file("s0.pdf"), text}), 0);
    std::string words = slurp(text);
    EXPECT_NE(words.find("Welcome to DriftPager!"), std::string::npos) << words;
    EXPECT_NE(words.find("presentations for the text screen"), std::string::npos) << words;
}

// A blinking full block: its foreground in the on phase, its background in
// the off phase, and with iCE a bright background that never blinks.
TEST(pdfexport, blinkPhasesAndIce) {
    NEED("/usr/bin/pdftoppm");
    scratch dir;
    dir.writeimage("B.DEB", testing_support::solidimage(0xDB, 0x9E));
    dir.write("B.DET", "0,0,1,1,7,0,0\r\n");
    dir.writeimage("I.DEB", testing_support::solidimage(' ', 0x9E));
    dir.write("I.DET", "0,0,1,1,7,1,0\r\n");
    const struct {
        std::string pair, blink;
        int colour;
    } cases[] = {{"B", "on", 14}, {"B", "off", 1}, {"I", "off", 9}};
    for (const auto &c : cases) {
        std::string pdf = dir.file(c.pair + c.blink + ".pdf");
        ASSERT_EQ(run({dir.file(c.pair), "-o", pdf, "--blink", c.blink}).code, 0);
        picture page = pdfpage(pdf, 1, 72, dir.path());
        ASSERT_EQ(page.width, 720);
        EXPECT_EQ(page.at(4, 8), vga(c.colour)) << c.pair << " " << c.blink;
        EXPECT_EQ(page.at(715, 390), vga(c.colour)) << c.pair << " " << c.blink;
    }
}

class htmlexport : public ::testing::Test {
protected:
    scratch dir;
    std::vector<drift::screen> screens;
    void SetUp() override {
        if (!installed("/usr/bin/chromium"))
            GTEST_SKIP() << "/usr/bin/chromium is missing (scripts/deps test installs it)";
        screens = demo(drift::which::all);
    }
    std::string page(const std::vector<std::string> &options = {}) {
        std::string out = dir.file("show" + std::to_string(pages++) + ".html");
        std::vector<std::string> args = {SAMPLES_DIR "/*", "--all-pages", "-o", out};
        args.insert(args.end(), options.begin(), options.end());
        result r = run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return out;
    }
    std::vector<std::string> browser() { return chromium(dir.file("profile" + std::to_string(profiles++))); }
    // The page as a window of width x height shows it.
    picture shot(const std::string &html, int width, int height) {
        std::string png = dir.file("shot" + std::to_string(shots++) + ".png");
        std::vector<std::string> args = browser();
        args.insert(args.end(), {"--hide-scrollbars", "--virtual-time-budget=3000",
                                 "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                 "--screenshot=" + png, "file://" + html});
        EXPECT_EQ(runprogram(args), 0);
        picture pic = readpng(png);
        EXPECT_EQ(pic.width, width);
        EXPECT_EQ(pic.height, height);
        return pic;
    }
    int pages = 0, profiles = 0, shots = 0;
};

// A window a little larger than the screen: the first screen at 1x in its
// middle, black around it.
TEST_F(htmlexport, theFirstScreenCentredInExactColours) {
    for (const char *font : {"vga9", "vga8"}) {
        int cw = std::string(font) == "vga9" ? 9 : 8;
        picture pic = shot(page({"--font", font}), 80 * cw + 40, 440);
        ASSERT_EQ(pic.width, 80 * cw + 40) << font;
        int checked = 0;
        EXPECT_EQ(centres(pic, screens[0], cw, 16, 20, 20, &checked), std::vector<std::string>()) << font;
        EXPECT_GT(checked, 300) << font;
        // the page's own background around the screen
        for (auto [x, y] : {std::pair{10, 100}, {80 * cw + 30, 100}, {300, 10}})
            EXPECT_EQ(pic.at(x, y), 0u) << font << " at " << x << "," << y;
    }
}

// Scaled and stretched by the page itself: 1440x1080 for --scale 2
// --aspect vga, cells 18 x 43.2 pixels, in the middle of the window.
TEST_F(htmlexport, scaleAndAspectStretchTheScreen) {
    picture pic = shot(page({"--scale", "2", "--aspect", "vga"}), 1500, 1140);
    ASSERT_EQ(pic.width, 1500);
    int checked = 0;
    EXPECT_EQ(centres(pic, screens[0], 18, 43.2, 30, 30, &checked), std::vector<std::string>());
    EXPECT_GT(checked, 300);
    EXPECT_EQ(pic.at(1485, 500), 0u);
    EXPECT_EQ(pic.at(700, 15), 0u);
}

// In a 1440x900 window the 720x400 screen is shown twice as large, cells
// 18x32, centred with 50 pixels above and below; the hint is below it,
// and nothing else is drawn above it.
TEST_F(htmlexport, aLargeWindowScalesTheScreenByAWholeNumber) {
    picture pic = shot(page(), 1440, 900);
    ASSERT_EQ(pic.height, 900);
    int checked = 0;
    EXPECT_EQ(centres(pic, screens[0], 18, 32, 0, 50, &checked), std::vector<std::string>());
    EXPECT_GT(checked, 300);
    int above = 0, below = 0;
    for (int y = 0; y < 50; y++)
        for (int x = 0; x < 1440; x++) {
            above += pic.at(x, y) != 0u;
            below += pic.at(x, 850 + y) != 0u;
        }
    EXPECT_EQ(above, 0);
    EXPECT_GT(below, 50) << "no hint below the screen";
}

TEST_F(htmlexport, printsOneScreenAPage) {
    NEED("/usr/bin/pdftoppm");
    NEED("/usr/bin/pdfinfo");
    std::string html = page(), pdf = dir.file("printed.pdf");
    std::vector<std::string> args = browser();
    args.insert(args.end(),
                {"--no-pdf-header-footer", "--virtual-time-budget=3000", "--print-to-pdf=" + pdf, "file://" + html});
    ASSERT_EQ(runprogram(args), 0);
    std::string meta = info(pdf, dir.path());
    EXPECT_NE(meta.find("Pages:           " + std::to_string(screens.size()) + "\n"), std::string::npos) << meta;
    // 720 x 400 CSS pixels are 540 x 300 points
    EXPECT_NE(meta.find("Page size:       540 x 300 pts"), std::string::npos) << meta;
    for (size_t i = 0; i < screens.size(); i++) {
        picture p = pdfpage(pdf, static_cast<int>(i + 1), 96, dir.path());
        ASSERT_EQ(p.width, 720) << i;
        int checked = 0;
        EXPECT_EQ(centres(p, screens[i], 9, 16, 0, 0, &checked), std::vector<std::string>()) << "page " << i + 1;
        EXPECT_GT(checked, 200) << i;
    }
}

TEST_F(htmlexport, isOneFileThatFetchesNothing) {
    std::string text = slurp(page());
    EXPECT_EQ(text.find("http://"), std::string::npos);
    // the licence's address is the only one, in the notices
    size_t at = 0;
    int links = 0;
    while ((at = text.find("https://", at)) != std::string::npos) {
        EXPECT_EQ(text.compare(at, 40, "https://creativecommons.org/licenses/by-"), 0) << text.substr(at, 60);
        links++;
        at++;
    }
    EXPECT_EQ(links, 2);
    EXPECT_NE(text.find("@font-face { font-family: \"DriftVGA\"; src: url(data:font/ttf;base64,"), std::string::npos);
    EXPECT_NE(text.find("VileR"), std::string::npos);
    EXPECT_EQ(text.find("src=\""), std::string::npos);
    EXPECT_EQ(text.find("<link"), std::string::npos);
}

} // namespace
