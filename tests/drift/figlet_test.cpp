// FIGlet titles: the font format's smushing rules case by case, and whole
// titles against what the figlet program itself prints with the same font.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "art.h"
#include "slides/bigfont.h"
#include "programs.h"
#include "support.h"

using namespace drift;
using testing_support::scratch;

namespace {

const std::string FIGLET = "/usr/bin/figlet";

// Whether figlet can be compared with; a CI run must have it.
bool figletthere() {
    if (exporttest::installed(FIGLET)) return true;
    const char *ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") ADD_FAILURE() << FIGLET << " is missing (scripts/deps test installs it)";
    return false;
}
#define NEED_FIGLET()                                                              \
    do {                                                                           \
        if (!figletthere()) GTEST_SKIP() << FIGLET << " is missing (scripts/deps test installs it)"; \
    } while (0)

std::vector<std::string> rows(const bigtext &t) { return arttest::rowsof(t); }

std::string joined(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines) s += l + "\n";
    return s;
}

// What figlet prints for text in the font file, row by row without
// trailing blanks.
std::vector<std::string> figlet(const scratch &dir, const std::string &font, const std::string &text) {
    std::string out = dir.file("figlet.out");
    int rc = exporttest::runprogram({FIGLET, "-f", font, "-w", "80", text}, out, 30);
    EXPECT_EQ(rc, 0) << "figlet -f " << font << " " << text;
    std::istringstream in(testing_support::slurp(out));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        l.erase(l.find_last_not_of(' ') + 1);
        lines.push_back(l);
    }
    return lines;
}

// Both sides moved left by the blank columns they share: right to left
// fonts are set against figlet's right margin.
void unindent(std::vector<std::string> &lines) {
    size_t common = std::string::npos;
    for (const std::string &l : lines)
        if (!l.empty()) common = std::min(common, l.find_first_not_of(' '));
    if (common == std::string::npos) return;
    for (std::string &l : lines) l = l.size() > common ? l.substr(common) : "";
}

std::unique_ptr<bigfont> loaded(const std::string &fontname) {
    std::string error;
    auto f = loadbigfont(fontname, error);
    EXPECT_TRUE(f) << fontname << ": " << error;
    return f;
}

// A font one row high with only 'a' (the letter, then l) and 'b' (r, then
// the letter) drawn; every other letter a hardblank. layout: the header's
// numbers from the old layout on.
std::string pairfont(char l, char r, const std::string &layout) {
    std::string s = "flf2a$ 1 1 10 " + layout + "\ncomment\n";
    for (int c = ' '; c <= '~'; c++) {
        std::string g = c == 'a' ? std::string("a") + l : c == 'b' ? std::string(1, r) + "b" : "$";
        s += g + "@@\n";
    }
    return s;
}

struct smushcase {
    char l, r;
    const char *layout; // old layout, comment lines, direction, full layout
    const char *set;    // "ab" as set, hardblanks shown as spaces
};

// The format's examples of each rule, with the pairs each rule must leave
// alone; a full layout word wins over the old layout, which figlet reads
// only for its first five rule bits.
const smushcase smushcases[] = {
    // equal character
    {'|', '|', "-1 1 0 129", "a|b"},
    {'#', '#', "-1 1 0 129", "a#b"},
    {'$', '$', "-1 1 0 129", "a  b"},
    {'|', '/', "-1 1 0 129", "a|/b"},
    // underscore
    {'_', '|', "-1 1 0 130", "a|b"},
    {'|', '_', "-1 1 0 130", "a|b"},
    {'_', '/', "-1 1 0 130", "a/b"},
    {'\\', '_', "-1 1 0 130", "a\\b"},
    {'_', '[', "-1 1 0 130", "a[b"},
    {'}', '_', "-1 1 0 130", "a}b"},
    {'_', '<', "-1 1 0 130", "a<b"},
    {'_', '_', "-1 1 0 130", "a__b"},
    {'_', 'x', "-1 1 0 130", "a_xb"},
    // hierarchy: the later class wins
    {'|', '/', "-1 1 0 132", "a/b"},
    {'/', '|', "-1 1 0 132", "a/b"},
    {'\\', '[', "-1 1 0 132", "a[b"},
    {']', '{', "-1 1 0 132", "a{b"},
    {'{', ')', "-1 1 0 132", "a)b"},
    {'(', '<', "-1 1 0 132", "a<b"},
    {'>', ')', "-1 1 0 132", "a>b"},
    {'/', '\\', "-1 1 0 132", "a/\\b"},
    {'|', '|', "-1 1 0 132", "a||b"},
    // opposite pairs
    {'[', ']', "-1 1 0 136", "a|b"},
    {']', '[', "-1 1 0 136", "a|b"},
    {'{', '}', "-1 1 0 136", "a|b"},
    {'}', '{', "-1 1 0 136", "a|b"},
    {'(', ')', "-1 1 0 136", "a|b"},
    {')', '(', "-1 1 0 136", "a|b"},
    {'[', ')', "-1 1 0 136", "a[)b"},
    // big X
    {'/', '\\', "-1 1 0 144", "a|b"},
    {'\\', '/', "-1 1 0 144", "aYb"},
    {'>', '<', "-1 1 0 144", "aXb"},
    {'<', '>', "-1 1 0 144", "a<>b"},
    // hardblank
    {'$', '$', "-1 1 0 160", "a b"},
    {'$', '|', "-1 1 0 160", "a |b"},
    // universal smushing: smushing on, no rule: the later letter's
    // visible character, never a hardblank over ink
    {'|', '/', "-1 1 0 128", "a/b"},
    {'x', 'y', "-1 1 0 128", "ayb"},
    {'$', '|', "-1 1 0 128", "a|b"},
    {'|', '$', "-1 1 0 128", "a|b"},
    // fitting: the letters touch; full width: they keep their columns
    {'|', '|', "-1 1 0 64", "a||b"},
    {' ', '|', "-1 1 0 64", "a|b"},
    {' ', ' ', "-1 1 0 0", "a  b"},
    // all rules with both fitting and smushing asked: smushing
    {'[', ']', "-1 1 0 255", "a|b"},
    // no full layout: the old one
    {' ', ' ', "-1 1", "a  b"},
    {' ', '|', "0 1", "a|b"},
    {'|', '|', "0 1", "a||b"},
    {'[', ']', "15 1", "a|b"},
    {'/', '\\', "15 1", "a/\\b"},
    {'|', '/', "32 1", "a/b"},
    {'$', '$', "33 1", "a  b"},
    // a full layout overrides the old one
    {'|', '|', "0 1 0 129", "a|b"},
    {'[', ']', "15 1 0 64", "a[]b"},
};

TEST(FigletSmush, RulesOfTheFormat) {
    for (const smushcase &c : smushcases) {
        std::string error;
        std::string font = pairfont(c.l, c.r, c.layout);
        auto f = readfiglet(font, "pair", error);
        ASSERT_TRUE(f) << error;
        std::vector<std::string> warnings;
        EXPECT_EQ(rows(f->set("ab", warnings)), std::vector<std::string>{c.set})
            << "'" << c.l << "' '" << c.r << "' layout " << c.layout;
        EXPECT_TRUE(warnings.empty());
    }
}

// The same fonts through figlet: the table says what it does.
TEST(FigletSmush, FigletAgrees) {
    NEED_FIGLET();
    scratch dir;
    for (const smushcase &c : smushcases) {
        dir.write("pair.flf", pairfont(c.l, c.r, c.layout));
        EXPECT_EQ(figlet(dir, dir.file("pair.flf"), "ab"), std::vector<std::string>{c.set})
            << "'" << c.l << "' '" << c.r << "' layout " << c.layout;
    }
}

// A letter one column wide is never smushed into, nor smushes into the
// next, whatever the rules.
TEST(FigletSmush, NarrowLettersOnlyTouch) {
    std::string s = "flf2a$ 1 1 10 -1 0 0 129\n";
    for (int c = ' '; c <= '~'; c++) s += std::string(c == 'i' ? "|" : c == 'm' ? "||" : "$") + "@@\n";
    std::string error;
    auto f = readfiglet(s, "narrow", error);
    ASSERT_TRUE(f) << error;
    std::vector<std::string> warnings;
    EXPECT_EQ(rows(f->set("mim", warnings)), std::vector<std::string>{"|||||"});
    EXPECT_EQ(rows(f->set("mm", warnings)), std::vector<std::string>{"|||"});
}

// Texts with every kind of pair the rules treat, and lengths from one
// letter to a line.
const char *const texts[] = {
    "A", "i", "W", "||", "/\\", "\\/", "[]", "__", "><", "{}()", "Hello, World!", "MiXeD CaSe", "0123456789",
    "!@#$%^&*()", "~`'\"-=+_", "a b  c", "Tj", "LT", "yes/no", "C:\\DOS", "<[{|}]>",
};

const char *const fonts[] = {"standard", "big",      "banner",   "slant",   "small",   "shadow",
                             "mini",     "lean",     "block",    "script",  "smscript", "smshadow",
                             "smslant",  "bubble",   "digital",  "ivrit",   "mnemonic", "term"};

// The longest start of a sentence the font sets in 78 columns.
std::string nearfull(const bigfont &f) {
    const std::string sentence = "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs";
    std::vector<std::string> warnings;
    size_t n = 1;
    while (n < sentence.size() && f.set(sentence.substr(0, n + 1), warnings).width <= 78) n++;
    return sentence.substr(0, n);
}

TEST(FigletTitles, AsFigletPrintsThem) {
    NEED_FIGLET();
    scratch dir;
    int compared = 0;
    for (const char *name : fonts) {
        std::string path = figletdir() + "/" + name + ".flf";
        if (!std::ifstream(path)) {
            ADD_FAILURE() << path << " missing";
            continue;
        }
        auto f = loaded(name);
        ASSERT_TRUE(f);
        std::vector<std::string> all(std::begin(texts), std::end(texts));
        all.push_back(nearfull(*f));
        for (const std::string &text : all) {
            std::vector<std::string> warnings;
            bigtext t = f->set(text, warnings);
            // figlet would wrap it: only the lines that fit are the same
            if (t.width > 79) continue;
            EXPECT_EQ(t.height, f->height());
            std::vector<std::string> ours = rows(t), theirs = figlet(dir, path, text);
            unindent(ours);
            unindent(theirs);
            EXPECT_EQ(joined(ours), joined(theirs)) << name << ": \"" << text << "\"";
            EXPECT_TRUE(warnings.empty()) << name << ": " << text;
            compared++;
        }
    }
    std::cout << compared << " titles compared with figlet\n";
    EXPECT_GT(compared, int(std::size(fonts)) * int(std::size(texts)) / 2);
}

// Texts no one chose: letters, the characters the rules smush and spaces
// drawn from a fixed seed, so that a failure repeats.
TEST(FigletTitles, RandomTextsAsFigletPrintsThem) {
    NEED_FIGLET();
    scratch dir;
    std::mt19937 rng(19);
    const std::string smushing = "|/\\[]{}()<>_";
    int compared = 0;
    for (const char *name : fonts) {
        auto f = loaded(name);
        ASSERT_TRUE(f);
        for (int k = 0; k < 6; k++) {
            std::string text;
            for (size_t n = 1 + rng() % 16; text.size() < n;) {
                unsigned r = rng() % 100;
                text += r < 12 ? ' ' : r < 40 ? smushing[rng() % smushing.size()] : char(33 + rng() % 94);
            }
            if (text[0] == '-') text[0] = '+'; // not an option to figlet
            std::vector<std::string> warnings;
            bigtext t = f->set(text, warnings);
            if (t.width > 79) continue;
            std::vector<std::string> ours = rows(t), theirs = figlet(dir, figletdir() + "/" + name + ".flf", text);
            unindent(ours);
            unindent(theirs);
            EXPECT_EQ(joined(ours), joined(theirs)) << name << ": \"" << text << "\"";
            compared++;
        }
    }
    EXPECT_GT(compared, int(std::size(fonts)) * 3);
}

// Left to right titles start where figlet starts them: the first letter's
// blank columns are dropped, the others kept.
TEST(FigletTitles, SameColumnsNotJustSameShape) {
    NEED_FIGLET();
    scratch dir;
    for (const char *name : {"standard", "big", "slant", "banner"}) {
        auto f = loaded(name);
        ASSERT_TRUE(f);
        for (const char *text : {" x", "J", "  |"}) {
            std::vector<std::string> warnings;
            EXPECT_EQ(joined(rows(f->set(text, warnings))), joined(figlet(dir, figletdir() + "/" + name + ".flf", text)))
                << name << ": \"" << text << "\"";
        }
    }
}

// Code page 437 letters above 127 come from the font's German and code
// tagged letters, as figlet sets the same Latin-1 text.
TEST(FigletTitles, CodePageLettersFromTaggedOnes) {
    NEED_FIGLET();
    scratch dir;
    struct {
        std::string cp437, latin1;
    } cases[] = {
        {"\x8e\x99\x9a", "\xc4\xd6\xdc"},         // ÄÖÜ, the German letters
        {"Stra\xe1" "e \x84\x94\x81", "Stra\xdf" "e \xe4\xf6\xfc"}, // ß äöü
        {"caf\x82 \xa4 \x9c", "caf\xe9 \xf1 \xa3"}, // é ñ £, tagged with their codes
    };
    for (const char *name : {"standard", "big", "small"}) {
        auto f = loaded(name);
        ASSERT_TRUE(f);
        for (const auto &c : cases) {
            std::vector<std::string> warnings;
            EXPECT_EQ(joined(rows(f->set(c.cp437, warnings))), joined(figlet(dir, figletdir() + "/" + name + ".flf", c.latin1)))
                << name << ": " << c.latin1;
            EXPECT_TRUE(warnings.empty()) << name << ": " << (warnings.empty() ? "" : warnings[0]);
        }
    }
}

TEST(FigletTitles, MissingLettersSkippedAndNamedOnce) {
    // a font with only the required letters: no é, no box drawing
    std::string s = "flf2a$ 2 1 10 -1 0\n";
    for (int c = ' '; c <= '~'; c++) s += std::string(1, char(c)) + "@\n" + std::string(1, char(c)) + "@@\n";
    std::string error;
    auto f = readfiglet(s, "plain", error);
    ASSERT_TRUE(f) << error;
    std::vector<std::string> warnings;
    bigtext t = f->set("a\x82" "b\xb0\x82" "c", warnings);
    EXPECT_EQ(rows(t), (std::vector<std::string>{"abc", "abc"}));
    EXPECT_EQ(warnings, (std::vector<std::string>{"the font plain has no letter \"é\"",
                                                  "the font plain has no letter \"░\""}));
}

TEST(FigletTitles, SettingStopsOncePastTheWidthAskedForStillNamingWhatIsMissing) {
    std::string s = "flf2a$ 1 1 10 -1 0\n";
    for (int c = ' '; c <= '~'; c++) s += std::string(3, char(c)) + "@@\n";
    std::string error;
    auto f = readfiglet(s, "triple", error);
    ASSERT_TRUE(f) << error;
    std::vector<std::string> warnings;
    // letters set while the line is at most 7 columns: three of them
    bigtext t = f->set("abcdef\x82", warnings, 7);
    EXPECT_EQ(rows(t), (std::vector<std::string>{"aaabbbccc"}));
    EXPECT_EQ(warnings, (std::vector<std::string>{"the font triple has no letter \"é\""}));
    EXPECT_EQ(rows(f->set("abc", warnings, 9)), (std::vector<std::string>{"aaabbbccc"}));
}

TEST(FigletTitles, CellsCarryInkNotColour) {
    NEED_FIGLET();
    auto f = loaded("standard");
    ASSERT_TRUE(f);
    std::vector<std::string> warnings;
    bigtext t = f->set("I I", warnings);
    ASSERT_EQ(t.cells.size(), size_t(t.width * t.height));
    for (const bigcell &c : t.cells) {
        EXPECT_EQ(c.ink, c.ch != ' ');
        EXPECT_FALSE(c.own);
    }
    // the space is a hardblank in the font: no ink where it stands
    bool blankcolumn = false;
    for (int x = 0; x < t.width; x++) {
        bool any = false;
        for (int y = 0; y < t.height; y++) any |= t.at(x, y).ink;
        blankcolumn |= !any;
    }
    EXPECT_TRUE(blankcolumn);
}

// Fonts written by hand: comment lines, end marks of any character,
// trailing blanks and carriage returns, code tags in hex, octal and
// decimal, and a later definition of a code replacing an earlier one.
TEST(FigletRead, TheFileFormat) {
    std::string s = "flf2a# 2 1 20 -1 3 0 0 3\r\none\r\ntwo\r\nthree\r\n";
    for (int c = ' '; c <= '~'; c++) s += std::string(1, char(c)) + "#x  \r\n" + std::string(1, char(c)) + "##xx \r\n";
    for (int k = 0; k < 7; k++) s += "D|\nD||\n";
    s += "0x263A  smile\n:)@\n:)@@\n";
    s += "0101 octal A-ish\nO@\nO@@\n";
    s += "not a tag line\n";
    s += "9786\n(:@\n(:@@\n";
    std::string error;
    auto f = readfiglet(s, "hand", error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->height(), 2);
    EXPECT_EQ(f->name(), "hand");
    std::vector<std::string> warnings;
    // 01h is the smiling face in code page 437; '#' is the hardblank
    EXPECT_EQ(rows(f->set("a\x01" "bA\x8e", warnings)), (std::vector<std::string>{"a (:b OD", "a  (:b  OD"}));
    EXPECT_TRUE(warnings.empty());
}

TEST(FigletRead, BadFilesAreErrors) {
    std::string good = "flf2a$ 1 1 10 -1 0\n";
    for (int c = ' '; c <= '~'; c++) good += "x@@\n";
    struct {
        std::string bytes, says;
    } cases[] = {
        {"", "not a FIGlet font"},
        {"tlx2a$ 1 1 10 -1 0\n", "not a FIGlet font"},
        {"tlf2a$ 1 1 10 -1 0\n", "ends before its letter \" \""},
        {"flf2a$ 1 1 10 -1\n", "header lacks"},
        {"flf2a$\n", "header lacks"},
        {"flf2a$ 0 1 10 -1 0\n", "0 rows high"},
        {"flf2a$ 99999999999 1 10 -1 0\n", "rows high"},
        {"flf2a$ -3 1 10 -1 0\n", "rows high"},
        {good.substr(0, good.size() - 8), "ends before its letter \"}\""},
        {"flf2a$ 1 1 10 -1 99999999\nx\n", "ends before its letter \" \""},
        // past what any real font is: 64 rows, letters 512 columns wide
        {"flf2a$ 65 1 10 -1 0\n", "a FIGlet font 65 rows high (at most 64 are read)"},
        {"flf2a$ 1 1 10 -1 0\n" + std::string(513, 'x') + "@@\n", "letter 32 is wider than 512 columns"},
        {good + "D@@\nD@@\nD@@\nD@@\nD@@\nD@@\nD@@\n0x263A\n" + std::string(600, 'x') + "@@\n",
         "letter 9786 is wider than 512 columns"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(readfiglet(c.bytes, "bad", error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.rfind("bad: ", 0), 0u) << error;
    }
    std::string error;
    EXPECT_TRUE(readfiglet(good, "good", error)) << error;
}

// Rows of different lengths and letters of no width: no reading outside
// a row, and the title as wide as its widest row.
TEST(FigletRead, RaggedLetters) {
    std::string s = "flf2a$ 3 1 10 0 0 0 128\n";
    for (int c = ' '; c <= '~'; c++) {
        if (c == 'a') s += "@\nab@\nabc@\n";
        else if (c == 'b') s += "bbbb@\n@\nb@\n";
        else if (c == 'z') s += "@\n@\n@@\n";
        else s += "$@\n$@\n$@@\n";
    }
    std::string error;
    auto f = readfiglet(s, "ragged", error);
    ASSERT_TRUE(f) << error;
    std::vector<std::string> warnings;
    for (const char *text : {"ab", "ba", "abzab", "zzz", "bz", "aaaa"}) {
        bigtext t = f->set(text, warnings);
        EXPECT_EQ(t.height, 3);
        EXPECT_EQ(t.cells.size(), size_t(t.width) * 3u);
    }
    EXPECT_EQ(f->set("zzz", warnings).width, 0);
}

TEST(FigletFonts, NamesPathsAndUnknowns) {
    scratch dir;
    std::string font = "flf2a$ 1 1 10 -1 0\n";
    for (int c = ' '; c <= '~'; c++) font += std::string(1, char(c)) + "@@\n";
    dir.write("zeta.flf", font);
    dir.write("alpha.flf", font);
    dir.write("Mid.FLF", font);
    dir.write("readme.txt", "not a font");
    dir.write("broken.flf", "flf2a$ 1 1\n");
    // the folder for this test only, whatever fails in it
    struct folder {
        explicit folder(const std::string &d) { setenv("DRIFT_FIGLETDIR", d.c_str(), 1); }
        ~folder() { unsetenv("DRIFT_FIGLETDIR"); }
    };
    auto here = std::make_unique<folder>(dir.path());
    // figlet adds ".flf" to a name: only those are fonts by name
    EXPECT_EQ(figletfonts(), (std::vector<std::string>{"alpha", "broken", "zeta"}));
    std::string error;
    auto f = loadbigfont("alpha", error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->name(), "alpha");
    EXPECT_FALSE(loadbigfont("broken", error));
    EXPECT_NE(error.find("broken: the FIGlet header lacks"), std::string::npos) << error;
    for (const std::string fontname : {"nosuch", "readme", "../etc/passwd", "dir/font", ""}) {
        EXPECT_FALSE(loadbigfont(fontname, error)) << fontname;
        EXPECT_NE(error.find("--list-fonts"), std::string::npos) << fontname << ": " << error;
    }
    here.reset();

    // a path to a .flf file, whatever the folder
    f = loadbigfont(dir.file("zeta.flf"), error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->name(), dir.file("zeta.flf"));
    EXPECT_FALSE(loadbigfont(dir.file("nosuch.flf"), error));
    EXPECT_NE(error.find(dir.file("nosuch.flf") + ": "), std::string::npos) << error;
}

TEST(FigletFonts, FigletsOwnFolder) {
    NEED_FIGLET();
    unsetenv("DRIFT_FIGLETDIR");
    std::vector<std::string> names = figletfonts();
    for (const char *name : fonts) EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

} // namespace
