// drift import of ordinary images, and slides that show them: every format
// made at test time from one small picture and compared with the PNG's
// picture; orientation, transparency, fits, bad files, determinism.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "art.h"
#include "commands.h"
#include "import/choose.h"
#include "import/import.h"
#include "slides/slides.h"
#include "shared/font.h"
#include "shared/render.h"
#include "shared/screens.h"
#include "support.h"

using namespace drift;
using arttest::run;
using arttest::slurp;
using testing_support::scratch;

namespace {

// The source: four flat quadrants (white, red, green, blue), 120x72.
VipsImage *quadrants() {
    // Three bytes a pixel, row after row. The two comparisons make the colour's index: x=70, y=10
    // gives 0*2+1 = 1, red; x=10, y=40 gives 1*2+0 = 2, green.
    std::vector<uint8_t> px(120 * 72 * 3);
    const uint8_t colour[4][3] = {{255, 255, 255}, {200, 30, 30}, {30, 160, 60}, {40, 60, 200}};
    for (int y = 0; y < 72; y++)
        for (int x = 0; x < 120; x++)
            for (int k = 0; k < 3; k++)
                px[static_cast<size_t>((y * 120 + x) * 3 + k)] = colour[(y >= 36) * 2 + (x >= 60)][k];
    // The copying constructor is needed because px is freed on return. The caller gets a reference
    // it has to release, which the tests do by passing the result to keep.
    return vips_image_new_from_memory_copy(px.data(), px.size(), 120, 72, 3, VIPS_FORMAT_UCHAR);
}

// Runs a vips step on an image, giving the new one (or null).
template <typename F> VipsImage *then(VipsImage *in, F f) {
    // A null input goes straight through as null, so several steps can be chained and only the
    // last result tested. A step that fails gives null whatever it left in out.
    VipsImage *out = nullptr;
    if (in && f(in, &out) != 0) out = nullptr;
    return out;
}

// Owns image references until the test ends. The call operator hands its argument back, so it can
// wrap the expression that makes an image; null passes through and is not held. Each reference may
// be given once only, since every entry is unreferenced in the destructor.
struct unrefs {
    std::vector<VipsImage *> held;
    VipsImage *operator()(VipsImage *i) {
        if (i) held.push_back(i);
        return i;
    }
    ~unrefs() {
        for (VipsImage *i : held) g_object_unref(i);
    }
};

// Member order counts: dir is built before here, which takes its path, and destruction runs the
// other way, so the images in keep are released before the directory they may have been read from
// goes.
class images : public ::testing::Test {
protected:
    scratch dir;
    arttest::inside here{dir.path()};
    unrefs keep;
    // Runs once before the first test of the suite, since libvips has to be initialised before any
    // image is made.
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("image_test"), 0); }

    // NAME.DEB's cells
    std::string cells(const std::string &name) {
        // A page is 7 header bytes and 80 x 25 cells of 2 bytes, 4007 in all. Any other size, a
        // missing file's included, gives an empty string, which the callers' size checks and
        // apart() turn into a failure.
        std::string deb = slurp(name + ".DEB");
        return deb.size() == 4007 ? deb.substr(7) : "";
    }
    // Every call writes the same pair, pic, hence --force. A test that needs the pic.DET of one
    // import must read it before the next call. A failing exit code is recorded without stopping
    // the test, so the loops over many files go on to the next.
    std::string imported(const std::string &file, std::vector<std::string> options = {}) {
        std::vector<std::string> args{file, "-o", "pic", "--force"};
        args.insert(args.end(), options.begin(), options.end());
        arttest::ran r = run(cmdimport, args);
        EXPECT_EQ(r.code, DONE) << file << ": " << r.err;
        return cells("pic");
    }
};

// Each cell's colour as it shows from a few steps back: its glyph's ink
// and background mixed in light.
std::vector<std::array<double, 3>> cellslook(const std::string &cells, bool ice = true) {
    // The font is loaded on the first call and kept for the later ones. f has to stand before
    // loaded, whose initialiser fills it.
    static font f;
    static bool loaded = [] {
        std::string e;
        return loadfont(fontface::vga9, f, e);
    }();
    EXPECT_TRUE(loaded);
    std::vector<std::array<double, 3>> out;
    // Cells are pairs of character and attribute; testing i + 1 keeps an odd last byte from being
    // read as half a cell.
    for (size_t i = 0; i + 1 < cells.size(); i += 2) {
        unsigned char ch = static_cast<unsigned char>(cells[i]);
        cellcolours c = colours(static_cast<unsigned char>(cells[i + 1]), ice);
        // Ink is counted over the whole 9 x 16 cell, 144 pixels with the ninth column. A full
        // block counts 144 and shows pure foreground, a space counts 0 and shows pure background.
        int ink = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 9; x++) ink += f.pixel(ch, x, y);
        std::array<double, 3> m{};
        for (int k = 0; k < 3; k++) {
            // Palette values are raised to 2.2 before mixing because light adds up linearly and
            // stored values do not. With 72 inked pixels, a channel of 255 over one of 0 gives
            // 72/144 = 0.5.
            auto lin = [](uint8_t v) { return std::pow(v / 255.0, 2.2); };
            m[static_cast<size_t>(k)] = (ink * lin(vgapalette[c.fg][k]) + (144 - ink) * lin(vgapalette[c.bg][k])) / 144;
        }
        out.push_back(m);
    }
    return out;
}

// The mean difference of two pictures' cells, 0 (alike) to 1.
double apart(const std::string &a, const std::string &b) {
    // Pages are compared by how their cells look, not by their bytes, so two glyph and colour
    // pairs that mix to the same light count as equal. A page of the wrong size scores 1, which
    // fails every upper bound the tests set.
    auto x = cellslook(a), y = cellslook(b);
    if (x.size() != 2000 || y.size() != 2000) return 1;
    double d = 0;
    for (size_t i = 0; i < x.size(); i++)
        for (size_t k = 0; k < 3; k++) d += std::fabs(x[i][k] - y[i][k]);
    // Three channels of 2000 cells make 6000 terms. If 200 cells differ by 0.5 in all channels,
    // the sum is 300 and the result 0.05.
    return d / (3.0 * 2000);
}

// The cells of columns that are black from top to bottom, left and right.
std::pair<int, int> blackbars(const std::string &cells) {
    auto l = cellslook(cells);
    // A column counts as black only if all three channels of all its 25 cells are at most 0.01;
    // one lit cell ends the bar.
    auto blackcol = [&](int x) {
        for (int y = 0; y < 25; y++)
            for (double v : l[static_cast<size_t>(y * 80 + x)])
                if (v > 0.01) return false;
        return true;
    };
    // The two counts run inwards from columns 0 and 79 independently, so a page that is black all
    // over gives 80 and 80.
    int left = 0, right = 0;
    while (left < 80 && blackcol(left)) left++;
    while (right < 80 && blackcol(79 - right)) right++;
    return {left, right};
}

} // namespace

// The import of a plain PNG is the reference. Each case saves the same source in another format,
// imports it and compares the cells, so a difference comes from the format's encoding or its
// reading and not from the picture.
TEST_F(images, everyFormatGivesThePicturesOfThePng) {
    VipsImage *src = keep(quadrants());
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(vips_pngsave(src, dir.file("ref.png").c_str(), nullptr), 0);
    std::string ref = imported("ref.png");
    // Without this size check an import that gave no page would make ref empty, and the exact
    // comparisons below could pass on two empty strings.
    ASSERT_EQ(ref.size(), 4000u);
    // The same quadrants as the pixel source, in hex: c81e1e is 200,30,30, 1ea03c is 30,160,60 and
    // 283cc8 is 40,60,200. A change of colour or size in quadrants() has to be made here too.
    std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"72\">"
                      "<rect x=\"0\" y=\"0\" width=\"60\" height=\"36\" fill=\"#ffffff\"/>"
                      "<rect x=\"60\" y=\"0\" width=\"60\" height=\"36\" fill=\"#c81e1e\"/>"
                      "<rect x=\"0\" y=\"36\" width=\"60\" height=\"36\" fill=\"#1ea03c\"/>"
                      "<rect x=\"60\" y=\"36\" width=\"60\" height=\"36\" fill=\"#283cc8\"/></svg>\n";
    struct variant {
        const char *what, *file;
        std::function<int(VipsImage *, const char *)> save;
        // A positive value is an upper bound on apart(). A negative one marks the grey cases,
        // which have a comparison of their own below.
        double near; // 0: the same cells
    };
    const std::vector<variant> cases = {
        {"PNG, 16 bits a channel", "deep.png",
         [&](VipsImage *i, const char *f) {
             VipsImage *w = keep(then(i, [](VipsImage *a, VipsImage **b) { return vips_cast(a, b, VIPS_FORMAT_USHORT, nullptr); }));
             // Multiplying by 257 spreads 0..255 exactly over 0..65535: 200 becomes 51400 and 255
             // becomes 65535. The result is floating point, so the next step casts it back to 16
             // bits.
             VipsImage *s = keep(then(w, [](VipsImage *a, VipsImage **b) { return vips_linear1(a, b, 257.0, 0.0, "uchar", FALSE, nullptr); }));
             VipsImage *u = keep(then(s, [](VipsImage *a, VipsImage **b) { return vips_cast(a, b, VIPS_FORMAT_USHORT, nullptr); }));
             // Labels the samples as 16-bit RGB; the cast changes their format, and the saver goes
             // by the interpretation as well.
             VipsImage *t = keep(then(u, [](VipsImage *a, VipsImage **b) { return vips_copy(a, b, "interpretation", VIPS_INTERPRETATION_RGB16, nullptr); }));
             return t ? vips_pngsave(t, f, "bitdepth", 16, nullptr) : -1;
         },
         0},
        {"PNG with an opaque alpha", "alpha.png",
         [&](VipsImage *i, const char *f) {
             // Adds a fourth band of 255 throughout. Full opacity must leave the picture as it
             // was, so the cells have to match exactly.
             VipsImage *a = keep(then(i, [](VipsImage *x, VipsImage **y) { return vips_bandjoin_const1(x, y, 255.0, nullptr); }));
             return a ? vips_pngsave(a, f, nullptr) : -1;
         },
         0},
        {"PNG, interlaced", "interlaced.png", [](VipsImage *i, const char *f) { return vips_pngsave(i, f, "interlace", TRUE, nullptr); }, 0},
        // twenty times the size: rows averaged down as they are read
        {"PNG, twenty times the size", "large.png",
         [&](VipsImage *i, const char *f) {
             // Nearest-neighbour scaling turns each pixel into a 20 x 20 block, giving 2400 x 1440
             // with hard edges. A smoothing kernel would bring in colours the reference does not
             // have.
             VipsImage *l = keep(then(i, [](VipsImage *x, VipsImage **y) { return vips_resize(x, y, 20.0, "kernel", VIPS_KERNEL_NEAREST, nullptr); }));
             return l ? vips_pngsave(l, f, nullptr) : -1;
         },
         0.02},
        {"PNG with alpha, twenty times the size", "largealpha.png",
         [&](VipsImage *i, const char *f) {
             VipsImage *l = keep(then(i, [](VipsImage *x, VipsImage **y) { return vips_resize(x, y, 20.0, "kernel", VIPS_KERNEL_NEAREST, nullptr); }));
             // The alpha is added after the scaling, so it is 255 at every pixel and the large
             // picture has four bands to average instead of three.
             VipsImage *a = keep(then(l, [](VipsImage *x, VipsImage **y) { return vips_bandjoin_const1(x, y, 255.0, nullptr); }));
             return a ? vips_pngsave(a, f, nullptr) : -1;
         },
         0.02},
        {"JPEG, twenty times the size", "large.jpg",
         [&](VipsImage *i, const char *f) {
             VipsImage *l = keep(then(i, [](VipsImage *x, VipsImage **y) { return vips_resize(x, y, 20.0, "kernel", VIPS_KERNEL_NEAREST, nullptr); }));
             return l ? vips_jpegsave(l, f, "Q", 95, nullptr) : -1;
         },
         0.03},
        {"PNG of a palette", "palette.png", [](VipsImage *i, const char *f) { return vips_pngsave(i, f, "palette", TRUE, nullptr); }, 0.02},
        {"PNG of grey", "grey.png",
         [&](VipsImage *i, const char *f) {
             // One band of grey instead of three of colour: this checks that a single-channel file
             // is spread over all three channels when it is read.
             VipsImage *g = keep(then(i, [](VipsImage *x, VipsImage **y) { return vips_colourspace(x, y, VIPS_INTERPRETATION_B_W, nullptr); }));
             return g ? vips_pngsave(g, f, nullptr) : -1;
         },
         -1},
        {"JPEG of grey", "grey.jpg",
         [&](VipsImage *i, const char *f) {
             VipsImage *g = keep(then(i, [](VipsImage *x, VipsImage **y) { return vips_colourspace(x, y, VIPS_INTERPRETATION_B_W, nullptr); }));
             return g ? vips_jpegsave(g, f, "Q", 95, nullptr) : -1;
         },
         -1},
        {"JPEG, baseline", "base.jpg", [](VipsImage *i, const char *f) { return vips_jpegsave(i, f, "Q", 95, nullptr); }, 0.03},
        {"JPEG, progressive", "prog.jpg",
         [](VipsImage *i, const char *f) { return vips_jpegsave(i, f, "Q", 95, "interlace", TRUE, nullptr); }, 0.03},
        {"JPEG, CMYK", "cmyk.jpg",
         [&](VipsImage *i, const char *f) {
             VipsImage *c = keep(then(i, [](VipsImage *x, VipsImage **y) { return vips_colourspace(x, y, VIPS_INTERPRETATION_CMYK, nullptr); }));
             return c ? vips_jpegsave(c, f, "Q", 95, nullptr) : -1;
         },
         // through a CMYK profile and back the saturated colours move; ink
         // read the wrong way round would be half the scale away
         0.1},
        {"GIF", "pic.gif", [](VipsImage *i, const char *f) { return vips_gifsave(i, f, nullptr); }, 0.02},
        {"WebP, lossless", "lossless.webp", [](VipsImage *i, const char *f) { return vips_webpsave(i, f, "lossless", TRUE, nullptr); }, 0},
        {"WebP, lossy", "lossy.webp", [](VipsImage *i, const char *f) { return vips_webpsave(i, f, "Q", 90, nullptr); }, 0.04},
        {"BMP", "pic.bmp", [](VipsImage *i, const char *f) { return vips_magicksave(i, f, "format", "bmp", nullptr); }, 0},
        {"SVG", "pic.svg", [&](VipsImage *, const char *f) {
             // The image argument goes unused, since the drawing is written out as text. The
             // stream is a temporary, closed at the end of the statement, so the file is complete
             // before import opens it.
             std::ofstream(f) << svg;
             return 0;
         },
         0.03},
    };
    for (const variant &v : cases) {
        SCOPED_TRACE(v.what);
        // Stops the test if a saver fails, as there would be no file to import. The buffer is
        // cleared afterwards so that a later case's message holds only its own errors.
        ASSERT_EQ(v.save(src, dir.file(v.file).c_str()), 0) << vips_error_buffer();
        vips_error_clear();
        std::string got = imported(v.file);
        if (v.near < 0) {
            // grey: the same layout in greys, the quadrants told apart
            EXPECT_NE(got, ref);
            // Two bounds together: the cells must differ from the coloured reference, yet stay
            // near enough in light that a blank or misplaced picture fails.
            EXPECT_LT(apart(got, ref), 0.2);
        } else if (v.near == 0) {
            // Lossless formats carry the same pixels, so every character and attribute has to
            // agree, not just the look.
            EXPECT_EQ(got, ref);
        } else {
            // Lossy, resampled or rasterised pixels may tip a cell to another glyph, so only the
            // overall look is held to the case's bound.
            EXPECT_LT(apart(got, ref), v.near);
        }
    }
}

TEST_F(images, anAnimationShowsItsFirstFrameAndSaysSo) {
    VipsImage *src = keep(quadrants());
    ASSERT_EQ(vips_pngsave(src, dir.file("ref.png").c_str(), nullptr), 0);
    std::string ref = imported("ref.png");
    // three frames: the quadrants, black, grey (each unlike the one
    // before: WebP's encoder merges frames that repeat)
    std::vector<uint8_t> black(120 * 72 * 3, 0), grey(120 * 72 * 3, 128);
    // Both frames have the source's size and bands, since frames of one animation are cut from the
    // strip at equal heights.
    VipsImage *dark = keep(vips_image_new_from_memory_copy(black.data(), black.size(), 120, 72, 3, VIPS_FORMAT_UCHAR));
    VipsImage *mid = keep(vips_image_new_from_memory_copy(grey.data(), grey.size(), 120, 72, 3, VIPS_FORMAT_UCHAR));
    VipsImage *frames[3] = {src, dark, mid};
    VipsImage *strip = nullptr;
    // One image across means they are stacked downwards: three frames of 72 rows make a strip of
    // 216.
    ASSERT_EQ(vips_arrayjoin(frames, &strip, 3, "across", 1, nullptr), 0);
    keep(strip);
    // Metadata is set on a copy, because libvips may share the image an operation returns with
    // other users of it.
    VipsImage *pages = keep(then(strip, [](VipsImage *a, VipsImage **b) { return vips_copy(a, b, nullptr); }));
    ASSERT_NE(pages, nullptr);
    // This tells the savers where to cut: 216 rows at 72 a page are three frames. Without it the
    // strip would be saved as one tall picture.
    vips_image_set_int(pages, "page-height", 72);
    ASSERT_EQ(vips_gifsave(pages, dir.file("moving.gif").c_str(), nullptr), 0);
    ASSERT_EQ(vips_webpsave(pages, dir.file("moving.webp").c_str(), "lossless", TRUE, nullptr), 0);
    for (const char *file : {"moving.gif", "moving.webp"}) {
        SCOPED_TRACE(file);
        arttest::ran r = run(cmdimport, {file, "-o", "pic", "--force"});
        ASSERT_EQ(r.code, DONE) << r.err;
        // Three frames less the one shown leaves the 2 of the message. The comparison after it
        // shows that the one kept is the quadrants, not the black or the grey frame.
        EXPECT_NE(r.err.find(std::string(file) + ": 2 frames after the first not shown"), std::string::npos) << r.err;
        EXPECT_LT(apart(cells("pic"), ref), 0.03);
    }
}

TEST_F(images, anImageIsNeverReadAsAnsiWhateverItsName) {
    VipsImage *src = keep(quadrants());
    ASSERT_EQ(vips_pngsave(src, dir.file("ref.png").c_str(), nullptr), 0);
    std::string ref = imported("ref.png");
    // The bytes stay a PNG's while one name claims ANSI art and the other claims nothing, so equal
    // cells show that the content decides.
    std::filesystem::copy_file(dir.file("ref.png"), dir.file("art.ans"));
    std::filesystem::copy_file(dir.file("ref.png"), dir.file("noname"));
    EXPECT_EQ(imported("art.ans"), ref);
    EXPECT_EQ(imported("noname"), ref);
    // --format names image formats as well as art's
    EXPECT_EQ(imported("noname", {"--format", "png"}), ref);
    // No rows and no columns mean a picture without a text window. The sixth field, 1, turns on
    // the 16 background colours.
    EXPECT_EQ(slurp("pic.DET"), "0,0,1,1,7,1,0\r\n");
}

TEST_F(images, theExifOrientationStandsThePictureUpright) {
    VipsImage *src = keep(quadrants());
    ASSERT_EQ(vips_pngsave(src, dir.file("ref.png").c_str(), nullptr), 0);
    std::string ref = imported("ref.png");
    // stored turned a quarter left, tagged to be turned a quarter right
    struct turn {
        int orientation;
        VipsAngle stored;
    };
    // In each row the stored turn and the one the tag asks for add up to a full circle: 270 + 90
    // for tag 6, 90 + 270 for tag 8, 180 + 180 for tag 3.
    for (turn t : {turn{6, VIPS_ANGLE_D270}, turn{8, VIPS_ANGLE_D90}, turn{3, VIPS_ANGLE_D180}}) {
        SCOPED_TRACE(t.orientation);
        VipsImage *r = keep(then(src, [&](VipsImage *a, VipsImage **b) { return vips_rot(a, b, t.stored, nullptr); }));
        // The tag goes on a copy, so r stays untagged for the second half of the check.
        VipsImage *c = keep(then(r, [](VipsImage *a, VipsImage **b) { return vips_copy(a, b, nullptr); }));
        ASSERT_NE(c, nullptr);
        vips_image_set_int(c, "orientation", t.orientation);
        ASSERT_EQ(vips_jpegsave(c, dir.file("turned.jpg").c_str(), "Q", 95, nullptr), 0);
        EXPECT_LT(apart(imported("turned.jpg"), ref), 0.03);
        // without the tag it is another picture
        ASSERT_EQ(vips_jpegsave(r, dir.file("plain.jpg").c_str(), "Q", 95, "strip", TRUE, nullptr), 0);
        // The lower bound guards the test itself: if a turned picture also scored near ref, the
        // check above would pass even with the tag ignored.
        EXPECT_GT(apart(imported("plain.jpg"), ref), 0.05);
    }
}

TEST_F(images, transparentPixelsShowTheScreensBlack) {
    // white on the left; on the right red under an alpha of 0
    std::vector<uint8_t> px(120 * 72 * 4);
    for (int y = 0; y < 72; y++)
        for (int x = 0; x < 120; x++) {
            uint8_t *p = &px[static_cast<size_t>((y * 120 + x) * 4)];
            // The hidden half keeps a strong colour on purpose. A reader that dropped the alpha
            // would show red there, and the red channel would break the limit of 0.01 below.
            bool left = x < 60;
            p[0] = 255, p[1] = left ? 255 : 0, p[2] = left ? 255 : 0, p[3] = left ? 255 : 0;
        }
    VipsImage *im = keep(vips_image_new_from_memory_copy(px.data(), px.size(), 120, 72, 4, VIPS_FORMAT_UCHAR));
    ASSERT_EQ(vips_pngsave(im, dir.file("clear.png").c_str(), nullptr), 0);
    auto l = cellslook(imported("clear.png"));
    // the picture's middle row: white left of the middle, black right of it
    for (int x : {30, 35}) EXPECT_GT(l[static_cast<size_t>(12 * 80 + x)][1], 0.9) << x;
    // The picture's middle, x=60, falls on column 40, so 45 and 50 lie in the transparent half.
    // Scaled to 400 rows the picture is about 667 pixels wide of 720, so column 79 lies in the
    // empty margin, which has to be the same black.
    for (int x : {45, 50, 79}) {
        for (double v : l[static_cast<size_t>(12 * 80 + x)]) EXPECT_LT(v, 0.01) << x;
    }
}

TEST_F(images, fitsAndAspectsPlaceASquarePhoto) {
    // Every sample is 255, a plain white square, so any black column on the page is margin and not
    // picture.
    std::vector<uint8_t> px(64 * 64 * 3, 255);
    VipsImage *im = keep(vips_image_new_from_memory_copy(px.data(), px.size(), 64, 64, 3, VIPS_FORMAT_UCHAR));
    ASSERT_EQ(vips_pngsave(im, dir.file("square.png").c_str(), nullptr), 0);
    struct fit {
        std::vector<std::string> options;
        // A column is 9 pixels wide. On the square screen (720-400)/2 = 160 pixels is 17 whole
        // columns, the 18th being partly picture; on the 4:3 one (720-540)/2 = 90 is exactly 10.
        // The tolerance of one allows for that shared column.
        int bars; // black columns each side, within one
    };
    // the square is 400 pixels wide of 720 on the square screen, 540 of
    // 720 on the 4:3 one
    const std::vector<fit> cases = {
        {{}, 17},
        {{"--fit", "contain", "--aspect", "square"}, 17},
        {{"--aspect", "vga"}, 10},
        {{"--fit", "cover"}, 0},
        {{"--fit", "stretch"}, 0},
        {{"--fit", "cover", "--aspect", "vga"}, 0},
    };
    for (const fit &f : cases) {
        SCOPED_TRACE(testing::PrintToString(f.options));
        auto [left, right] = blackbars(imported("square.png", f.options));
        EXPECT_NEAR(left, f.bars, 1);
        EXPECT_NEAR(right, f.bars, 1);
    }
}

TEST_F(images, glyphsAndBackgroundsKeepToWhatTheOptionsAllow) {
    // a photo-like mess of colours, so that every kind of cell turns up
    std::vector<uint8_t> px(160 * 90 * 3);
    // A fixed seed and unsigned arithmetic that wraps give the same noise on every run, which the
    // comparisons of repeated imports and any failure's cell index rely on.
    uint32_t seed = 12345;
    for (size_t i = 0; i < px.size(); i++) {
        seed = seed * 1103515245u + 12345u;
        px[i] = static_cast<uint8_t>((seed >> 16) & 0xFF);
    }
    VipsImage *three = keep(vips_image_new_from_memory_copy(px.data(), px.size(), 160, 90, 3, VIPS_FORMAT_UCHAR));
    ASSERT_NE(three, nullptr);
    ASSERT_EQ(vips_jpegsave(three, dir.file("noise.jpg").c_str(), nullptr), 0);
    std::string blocks = imported("noise.jpg", {"--glyphs", "blocks"});
    const std::string allowed("\x20\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF", 9);
    // Even positions are characters, so the step of 2 skips the attributes. The set is the space,
    // the three shades, the full block and the four half blocks.
    for (size_t i = 0; i < blocks.size(); i += 2) ASSERT_NE(allowed.find(blocks[i]), std::string::npos) << i;
    std::string dull = imported("noise.jpg", {"--no-ice"});
    EXPECT_EQ(slurp("pic.DET"), "0,0,1,1,7,0,0\r\n");
    // Odd positions are attributes. With the flag off, bit 7 means blinking instead of a bright
    // background, so a cell that set it would flash on the screen.
    for (size_t i = 1; i < dull.size(); i += 2) ASSERT_EQ(dull[i] & 0x80, 0) << i;
    std::string bright = imported("noise.jpg");
    // pic.DET is read right after its own import, since the repeats below write it again.
    EXPECT_EQ(slurp("pic.DET"), "0,0,1,1,7,1,0\r\n");
    // and the same file gives the same bytes
    EXPECT_EQ(imported("noise.jpg"), bright);
    // Repeated with the narrower glyph set as well, so both ways of choosing are shown to give the
    // same bytes.
    EXPECT_EQ(imported("noise.jpg", {"--glyphs", "blocks"}), blocks);
}

TEST_F(images, aWindowAndTextGoOverThePictureAsForArt) {
    VipsImage *src = keep(quadrants());
    ASSERT_EQ(vips_pngsave(src, dir.file("ref.png").c_str(), nullptr), 0);
    dir.write("notes.txt", "hello\n");
    arttest::ran r = run(cmdimport, {"ref.png", "-o", "pic", "--window", "3,20,2,5,0x1F", "--text", "notes.txt"});
    ASSERT_EQ(r.code, DONE) << r.err;
    // The attribute is given in hex and written in decimal, 0x1F as 31. The line takes 15
    // characters and CR LF two more, so the 18th is the first letter of the text. The 1 near the
    // end is the picture's background flag, kept beside the window.
    EXPECT_EQ(slurp("pic.DET").substr(0, 18), "3,20,2,5,31,1,0\r\nh");
}

namespace {

// A PNG whose header says w x h, with a few bytes of data after it.
std::string pngheader(uint32_t w, uint32_t h) {
    // The CRC-32 that PNG uses, bit by bit. 0u - (c & 1) is all ones when the low bit is set and
    // zero otherwise, so the polynomial is applied without a branch.
    auto crc = [](const std::string &s) {
        uint32_t c = 0xFFFFFFFF;
        for (unsigned char b : s) {
            c ^= b;
            for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return ~c;
    };
    // PNG stores its numbers with the high byte first: 60000 is EA60h and becomes 00 00 EA 60.
    auto be = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    auto chunk = [&](const std::string &type, const std::string &data) {
        // The length counts the data alone, while the checksum covers type and data. Both have to
        // be right, or a reader could refuse the file for its checksum before it looked at the
        // size.
        return be(static_cast<uint32_t>(data.size())) + type + data + be(crc(type + data));
    };
    // After the two sides come 8 bits a sample, colour type 2 (RGB) and three zero bytes, 13 bytes
    // in all. The explicit length is needed because the literal holds zero bytes, at which a plain
    // conversion would stop.
    std::string ihdr = be(w) + be(h) + std::string("\x08\x02\x00\x00\x00", 5);
    std::string idat("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) + chunk("IDAT", idat + std::string(4000, '\0')) + chunk("IEND", "");
}

struct child {
    // Stays -1 when the program was ended by a signal, so a crash is not taken for an exit code.
    int code = -1;
    double seconds = 0;
    long peakmb = 0;
    std::string err;
};

// drift import run as its own program: exit code, time, peak memory.
child runimport(const std::string &dir, const std::string &file) {
    // A process of its own lets the time and peak memory be measured apart from this test program,
    // which has images of its own loaded, and keeps a crash from ending the other tests.
    child c;
    std::string errfile = dir + "/stderr";
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // 126 marks a failed chdir and 127 a failed exec, so neither passes for a result of drift.
        // _exit leaves without running the parent's exit handlers or flushing its buffers a second
        // time.
        if (chdir(dir.c_str()) != 0) _exit(126);
        // Stderr is redirected before the exec, which keeps open descriptors, so everything the
        // program says lands in the file.
        FILE *e = freopen(errfile.c_str(), "w", stderr);
        (void)e;
        execl(DRIFT_PROGRAM, DRIFT_PROGRAM, "import", file.c_str(), "-o", "out", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    // wait4 instead of waitpid, because it also reports the resources used by this one child.
    wait4(pid, &status, 0, &ru);
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    c.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux reports the peak in kilobytes, so the division gives megabytes.
    c.peakmb = ru.ru_maxrss / 1024;
    c.err = slurp(errfile);
    return c;
}

} // namespace

TEST_F(images, badImagesAreRefusedQuicklyWithoutTheirPixelsMemory) {
    VipsImage *src = keep(quadrants());
    ASSERT_EQ(vips_jpegsave(src, dir.file("whole.jpg").c_str(), nullptr), 0);
    ASSERT_EQ(vips_pngsave(src, dir.file("whole.png").c_str(), nullptr), 0);
    std::string jpg = slurp("whole.jpg"), png = slurp("whole.png");
    // Half of each file keeps a good header and loses the end of the pixels, so the fault shows
    // only while decoding.
    dir.write("half.jpg", jpg.substr(0, jpg.size() / 2));
    dir.write("half.png", png.substr(0, png.size() / 2));
    // At three bytes a pixel this would unpack to 10.8 GB and wide.png to 1.2 GB, both above the
    // memory limit checked below, so reading the pixels before refusing would show.
    dir.write("huge.png", pngheader(60000, 60000));
    dir.write("wide.png", pngheader(20000, 20000)); // sides allowed, 400 million pixels not
    dir.write("empty.png", "");
    std::string noise;
    // A formula and not random numbers, so the same bytes come every time. They have no JPEG
    // signature; only the name says what they are.
    for (int i = 0; i < 4096; i++) noise += static_cast<char>((i * 7919 + i / 3) & 0xFF);
    dir.write("noise.jpg", noise);
    // The signature is right and the rest is not, so the file is recognised as a GIF and has to
    // fail in the decoder.
    dir.write("broken.gif", "GIF89a" + std::string(200, '\x01'));
    struct bad {
        const char *file, *says;
    };
    const std::vector<bad> cases = {
        {"huge.png", "huge.png: its header says 60000x60000 pixels: more than drift reads"},
        {"wide.png", "wide.png: its header says 20000x20000 pixels: more than drift reads"},
        {"empty.png", "drift: empty.png: empty"},
        {"noise.jpg", "drift: noise.jpg: not a jpeg image"},
        {"broken.gif", "drift: broken.gif: cannot be read as GIF"},
        {"half.jpg", "damaged"},
        {"half.png", "damaged"},
    };
    for (const bad &b : cases) {
        SCOPED_TRACE(b.file);
        child c = runimport(dir.path(), b.file);
        EXPECT_NE(c.err.find(b.says), std::string::npos) << c.err;
        // a damaged file may give the picture of what could be read, with
        // the warning; anything else is refused with nothing written
        bool pictured = c.code == DONE && std::filesystem::exists(dir.file("out.DEB"));
        // Two outcomes are allowed: refusal with IOFAIL and no page, or success with a page, and
        // the second only for the cut files. A crash, a usage error or success without a page
        // falls into the first branch and fails there.
        if (!pictured) {
            EXPECT_EQ(c.code, IOFAIL) << c.err;
            EXPECT_FALSE(std::filesystem::exists(dir.file("out.DEB")));
        } else {
            EXPECT_STREQ(b.says, "damaged") << "only a damaged file may give a picture";
        }
        // All the cases write to the name out, without --force. A page left from one case would
        // make the next be refused for the wrong reason. Removing a file that is not there is no
        // error.
        std::filesystem::remove(dir.file("out.DEB"));
        std::filesystem::remove(dir.file("out.DET"));
        EXPECT_LT(c.seconds, 20.0) << "a hang, not a refusal";
        // the pixels of 60000x60000 would be gigabytes
        EXPECT_LT(c.peakmb, 1000) << "MB at the peak";
    }
}

TEST_F(images, aSlideShowsAPhotoAsImportMakesIt) {
    VipsImage *src = keep(quadrants());
    ASSERT_EQ(vips_jpegsave(src, dir.file("photo.jpg").c_str(), "Q", 95, nullptr), 0);
    std::string pic = imported("photo.jpg");
    dir.write("talk.md", "# Quadrants\n\n![four colours](photo.jpg)\n\nsome words\n");
    arttest::ran r = run(cmdslides, {"talk.md", "-o", "show", "--force"});
    ASSERT_EQ(r.code, DONE) << r.err;
    std::vector<std::string> pairs;
    std::string error;
    ASSERT_TRUE(findpairs({"show/*"}, pairs, error)) << error;
    // One heading makes one slide, so the pattern has to find a single pair; the index below
    // depends on it.
    ASSERT_EQ(pairs.size(), 1u);
    std::string deb = slurp(pairs[0]);
    ASSERT_EQ(deb.size(), 4007u);
    // the picture is import's where the window is not
    EXPECT_EQ(deb.substr(7, 160 * 10), pic.substr(0, 160 * 10));
    // The image stands on the fifth line of the source, counting the blank ones, which is the 5
    // expected in the message.
    dir.write("talk.md", "# Missing\n\ntext\n\n![gone](gone.jpg)\n");
    r = run(cmdslides, {"talk.md", "-o", "none"});
    EXPECT_EQ(r.code, IOFAIL);
    EXPECT_NE(r.err.find("talk.md:5: error: gone.jpg: No such file"), std::string::npos) << r.err;
    // The failure has to come before any output, so not even the folder for the slides may be
    // left.
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
}

TEST(imagechooser, thePictureIsTheSameHoweverManyThreadsChooseIt) {
    // rings, stripes and a ramp: cells whose choices lean on their
    // neighbours' in the second pass
    lightscreen s;
    for (int y = 0; y < SCREENH; y++)
        for (int x = 0; x < SCREENW; x++) {
            // Red holds rings around the screen's middle, green a ramp from left to right, blue a
            // checker of 7 x 5 pixels. The checker does not line up with the 9 x 16 cells, so
            // neighbouring cells see different parts of it. All values stay within 0 to 1.
            float *p = s.at(x, y);
            float r = std::hypot(static_cast<float>(x - 360), static_cast<float>(y - 200));
            p[0] = 0.5f + 0.5f * std::sin(r / 9.0f);
            p[1] = static_cast<float>(x) / SCREENW;
            p[2] = (x / 7 + y / 5) % 2 ? 0.8f : 0.1f;
        }
    font f;
    std::string error;
    ASSERT_TRUE(loadfont(fontface::vga9, f, error)) << error;
    // The shapes are built once and shared by all the runs, so the thread count and the background
    // option are the only things that vary.
    glyphset g = glyphshapes(f, glyphchoice::all);
    for (bool ice : {true, false}) {
        SCOPED_TRACE(ice ? "16 backgrounds" : "8 backgrounds");
        chooseoptions o;
        o.ice = ice;
        o.threads = 1;
        // The single-threaded page is the reference for each background setting; the others have
        // to equal it exactly, since a picture that changed with the machine's core count could
        // not be reproduced.
        page one = choosecells(s, g, o);
        for (int threads : {2, 5, 16}) {
            o.threads = threads;
            EXPECT_TRUE(choosecells(s, g, o) == one) << threads << " threads";
        }
    }
}
