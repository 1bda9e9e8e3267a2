// toilet's fonts (.tlf, zipped or not) and drift's own block fonts: titles
// set as Debian's toilet prints them, each character through code page
// 437 as the console would show it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "art.h"
#include "programs.h"
#include "shared/unicode.h"
#include "slides/bigfont.h"
#include "support.h"
#include "tty.h"

using namespace drift;
using testing_support::scratch;

namespace {

const std::string TOILET = "/usr/bin/toilet";
const std::string OWNFONTS = std::string(SOURCE_DIR) + "/drift/slides/fonts";

bool toiletthere() {
    if (exporttest::installed(TOILET) && std::ifstream(figletdir() + "/pagga.tlf")) return true;
    const char *ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") ADD_FAILURE() << "toilet or toilet-fonts missing (scripts/deps test installs them)";
    return false;
}
#define NEED_TOILET()                                                                          \
    do {                                                                                       \
        if (!toiletthere()) GTEST_SKIP() << "toilet or toilet-fonts missing (scripts/deps test)"; \
    } while (0)

// drift's fonts from the source tree, whatever the test binary's folder
struct ownfonts : ::testing::Test {
    void SetUp() override { setenv("DRIFT_TITLEFONTS", OWNFONTS.c_str(), 1); }
    void TearDown() override { unsetenv("DRIFT_TITLEFONTS"); }
};

// code page 437 text as UTF-8, for toilet's command line
std::string utf8of(const std::string &cp437) {
    std::string out;
    for (char c : cp437) {
        const con::tty::glyph &g = con::tty::utf8(static_cast<unsigned char>(c));
        out.append(g.bytes, g.len);
    }
    return out;
}

// the title's rows as text, the blank rows at its foot left out
std::vector<std::string> rows(const bigtext &t) {
    std::vector<std::string> out = arttest::rowsof(t);
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// toilet's rows, each character as code page 437 shows it
std::vector<std::string> toilet(const scratch &dir, const std::vector<std::string> &fontargs, const std::string &text) {
    std::string out = dir.file("toilet.out");
    std::vector<std::string> argv = {TOILET};
    argv.insert(argv.end(), fontargs.begin(), fontargs.end());
    argv.insert(argv.end(), {"-w", "80", utf8of(text)});
    EXPECT_EQ(exporttest::runprogram(argv, out, 30), 0) << text;
    std::istringstream in(testing_support::slurp(out));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        std::string cp;
        for (size_t i = 0; i < l.size();) {
            bool valid;
            char32_t u = nextutf8(l, i, valid);
            cp += u < 128 ? char(u) : char(tocp437(u).code);
        }
        cp.erase(cp.find_last_not_of(' ') + 1);
        lines.push_back(cp);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines) s += l + "\n";
    return s;
}

void compare(const scratch &dir, const bigfont &f, const std::vector<std::string> &fontargs, const std::string &text) {
    std::vector<std::string> warnings;
    bigtext t = f.set(text, warnings);
    ASSERT_LE(t.width, 79) << f.name() << ": \"" << text << "\" is not a one-line title";
    EXPECT_EQ(joined(rows(t)), joined(toilet(dir, fontargs, text))) << f.name() << ": \"" << text << "\"";
}

// the last: letters past ASCII, from the fonts' German and tagged ones
// (caf\xe9 gr\xfcn \xc4\xd6; toilet draws pagga's \xdf unlike the font's
// own drawing of it, so it is left out)
const char *const titles[] = {"Hello", "Drift 2027", "Text Mode!", "a-z_AZ", "(x) {y} [z]", "Oh, well.",
                              "Caf\x82 gr\x81n \x8E\x99"};

TEST(ToiletFonts, TitlesAsToiletPrintsThem) {
    NEED_TOILET();
    unsetenv("DRIFT_FIGLETDIR");
    scratch dir;
    // zipped ones among them (mono9, bigmono9, ascii9)
    for (const char *name : {"pagga", "future", "emboss", "emboss2", "smblock", "mono9", "bigmono9", "ascii9", "circle",
                             "smmono9", "letter"}) {
        std::string error;
        auto f = loadbigfont(name, error);
        ASSERT_TRUE(f) << name << ": " << error;
        for (const char *text : titles) {
            std::vector<std::string> w;
            if (f->set(text, w).width > 79) continue; // toilet would wrap it
            compare(dir, *f, {"-f", name}, text);
        }
    }
}

TEST(ToiletFonts, CharactersCodePage437LacksAreNearestShapesCounted) {
    NEED_TOILET();
    unsetenv("DRIFT_FIGLETDIR");
    struct fontcase {
        const char *font, *text;
        bool approx; // the font draws with characters code page 437 lacks
    };
    const fontcase cases[] = {
        {"future", "Hi", true},  // heavy box lines
        {"pagga", "Hi", false},  // shades and half blocks, all there
        {"emboss", "Hi", true},
    };
    for (const fontcase &c : cases) {
        std::string error;
        auto f = loadbigfont(c.font, error);
        ASSERT_TRUE(f) << error;
        std::vector<std::string> warnings;
        f->set(c.text, warnings);
        bool said = !warnings.empty() && warnings[0].find("nearest code page 437 shape") != std::string::npos;
        EXPECT_EQ(said, c.approx) << c.font << ": " << (warnings.empty() ? "" : warnings[0]);
    }
}

// Every character the block fonts have, drawn by drift and by toilet from
// the same file.
TEST_F(ownfonts, EveryLetterOfTheBlockFontsAsToiletDrawsIt) {
    NEED_TOILET();
    scratch dir;
    std::string all;
    for (int c = 33; c < 127; c++) all += char(c);
    all += "\x8E\x99\x9A\x84\x94\x81\xE1";
    for (const char *name : {"block", "blocksmall"}) {
        std::string error;
        auto f = loadbigfont(name, error);
        ASSERT_TRUE(f) << error;
        EXPECT_EQ(f->height(), std::string(name) == "block" ? 5 : 3);
        for (size_t at = 0; at < all.size(); at += 8) {
            std::string text = all.substr(at, 8);
            std::vector<std::string> warnings;
            bigtext t = f->set(text, warnings);
            EXPECT_TRUE(warnings.empty()) << name << " lacks some of \"" << text << "\"";
            // each letter draws something (the space aside)
            for (char c : text) {
                bigtext one = f->set(std::string(1, c), warnings);
                bool ink = false;
                for (const bigcell &k : one.cells) ink = ink || k.ink;
                EXPECT_TRUE(ink) << name << ": letter " << int(static_cast<unsigned char>(c));
            }
            if (text[0] == '-') text = " " + text; // not an option to toilet
            compare(dir, *f, {"-d", OWNFONTS, "-f", name}, text);
        }
        compare(dir, *f, {"-d", OWNFONTS, "-f", name}, "Big Title");
    }
}

TEST_F(ownfonts, OursAreFoundFirstThenFigletsAndToiletsAllListed) {
    scratch dir;
    std::string font = "flf2a$ 1 1 10 -1 0\n";
    for (int c = ' '; c <= '~'; c++) font += std::string(1, char(c)) + "@@\n";
    std::string tlf = "tlf2a$ 1 1 10 -1 0\n";
    for (int c = ' '; c <= '~'; c++) tlf += std::string(c == 'x' ? "\xE2\x96\x88" : std::string(1, char(c))) + "@@\n";
    dir.write("block.flf", font); // a figlet font of the same name as ours
    dir.write("other.tlf", tlf);
    dir.write("plain.flf", font);
    setenv("DRIFT_FIGLETDIR", dir.path().c_str(), 1);
    std::vector<std::string> names = figletfonts();
    unsetenv("DRIFT_FIGLETDIR");
    EXPECT_EQ(names, (std::vector<std::string>{"block", "blocksmall", "other", "plain"}));
    setenv("DRIFT_FIGLETDIR", dir.path().c_str(), 1);
    std::string error;
    auto block = loadbigfont("block", error);
    auto other = loadbigfont("other", error);
    unsetenv("DRIFT_FIGLETDIR");
    ASSERT_TRUE(block && other) << error;
    EXPECT_EQ(block->height(), 5) << "ours, not the figlet folder's";
    std::vector<std::string> warnings;
    bigtext x = other->set("x", warnings);
    ASSERT_EQ(x.width, 1);
    EXPECT_EQ(x.at(0, 0).ch, 0xDB) << "UTF-8 read through code page 437";
    // a path to a .tlf
    auto byname = loadbigfont(dir.file("other.tlf"), error);
    EXPECT_TRUE(byname) << error;
}

TEST(ToiletFonts, BrokenZipsAreErrors) {
    scratch dir;
    std::string zipped = std::string("PK\x03\x04", 4) + std::string(4, '\0') + std::string("\x08\x00", 2) +
                         std::string(16, '\0') + std::string(4, '\0') + "garbage that is not deflate";
    dir.write("bad.tlf", zipped);
    dir.write("short.tlf", std::string("PK\x03\x04", 4));
    for (const char *name : {"bad.tlf", "short.tlf"}) {
        std::string error;
        EXPECT_FALSE(loadbigfont(dir.file(name), error)) << name;
        EXPECT_NE(error.find("a zipped font"), std::string::npos) << error;
    }
}

} // namespace

namespace {

// drift as built finds its own fonts beside it, with no folder named
TEST(OwnFonts, TheProgramFindsThemBesideItself) {
    scratch dir, empty;
    unsetenv("DRIFT_TITLEFONTS");
    setenv("DRIFT_FIGLETDIR", empty.path().c_str(), 1);
    std::string out = dir.file("fonts.out");
    int rc = exporttest::runprogram({DRIFT_PROGRAM, "slides", "--list-fonts"}, out, 30);
    unsetenv("DRIFT_FIGLETDIR");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(testing_support::slurp(out), "block\nblocksmall\n");
}

} // namespace
