// drift export as a user meets it: the files it writes decoded and their
// pixels, codes and fields checked; every bad request refused with a
// message and no file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "exportfiles.h"
#include "support.h"

using namespace exporttest;
using testing_support::scratch;

namespace {

// Row 1 of the picture holds the cells the checks look at; the window is
// one row at the bottom.
//   col 1 full block 1Eh   col 2 space 4Fh   col 3 C4h 0Ah   col 4 'A' 0Ch
//   col 5 'B' 9Eh (blinks)  col 6 full block 9Eh (blinks)  col 7 space C1h
class exporting : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each test starts from a directory
    // of its own holding just the two pairs SetUp writes.
    scratch dir;
    void SetUp() override {
        std::vector<unsigned char> image = testing_support::solidimage(' ', 0x07);
        // Each pair is a character and its attribute. The low four bits are the foreground, bits 4
        // to 6 the background, and bit 7 is either blink or a bright background. So 9Eh is 14 on 1
        // blinking in T, and 14 on 9 in ICE.
        const unsigned char cells[][2] = {{0xDB, 0x1E}, {' ', 0x4F}, {0xC4, 0x0A}, {'A', 0x0C},
                                          {'B', 0x9E},  {0xDB, 0x9E}, {' ', 0xC1}};
        // The image is character, attribute, character, attribute, so cell i sits at bytes 2i and
        // 2i + 1. Starting at 0 puts these cells at the left of the top row.
        for (size_t i = 0; i < std::size(cells); i++) {
            image[2 * i] = cells[i][0];
            image[2 * i + 1] = cells[i][1];
        }
        dir.writeimage("T.DEB", image);
        dir.write("T.DET", "1,40,23,1,31,0,0\r\nhello window\r\n");
        // ICE has the same picture as T. Their .DET files differ just in the sixth field, 0 or 1,
        // so any difference between their exports comes from that setting.
        dir.writeimage("ICE.DEB", image);
        dir.write("ICE.DET", "1,40,23,1,31,1,0\r\nhello window\r\n");
    }
    std::string p(const std::string &name) const { return dir.file(name); }
    // The arguments come by value because the output option is added to them. A failed run is an
    // EXPECT, not an ASSERT, since a function returning a value cannot use ASSERT; callers
    // therefore check the picture's size before they read pixels from it.
    picture png(std::vector<std::string> args, const std::string &out = "out.png") {
        args.push_back("-o");
        args.push_back(p(out));
        result r = run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return readpng(p(out));
    }
};

// Every pixel of cell (col, row), 0-based, in a picture of cw x ch cells.
std::vector<uint32_t> cellpixels(const picture &pic, int col, int row, int cw, int ch = 16) {
    // Pixels are gathered row by row. A 9 by 16 cell gives 144 of them, which is the length of the
    // solid vectors the tests compare with. The cell must lie inside the picture.
    std::vector<uint32_t> v;
    for (int y = row * ch; y < (row + 1) * ch; y++)
        for (int x = col * cw; x < (col + 1) * cw; x++) v.push_back(pic.at(x, y));
    return v;
}

TEST_F(exporting, pngIsAPalettedPictureWithEveryPixelAsTheCardDrawsIt) {
    picture pic = png({p("T")});
    ASSERT_EQ(pic.width, 720);
    ASSERT_EQ(pic.height, 400);
    // PNG colour type 3 is a palette picture, and 4 bits a pixel are just enough to index 16
    // entries.
    EXPECT_EQ(pic.colortype, 3);
    EXPECT_EQ(pic.depth, 4);
    ASSERT_EQ(pic.palette.size(), 16u);
    for (int i = 0; i < 16; i++) EXPECT_EQ(pic.palette[static_cast<size_t>(i)], vga(i)) << i;

    // A full block leaves no background showing, so 1Eh must give 144 pixels of its foreground,
    // 14, the ninth column included. The space beside it is the opposite case: 4Fh shows nothing
    // but its background, 4.
    EXPECT_EQ(cellpixels(pic, 0, 0, 9), std::vector<uint32_t>(144, vga(14)));
    EXPECT_EQ(cellpixels(pic, 1, 0, 9), std::vector<uint32_t>(144, vga(4)));
    // C4h: the ninth column carries the bar, 'A' leaves it blank
    int bar = 0;
    for (int y = 0; y < 16; y++) {
        // Cell 2 starts at pixel 18, so its eighth and ninth columns are pixels 25 and 26. The
        // ninth column of the 'A' in cell 3 is pixel 35.
        uint32_t eighth = pic.at(2 * 9 + 7, y), ninth = pic.at(2 * 9 + 8, y);
        EXPECT_EQ(ninth, eighth) << y;
        bar += ninth == vga(10);
        EXPECT_EQ(pic.at(3 * 9 + 8, y), vga(0)) << y;
    }
    // The bar is one scan line thick, so exactly one of the 16 ninth-column pixels has the
    // foreground of 0Ah, 10. This also rules out a pass where both columns are simply blank.
    EXPECT_EQ(bar, 1);
    // 'A' has its foreground somewhere, the blinking 'B' too in the on phase
    auto inked = [&](int col, uint32_t colour) {
        // Counts the pixels of one colour in a top-row cell. The thresholds are loose, so they
        // show that a glyph was drawn without fixing its exact shape.
        auto v = cellpixels(pic, col, 0, 9);
        return std::count(v.begin(), v.end(), colour);
    };
    EXPECT_GT(inked(3, vga(12)), 10);
    EXPECT_GT(inked(4, vga(14)), 10);
    // without iCE, bit 7 is blink: the background stays dark (1, not 9)
    EXPECT_EQ(cellpixels(pic, 6, 0, 9), std::vector<uint32_t>(144, vga(4)));
    // the window's text is there
    EXPECT_GT(std::count(pic.rgb.begin() + 22 * 16 * 720, pic.rgb.begin() + 23 * 16 * 720, vga(15)), 100);
}

TEST_F(exporting, pngBlinkOffAndIce) {
    picture off = png({p("T"), "--blink", "off"});
    ASSERT_EQ(off.width, 720);
    // In the off phase a blinking cell is all background. 9Eh without iCE has background 1, so the
    // 'B' and even the full block turn into 144 pixels of colour 1.
    EXPECT_EQ(cellpixels(off, 4, 0, 9), std::vector<uint32_t>(144, vga(1)));
    EXPECT_EQ(cellpixels(off, 5, 0, 9), std::vector<uint32_t>(144, vga(1)));
    // cells that do not blink keep their glyphs
    EXPECT_EQ(cellpixels(off, 0, 0, 9), std::vector<uint32_t>(144, vga(14)));

    // iCE: bit 7 is a bright background and nothing blinks
    picture ice = png({p("ICE"), "--blink", "off"}, "ice.png");
    ASSERT_EQ(ice.width, 720);
    // With iCE the whole upper half of the attribute is the background: C1h gives 12 here, where T
    // gives 4.
    EXPECT_EQ(cellpixels(ice, 6, 0, 9), std::vector<uint32_t>(144, vga(12)));
    // The same 9Eh full block that vanished from T stays solid 14 here, because with iCE there is
    // no blinking for --blink off to act on.
    EXPECT_EQ(cellpixels(ice, 5, 0, 9), std::vector<uint32_t>(144, vga(14)));
    auto b = cellpixels(ice, 4, 0, 9);
    // The 'B' shows both its colours: 9 is background 1 made bright by bit 7, and 14 is the glyph.
    EXPECT_GT(std::count(b.begin(), b.end(), vga(9)), 50);
    EXPECT_GT(std::count(b.begin(), b.end(), vga(14)), 10);
}

TEST_F(exporting, pngSizesForFontScaleAndAspect) {
    const struct {
        std::vector<std::string> args;
        // The sizes follow from 80 by 25 cells, 9 by 16 giving 720 by 400. The vga aspect makes
        // the height three quarters of the width, so 720 gives 540 and 2160 gives 1620. A ch of 0
        // marks the cases where rows have no whole height and it is worked out below.
        int width, height, cw, ch;
    } cases[] = {
        {{}, 720, 400, 9, 16},
        {{"--font", "vga8"}, 640, 400, 8, 16},
        {{"--scale", "2"}, 1440, 800, 18, 32},
        {{"--aspect", "vga"}, 720, 540, 9, 0},
        {{"--aspect", "square"}, 720, 400, 9, 16},
        {{"--font", "vga8", "--aspect", "vga"}, 640, 480, 8, 0},
        {{"--scale", "3", "--aspect", "vga"}, 2160, 1620, 27, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        std::vector<std::string> args = {p("T")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Each case needs a name of its own, since an export refuses to replace an existing file
        // without --force.
        picture pic = png(args, "size" + std::to_string(n++) + ".png");
        EXPECT_EQ(pic.width, c.width) << testing::PrintToString(c.args);
        EXPECT_EQ(pic.height, c.height) << testing::PrintToString(c.args);
        // With the wrong size the cell positions below would be meaningless and could fall outside
        // the picture, so the loop goes on to the next case.
        if (pic.width != c.width || pic.height != c.height) continue;
        // the full block fills its scaled cell, the space beside it is its background
        int cellh = c.ch ? c.ch : c.height / 25;
        // For a stretched picture the division rounds down: 540 / 25 is 21.6 and becomes 21. That
        // keeps the pixels read inside the top row. The shortcut works for row 0 alone, since
        // further down the rounding would add up.
        EXPECT_EQ(cellpixels(pic, 0, 0, c.cw, cellh), std::vector<uint32_t>(static_cast<size_t>(c.cw * cellh), vga(14)));
        EXPECT_EQ(cellpixels(pic, 1, 0, c.cw, cellh), std::vector<uint32_t>(static_cast<size_t>(c.cw * cellh), vga(4)));
    }
}

TEST_F(exporting, aspectStretchesRowsToTheNearestSourceRow) {
    picture square = png({p("T")}, "square.png");
    picture tall = png({p("T"), "--aspect", "vga"}, "tall.png");
    ASSERT_EQ(tall.height, 540);
    for (int y = 0; y < 540; y++) {
        // This takes the middle of output row y, scales it by 400 / 540 and rounds down, all in
        // whole numbers. Rows 0, 1, 2 come from 0, 1, 1, so source row 1 is drawn twice, and the
        // last row, 539, comes from 399.
        int sy = (2 * y + 1) * 400 / (2 * 540);
        // Steps of 7 save time yet still touch all nine columns of a cell, as 7 and 9 share no
        // factor.
        for (int x = 0; x < 720; x += 7) ASSERT_EQ(tall.at(x, y), square.at(x, sy)) << x << "," << y;
    }
}

TEST_F(exporting, pngCarriesTitleAuthorAndGroup) {
    picture pic = png({p("T"), "--title", "Sh\xC3\xB6w", "--author", "Ann", "--group", "Crew"});
    EXPECT_EQ(pic.text["Title"], "Sh\xC3\xB6w");
    EXPECT_EQ(pic.text["Author"], "Ann");
    EXPECT_EQ(pic.text["Group"], "Crew");
    picture bare = png({p("T")}, "bare.png");
    // count is used because looking the key up with [] would add it to the text.
    EXPECT_EQ(bare.text.count("Title"), 0u);
}

TEST_F(exporting, severalScreensAreNumberedFiles) {
    result r = run({p("T"), p("ICE"), "-o", p("show.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    // The number goes between the name and its extension, and the files written are listed on
    // standard output, one to a line in order.
    EXPECT_EQ(r.out, p("show01.png") + "\n" + p("show02.png") + "\n");
    EXPECT_EQ(readpng(p("show02.png")).width, 720);
    EXPECT_FALSE(exists(p("show.png")));
    // a taken name stops the run before any file is written
    std::remove(p("show01.png").c_str());
    // Now show01.png is free and show02.png is taken. The run must find the second name taken
    // before it writes the first, or a refused export would leave half its files behind.
    r = run({p("T"), p("ICE"), "-o", p("show.png")});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("show02.png: already exists (use --force"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(p("show01.png")));
    r = run({p("T"), p("ICE"), "-o", p("show.png"), "--force"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(exists(p("show01.png")));
}

// The pictures are encoded side by side: each numbered file must still
// hold its own pair's screen, more pairs than there are threads.
TEST_F(exporting, eachNumberedPictureIsItsOwnPairsScreen) {
    picture t = png({p("T")}, "t.png"), ice = png({p("ICE")}, "ice.png");
    // If the two reference pictures were equal, the comparison at the end could not notice
    // pictures that had been swapped.
    ASSERT_NE(t.rgb, ice.rgb);
    const int pairs = 20;
    for (int i = 0; i < pairs; i++) {
        // The zero in S01 to S09 keeps the order of the names the same as the order of the
        // numbers, so pair i can be looked up as many picture i + 1.
        std::string name = "S" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
        dir.write(name + ".DEB", slurp(p("T.DEB")));
        // Pairs 0, 3, 6 and so on up to 18 take the iCE document and the rest the plain one. A
        // picture that ended up under its neighbour's number would therefore show in at least some
        // of the files.
        dir.write(name + ".DET", slurp(p(i % 3 ? "T.DET" : "ICE.DET")));
    }
    result r = run({p("S*"), "-o", p("many.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    for (int i = 0; i < pairs; i++) {
        std::string name = "many" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + ".png";
        EXPECT_EQ(readpng(p(name)).rgb, i % 3 ? t.rgb : ice.rgb) << name;
    }
}

TEST_F(exporting, txtForTerminals) {
    ASSERT_EQ(run({p("T"), "-o", p("t.txt")}).code, 0);
    std::string t = slurp(p("t.txt"));
    // the first cells: yellow on blue full block, white on red space, ...
    EXPECT_EQ(t.rfind("\x1b[0;93;44m\xE2\x96\x88\x1b[0;97;41m \x1b[0;92;40m\xE2\x94\x80", 0), 0u) << t.substr(0, 60);
    // 9Eh in terminal codes: 5 is blink, 93 the bright yellow foreground and 44 blue. Terminals
    // number colours differently from the PC, where blue is 1 and red 4 but the codes are 44 and
    // 41.
    EXPECT_NE(t.find("\x1b[0;5;93;44mB"), std::string::npos);
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 25);
    // The colours are reset before the last newline, so the shell prompt after the file is not
    // left in them.
    EXPECT_EQ(t.substr(t.size() - 5), "\x1b[0m\n");

    ASSERT_EQ(run({p("ICE"), "-o", p("i.txt"), "--truecolor"}).code, 0);
    t = slurp(p("i.txt"));
    // rfind with position 0 matches at the very start or not at all, which makes it a test of how
    // the text begins. 1Eh appears as the RGB values of colours 14 and 1.
    EXPECT_EQ(t.rfind("\x1b[0;38;2;255;255;85;48;2;0;0;170m\xE2\x96\x88", 0), 0u) << t.substr(0, 60);
    // iCE: bright backgrounds, no blink
    EXPECT_NE(t.find("48;2;255;85;85m "), std::string::npos);
    EXPECT_EQ(t.find("[0;5;"), std::string::npos);

    ASSERT_EQ(run({p("T"), "-o", p("p.txt"), "--plain"}).code, 0);
    t = slurp(p("p.txt"));
    EXPECT_EQ(t.find('\x1b'), std::string::npos);
    // The row ends right after its sixth character: the coloured space in column 7 and the blanks
    // up to column 80 are dropped. The literal is split before "AB" because A and B are hex digits
    // and would otherwise be read as part of the \x80 escape.
    EXPECT_EQ(t.rfind("\xE2\x96\x88 \xE2\x94\x80" "AB\xE2\x96\x88\n", 0), 0u) << t.substr(0, 40);
    EXPECT_NE(t.find("hello window\n"), std::string::npos);
}

TEST_F(exporting, badRequestsAreRefusedWithAMessageAndNoFile) {
    std::string out = p("x.png");
    const struct {
        std::vector<std::string> args;
        // The exit code is 2 when the request itself is wrong, 3 when it fails on what the files
        // hold or where they are, and 0 for the cases that must succeed.
        int code;
        std::string message;
    } cases[] = {
        {{p("T"), "-o", out, "--bogus"}, 2, "unknown option --bogus"},
        {{p("T"), "-o"}, 2, "-o needs a value"},
        {{p("T"), "-o", out, "--page"}, 2, "--page needs a value"},
        {{p("T")}, 2, "no output file given"},
        {{"-o", out}, 2, "no pattern given"},
        {{p("T"), "-o", out, "-o", out}, 2, "-o given twice"},
        {{p("T"), "-o", out, "--vespin=yes"}, 2, "--vespin takes no value"},
        {{p("T"), "-o", out, "--format", "gif"}, 2, "--format must be png, pdf, html, ans, bin or txt, not 'gif'"},
        {{p("T"), "-o", p("x.gif")}, 2, "cannot tell the format from the name"},
        {{p("T"), "-o", p("noext")}, 2, "cannot tell the format from the name"},
        {{p("T"), "-o", out, "--page", "0"}, 2, "--page must be a whole number from 1, not '0'"},
        {{p("T"), "-o", out, "--page", "2x"}, 2, "--page must be a whole number from 1, not '2x'"},
        {{p("T"), "-o", out, "--top", "-3"}, 2, "--top must be a whole number from 1, not '-3'"},
        {{p("T"), "-o", out, "--page", "1", "--top", "1"}, 2, "--page, --top and --all-pages exclude each other"},
        {{p("T"), "-o", out, "--all-pages", "--page", "1"}, 2, "--page, --top and --all-pages exclude each other"},
        {{p("T"), "-o", out, "--font", "ega"}, 2, "--font must be vga9 or vga8, not 'ega'"},
        {{p("T"), "-o", out, "--scale", "0"}, 2, "--scale must be a whole number from 1 to 16, not '0'"},
        {{p("T"), "-o", out, "--scale", "17"}, 2, "--scale must be a whole number from 1 to 16, not '17'"},
        {{p("T"), "-o", out, "--aspect", "wide"}, 2, "--aspect must be vga or square, not 'wide'"},
        {{p("T"), "-o", out, "--blink", "maybe"}, 2, "--blink must be on or off, not 'maybe'"},
        {{p("T"), "-o", p("x.txt"), "--truecolor", "--plain"}, 2, "--truecolor and --plain exclude each other"},
        {{p("T"), "-o", out, "--truecolor"}, 2, "--truecolor does not apply to png files"},
        {{p("T"), "-o", p("x.txt"), "--blink", "off"}, 2, "--blink does not apply to txt files"},
        {{p("T"), "-o", p("x.html"), "--blink", "off"}, 2, "--blink does not apply to html files"},
        {{p("T"), "-o", p("x.ans"), "--font", "vga8"}, 2, "--font does not apply to ans files"},
        {{p("T"), "-o", p("x.bin"), "--scale", "2"}, 2, "--scale does not apply to bin files"},
        {{p("T"), "-o", p("x.txt"), "--title", "t"}, 2, "--title does not apply to txt files"},
        {{p("T"), "-o", p("x.ans"), "--title", std::string(36, 't')}, 2,
         "--title is longer than the 35 characters SAUCE holds"},
        {{p("T"), "-o", p("x.bin"), "--author", std::string(21, 'a')}, 2,
         "--author is longer than the 20 characters SAUCE holds"},
        {{p("NONE"), "-o", out}, 3, p("NONE") + ": no pair found"},
        {{p("T"), p("NONE*"), "-o", out}, 3, p("NONE*") + ": no pair found"},
        {{p("T"), "-o", out, "--page", "2"}, 3, "--page 2 is past its last page, 1"},
        {{p("T"), "-o", out, "--top", "2"}, 3, "--top 2 is past the last top line, 1"},
        {{p("T"), "-o", "/nonexistent-dir/x.png"}, 3, "/nonexistent-dir/x.png: No such file or directory"},
        // never over a pair's own files, nor a name that passes for one
        {{p("T"), "-o", p("T.DEB"), "--format", "bin", "--force"}, 2, "ending in .DEB"},
        {{p("T"), "-o", p("x.det"), "--format", "txt"}, 2, "ending in .DET"},
        {{p("T"), p("ICE"), "-o", p("1WELCOME.DEB"), "--format", "bin"}, 2, "1WELCOME01.DEB: an export never"},
        {{p("T"), "-o", p("T.DET.txt"), "--force"}, 0, ""},
        {{p("T"), "-o", p("x.pdf"), "--format", "png"}, 0, ""},
    };
    for (const auto &c : cases) {
        result r = run(c.args);
        std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(r.code, c.code) << what << "\n" << r.err;
        // The code is tested first for a reason: some refused cases have fewer than three
        // arguments, and args[2] exists for certain just in the successful ones, where it is the
        // output name.
        if (c.code == 0 && c.args[2] == p("T.DET.txt")) {
            std::remove(p("T.DET.txt").c_str());
            continue;
        }
        if (c.code == 0) {
            // --format overrides the name
            EXPECT_EQ(readpng(p("x.pdf")).width, 720) << what;
            // All cases share one directory, so a successful one must remove its file or the
            // listing check of the next refused case would fail.
            std::remove(p("x.pdf").c_str());
            continue;
        }
        EXPECT_EQ(r.err.rfind("drift: export: ", 0), 0u) << what << "\n" << r.err;
        // The message is searched for anywhere after the prefix, because in some cases a path
        // stands in front of it.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << "\n" << r.err;
        EXPECT_EQ(r.out, "") << what;
        // nothing but the pairs is left in the directory
        EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"ICE.DEB", "ICE.DET", "T.DEB", "T.DET"})) << what;
    }
}

TEST_F(exporting, anExistingFileIsKeptWhole) {
    dir.write("keep.png", "mine");
    result r = run({p("T"), "-o", p("keep.png")});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("keep.png: already exists (use --force to replace it)"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(p("keep.png")), "mine");
    // a directory in the way is not replaced even when forced
    ASSERT_EQ(mkdir(p("dir.png").c_str(), 0755), 0);
    // --force is given so that the directory itself is the one thing left to refuse.
    r = run({p("T"), "-o", p("dir.png"), "--force"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("dir.png: is a directory"), std::string::npos) << r.err;
}

TEST_F(exporting, aMissingFontNamesThePackageAndWritesNothing) {
    scratch empty;
    // The variable belongs to the whole test process. It is unset at the end so that later tests
    // in the same process do not look for their fonts in this empty directory.
    setenv("DRIFT_FONTDIR", empty.path().c_str(), 1);
    for (const char *name : {"f.png", "f.pdf", "f.html"}) {
        result r = run({p("T"), "-o", p(name)});
        EXPECT_EQ(r.code, 3) << name;
        EXPECT_NE(r.err.find("font not found (install Debian's fonts-pc package"), std::string::npos) << r.err;
        EXPECT_FALSE(exists(p(name)));
    }
    // the formats without glyphs need no font
    EXPECT_EQ(run({p("T"), "-o", p("f.txt")}).code, 0);
    unsetenv("DRIFT_FONTDIR");
}

} // namespace

namespace {

// The picture the README shows is what drift export makes of the demo's
// first screen today (remake it with the command in the README).
TEST(golden, theReadmePictureIsTheDemosFirstScreen) {
    scratch dir;
    // The title has to match the one stored in the golden picture, because the text fields are
    // compared as well as the pixels.
    result r = run({SAMPLES_DIR "/1WELCOME", "-o", dir.file("w.png"), "--title", "Welcome to DriftPager"});
    ASSERT_EQ(r.code, 0) << r.err;
    picture made = readpng(dir.file("w.png")), golden = readpng(SOURCE_DIR "/docs/welcome.png");
    ASSERT_EQ(golden.width, 720);
    ASSERT_EQ(golden.height, 400);
    EXPECT_EQ(made.palette, golden.palette);
    EXPECT_EQ(made.text, golden.text);
    size_t differ = 0;
    // The loop stops at the shorter picture, so a truncated one could show no differences. The
    // size comparison after it closes that gap.
    for (size_t i = 0; i < golden.rgb.size() && i < made.rgb.size(); i++) differ += made.rgb[i] != golden.rgb[i];
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(made.rgb.size(), golden.rgb.size());
}

} // namespace

TEST_F(exporting, neverOverItsOwnInputsAndEveryFileOrNone) {
    // the pair's own files by another name: a link, another case
    ASSERT_EQ(symlink(p("T.DEB").c_str(), p("pic.bin").c_str()), 0);
    std::string before = slurp(p("T.DEB"));
    // The name ends in .bin, so the rule against .DEB endings does not apply. The link has to be
    // recognised as the pair's own file, even though --force is given.
    result r = run({p("T"), "-o", p("pic.bin"), "--force"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("pic.bin: is " + p("T.DEB") + ", one of the files exported"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(p("T.DEB")), before);
    ASSERT_EQ(link(p("T.DET").c_str(), p("notes.txt").c_str()), 0);
    // A hard link has no target path to follow, so comparing names cannot reveal it; only the
    // identity of the file shows that notes.txt and T.DET are the same.
    r = run({p("T"), "-o", p("notes.txt"), "--force"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("notes.txt: is " + p("T.DET")), std::string::npos) << r.err;
    EXPECT_EQ(slurp(p("T.DET")), "1,40,23,1,31,0,0\r\nhello window\r\n");
    // the third name a directory: the first two are not written either
    for (const char *n : {"T1", "T2", "T3"}) {
        dir.write(std::string(n) + ".DEB", slurp(p("T.DEB")));
        dir.write(std::string(n) + ".DET", "1,40,23,1,31,0,0\r\nhello window\r\n");
    }
    ASSERT_EQ(mkdir(p("s03.png").c_str(), 0755), 0);
    r = run({p("T?"), "-o", p("s.png"), "--force"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("s03.png: is a directory"), std::string::npos) << r.err;
    // The names s01.png and s02.png were free and come first in order, so their absence shows that
    // every name was checked before any writing began.
    EXPECT_FALSE(exists(p("s01.png")));
    EXPECT_FALSE(exists(p("s02.png")));
    // --quiet writes them without naming them
    r = run({p("T?"), "-o", p("q.txt"), "--quiet"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(exists(p("q03.txt")));
}

TEST_F(exporting, exactlySixtyPairsAreNoneLeftOutAndTitlesSaySauceLosses) {
    for (int i = 0; i < 60; i++) {
        // P100 to P159 all have the same length, so adding P160 later puts it last in name order.
        std::string n = "P" + std::to_string(100 + i);
        dir.write(n + ".DEB", slurp(p("T.DEB")));
        dir.write(n + ".DET", "1,40,23,1,31,0,0\r\nhello window\r\n");
    }
    result r = run({p("P*"), "-o", p("all.txt")});
    EXPECT_EQ(r.code, 0);
    // Sixty pairs are exactly the limit, so there must be no warning yet; the sixty-first, added
    // next, is the first to cause one.
    EXPECT_EQ(r.err, "");
    dir.write("P160.DEB", slurp(p("T.DEB")));
    dir.write("P160.DET", "1,40,23,1,31,0,0\r\n");
    // The first export left its files in place, so this run needs --force to write the same sixty
    // names again.
    r = run({p("P*"), "-o", p("all.txt"), "--force"});
    EXPECT_EQ(r.err, "drift: export: " + p("P*") + ": 61 pairs match; the viewers take the first 60, so 1 is left out\n");
    // The title is six bytes of UTF-8 but two characters, and the author three bytes but one. The
    // expected messages count characters, not bytes, and switch between singular and plural.
    r = run({p("T"), "-o", p("t.ans"), "--title", "\xe4\xb8\xad\xe6\x96\x87", "--author", "\xe4\xb8\xad"});
    // Characters lost in the SAUCE record bring a warning, not a failure, so the exit code stays
    // 0.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "drift: export: --title: 2 characters with no code page 437 shape written as ? in the SAUCE record\n"
                     "drift: export: --author: 1 character with no code page 437 shape written as ? in the SAUCE "
                     "record\n");
}
