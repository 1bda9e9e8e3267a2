// TheDraw fonts from files the tests write: colour, block and outline
// letters as cells, the N-th font of a file, and files that lie about
// their sizes.
#include <gtest/gtest.h>

#include <map>

#include "slides/bigfont.h"
#include "support.h"

using namespace drift;
using testing_support::pc;
using testing_support::scratch;

namespace {

// Builds TheDraw font files byte by byte in memory, hands them to readthedraw or, through a
// scratch folder, to loadbigfont, and checks the text set with the fonts. glyph makes one letter's
// bytes, fontbytes puts the letters behind a header and an offset table, and file joins fonts
// behind the signature. Set text comes back as a grid of cells, which picture and colours turn
// into strings to compare row by row. The later tests damage a well-formed file and expect an
// error or a font whose cell count matches its width and height.
const std::string MAGIC = "\x13TheDraw FONTS file\x1a";

// Words are stored low byte first: 0x0100 becomes the bytes 00 01.
void putword(std::string &s, unsigned v) {
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
}

// A letter's bytes: width, height, the rows (each cell its character, and
// in colour fonts the attribute from attrs as a hex digit pair string).
std::string glyph(int w, int h, const std::vector<std::string> &rows, const std::vector<std::string> &attrs = {}) {
    std::string s;
    s += char(w);
    s += char(h);
    for (size_t r = 0; r < rows.size(); r++) {
        // The carriage return parts rows, so it stands before every row but the first. Nothing
        // compares w and h with the rows, which lets a test make a letter that declares a wrong
        // size.
        if (r) s += '\x0d';
        for (size_t x = 0; x < rows[r].size(); x++) {
            s += rows[r][x];
            // A row's attrs string holds two digits per cell: with "0C4E" cell 0 takes 0C and cell
            // 1 takes 4E. A missing pair makes substr or stoi throw.
            if (!attrs.empty()) s += char(std::stoi(attrs[r].substr(2 * x, 2), nullptr, 16));
        }
    }
    s += '\0';
    return s;
}

// type goes into the file as it is: the fonts here use 0 for outline, 1 for block and 2 for
// colour. Letters outside '!' to '~' would not be written.
struct tdf {
    std::string name;
    int type, spacing;
    std::map<char, std::string> letters;
};

// The header takes 25 bytes: marker at 0, name length at 4, name at 5, four zeros at 17, type at
// 21, spacing at 22, data size at 23. The 94 offset words add 188, so the letters start at 213.
// HostileFilesAreErrors patches bytes by these numbers and must follow any change here.
std::string fontbytes(const tdf &f) {
    // The length is given because the marker holds a zero byte, at which a plain C string would
    // end.
    std::string s("\x55\xaa\x00\xff", 4);
    s += char(f.name.size());
    // Padding before cutting makes the field 12 bytes for short and long names alike.
    s += (f.name + std::string(12, '\0')).substr(0, 12);
    s += std::string(4, '\0');
    s += char(f.type);
    s += char(f.spacing);
    std::string data;
    std::string offsets;
    for (int c = '!'; c <= '~'; c++) {
        auto found = f.letters.find(char(c));
        if (found == f.letters.end()) {
            // 0xFFFF in the table stands for a letter the font does not have.
            putword(offsets, 0xFFFF);
            continue;
        }
        // Offsets count from the start of the letter data, so this one is taken before the letter
        // is appended: in colourfont A gets 0 and B gets 12.
        putword(offsets, unsigned(data.size()));
        data += found->second;
    }
    putword(s, unsigned(data.size()));
    return s + offsets + data;
}

std::string file(const std::vector<tdf> &fonts) {
    std::string s = MAGIC;
    for (const tdf &f : fonts) s += fontbytes(f);
    return s;
}

// The cells as rows of text: a cell without ink is '.'.
std::vector<std::string> picture(const bigtext &t) {
    std::vector<std::string> out;
    for (int y = 0; y < t.height; y++) {
        std::string r;
        for (int x = 0; x < t.width; x++) r += t.at(x, y).ink ? char(t.at(x, y).ch) : '.';
        out.push_back(r);
    }
    return out;
}

// The attributes as rows of hex digit pairs; a cell without ink "..".
std::vector<std::string> colours(const bigtext &t) {
    std::vector<std::string> out;
    for (int y = 0; y < t.height; y++) {
        std::string r;
        for (int x = 0; x < t.width; x++) {
            char hex[3];
            snprintf(hex, sizeof hex, "%02X", t.at(x, y).attr);
            r += t.at(x, y).ink ? std::string(hex) : "..";
        }
        out.push_back(r);
    }
    return out;
}

// ASSERT_TRUE needs a function returning void, so a failed read is only recorded here and the
// caller must assert the pointer before using it.
std::unique_ptr<bigfont> read(const std::string &bytes, int which = 1) {
    std::string error;
    auto f = readthedraw(bytes, which, "t.tdf", error);
    EXPECT_TRUE(f) << error;
    return f;
}

const tdf colourfont = {"Colour", 2, 1, {
    {'A', glyph(2, 2, {"\xdb\xdf", "\xdb\xdb"}, {"0C4E", "1F0C"})},
    // a space and a control character: no ink, whatever the attribute
    {'B', glyph(2, 2, {"\xdc ", "\x01\xdb"}, {"0A70", "7009"})},
}};

TEST(TheDraw, ColourLettersKeepTheirOwnCellsAndColours) {
    auto f = read(file({colourfont}));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->height(), 2);
    // The name is the one passed to readthedraw, not the "Colour" in the header.
    EXPECT_EQ(f->name(), "t.tdf");
    std::vector<std::string> warnings;
    // Ten cells across: A 2, gap 1, B 2, gap 1, space 1, gap 1, A 2.
    bigtext t = f->set("AB A", warnings);
    EXPECT_TRUE(warnings.empty());
    // spacing 1 between letters; the space half an average letter (1)
    EXPECT_EQ(picture(t), (std::vector<std::string>{pc("█▀.▄....█▀"), pc("██..█...██")}));
    EXPECT_EQ(colours(t), (std::vector<std::string>{"0C4E..0A........0C4E", "1F0C....09......1F0C"}));
    for (const bigcell &c : t.cells)
        EXPECT_EQ(c.own, c.ink);
}

TEST(TheDraw, BlockLettersTakeTheCallersColour) {
    tdf block = {"Block", 1, 0, {
        {'H', glyph(3, 2, {"\xdb \xdb", "\xdb\xdf\xdb"})},
        {'i', glyph(1, 2, {"\xfe", "\xdb"})},
        {'!', glyph(1, 1, {"\xdb"})},
    }};
    auto f = read(file({block}));
    ASSERT_TRUE(f);
    std::vector<std::string> warnings;
    bigtext t = f->set("Hi!", warnings);
    EXPECT_TRUE(warnings.empty());
    // spacing 0: letters side by side; '!' one row, blank below
    EXPECT_EQ(picture(t), (std::vector<std::string>{pc("█.█■█"), pc("█▀██.")}));
    // Holds for the blank cells too, such as the one under '!'.
    for (const bigcell &c : t.cells) {
        EXPECT_FALSE(c.own);
        EXPECT_EQ(c.attr, 0x07);
    }
}

TEST(TheDraw, OutlineLettersInTheFirstStyle) {
    // a font of letters drawn by hand, every part letter used, every
    // stroke meeting another once drawn
    tdf outline = {"Outline", 0, 1, {
        // a box round a hole: outer corners E F I J, the hole's G H K L
        {'O', glyph(4, 4, {"EAAF", "CGHD", "CKLD", "IBBJ"})},
        {'T', glyph(6, 4, {"EAAAAF", "IBFEBJ", "  CD", "  IJ"})},
        // the joins of a side with a stroke: N from the right, M from the left
        {'8', glyph(3, 3, {"EAF", "NAM", "IBJ"})},
        // '@' is an inside too
        {'0', glyph(3, 3, {"EAF", "C@D", "IBJ"})},
        // bytes outside the outline letters are drawn as they are
        {'x', glyph(2, 1, {"Zz"})},
    }};
    auto f = read(file({outline}));
    ASSERT_TRUE(f);
    std::vector<std::string> warnings;
    bigtext t = f->set("OT80x", warnings);
    EXPECT_TRUE(warnings.empty());
    // the inside is ink in the caller's colour with no character: it covers
    // the picture under the letter
    EXPECT_EQ(picture(t), (std::vector<std::string>{pc("┌──┐.┌────┐.┌─┐.┌─┐.Zz"), pc("│┌┐│.└─┐┌─┘.├─┤.│ │..."),
                                                    pc("│└┘│...││...└─┘.└─┘..."), pc("└──┘...└┘" + std::string(13, '.'))}));

    // a row of a big outline font's title, inside cells and all
    tdf big = {"Big", 0, 0, {{'W', glyph(35, 1, {"COOGAAHOOD   KHOOGLKHOOGL  KAHOOGAL"})}}};
    f = read(file({big}));
    ASSERT_TRUE(f);
    t = f->set("W", warnings);
    EXPECT_EQ(picture(t), (std::vector<std::string>{pc("│  ┌──┐  │...└┐  ┌┘└┐  ┌┘..└─┐  ┌─┘")}));
}

TEST(TheDraw, MissingLettersSkippedAndNamedOnce) {
    auto f = read(file({colourfont}));
    ASSERT_TRUE(f);
    std::vector<std::string> warnings;
    bigtext t = f->set("aA\x82" "aB", warnings);
    EXPECT_EQ(picture(t), (std::vector<std::string>{pc("█▀.▄."), pc("██..█")}));
    EXPECT_EQ(warnings, (std::vector<std::string>{"the font t.tdf has no letter \"a\"",
                                                  "the font t.tdf has no letter \"é\""}));
    warnings.clear();
    EXPECT_EQ(f->set("", warnings).width, 0);
    EXPECT_EQ(f->set("", warnings).height, 2);
    // set only while the line is at most 2 columns wide, the letters after
    // that still named when missing
    t = f->set("ABABa", warnings, 2);
    EXPECT_EQ(picture(t), (std::vector<std::string>{pc("█▀.▄."), pc("██..█")}));
    EXPECT_EQ(warnings, (std::vector<std::string>{"the font t.tdf has no letter \"a\""}));
}

TEST(TheDraw, TheNthFontOfAFile) {
    scratch dir;
    // Each font draws its A differently, so the picture alone tells which font was picked.
    tdf one = {"One", 1, 0, {{'A', glyph(1, 1, {"1"})}}};
    tdf two = {"Two", 1, 0, {{'A', glyph(2, 1, {"22"})}}};
    tdf three = {"Three", 2, 0, {{'A', glyph(1, 3, {"3", "3", "3"}, {"01", "02", "03"})}}};
    dir.write("three.tdf", file({one, two, three}));
    dir.write("ONE.TDF", file({one}));
    std::vector<std::string> warnings;
    std::string error;
    struct {
        std::string fontname;
        std::vector<std::string> set;
    } picks[] = {
        {"three.tdf", {"1"}},
        {"three.tdf:1", {"1"}},
        {"three.tdf:2", {"22"}},
        {"three.tdf:3", {"3", "3", "3"}},
        {"ONE.TDF", {"1"}},
    };
    for (const auto &p : picks) {
        auto f = loadbigfont(dir.file(p.fontname), error);
        ASSERT_TRUE(f) << p.fontname << ": " << error;
        EXPECT_EQ(picture(f->set("A", warnings)), p.set) << p.fontname;
        EXPECT_EQ(f->name(), dir.file(p.fontname));
    }
    // The texts looked for also pin the wording: "1 font " with its space rules out a plural, and
    // "nosuch.tdf: " rules out the number being repeated when the file itself is missing.
    struct {
        std::string fontname, says;
    } bad[] = {
        {"three.tdf:4", "three.tdf:4: no such font in the file, which has 3 fonts (numbered from 1)"},
        {"three.tdf:0", "three.tdf:0: no such font in the file, which has 3 fonts"},
        {"three.tdf:99999999999", "three.tdf:99999999999: no such font in the file, which has 3 fonts"},
        {"ONE.TDF:2", "ONE.TDF:2: no such font in the file, which has 1 font "},
        {"nosuch.tdf:2", "nosuch.tdf: "},
        {"three.tdf:x", "--list-fonts"},
    };
    for (const auto &b : bad) {
        EXPECT_FALSE(loadbigfont(dir.file(b.fontname), error)) << b.fontname;
        EXPECT_NE(error.find(b.says), std::string::npos) << b.fontname << ": " << error;
    }
}

// Letters of different heights: the font as high as its highest, the
// others blank below; letters wider than they say grow.
TEST(TheDraw, LettersOfDifferentSizes) {
    // Spacing 2 gives 1 + 2 + 1 + 2 + 3 = 9 columns, the c taking three although it declares one.
    tdf mixed = {"Mixed", 1, 2, {
        {'a', glyph(1, 1, {"a"})},
        {'b', glyph(1, 3, {"b", "b", "b"})},
        {'c', glyph(1, 1, {"ccc"})},
    }};
    auto f = read(file({mixed}));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->height(), 3);
    std::vector<std::string> warnings;
    EXPECT_EQ(picture(f->set("abc", warnings)), (std::vector<std::string>{"a..b..ccc", "...b.....", "...b....."}));
}

// Files that end early or whose sizes and offsets point past their bytes:
// errors, never a read outside the file.
TEST(TheDraw, HostileFilesAreErrors) {
    std::string good = file({colourfont});
    // Overwrites as many bytes as it is given, so the file keeps its length and everything behind
    // the patch stays in place.
    auto at = [&](size_t offset, std::string bytes) {
        std::string s = good;
        s.replace(offset, bytes.size(), bytes);
        return s;
    };
    const size_t header = MAGIC.size(), offsets = header + 25, data = header + 213;
    // Used below with the size word lowered by one, from 24 to 23, so that the size agrees with
    // the file and only the missing end of B is left to complain about.
    std::string noend = good;
    noend.pop_back(); // B's closing 00h
    std::string sizeword;
    putword(sizeword, 0xFFFF);
    // 256 lies well past the 24 bytes of data in colourfont.
    std::string pastdata;
    putword(pastdata, 0x0100);
    struct {
        std::string bytes, says;
    } cases[] = {
        {"", "not a TheDraw font file"},
        {"TheDraw FONTS file", "not a TheDraw font file"},
        {MAGIC, "holds no font"},
        {MAGIC + "\x55\xaa", "holds no font"},
        {good.substr(0, header + 100), "holds no font (it ends inside the first one)"},
        {at(header, "\x55\xab"), "holds no font"},
        {at(header + 23, sizeword), "says its letters take 65535 bytes"},
        {good.substr(0, good.size() - 3), "says its letters take"},
        {at(offsets, pastdata), "the letter \"!\" lies outside the font's data"},
        {at(offsets + 2 * ('B' - '!'), pastdata), "the letter \"B\" lies outside"},
        {noend.substr(0, header + 23) + char(good[header + 23] - 1) + noend.substr(header + 24),
         "the letter \"B\" runs past the end of the font's data"},
        {at(header + 21, "\x07"), "unknown type 7"},
        {at(offsets, std::string(188, '\xff')), "has no letters"},
        {at(data, "\xff\xff"), ""}, // a letter may declare 255 x 255: drawn blank
    };
    for (const auto &c : cases) {
        std::string error;
        auto f = readthedraw(c.bytes, 1, "h.tdf", error);
        if (c.says.empty()) {
            ASSERT_TRUE(f) << error;
            std::vector<std::string> warnings;
            bigtext t = f->set("AB", warnings);
            EXPECT_EQ(t.height, 255);
            EXPECT_EQ(t.cells.size(), size_t(t.width) * size_t(t.height));
            continue;
        }
        EXPECT_FALSE(f) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // rfind from position 0 finds only a match at the very start, so the message must begin
        // with the file's name.
        EXPECT_EQ(error.rfind("h.tdf: ", 0), 0u) << error;
    }
}

// Every shorter file and every byte changed: a font or an error, and a
// font's title always as many cells as it says.
TEST(TheDraw, EveryCutAndEveryByteChanged) {
    // A second font of another type lets damage in the first one show in how the second is found.
    tdf second = {"Next", 0, 3, {{'C', glyph(2, 2, {"EF", "GH"})}}};
    std::string good = file({colourfont, second});
    // A lambda without a return value, as ASSERT_EQ requires; a failure leaves only this call and
    // the loops go on to the next damaged file.
    auto check = [](const std::string &bytes) {
        for (int which : {1, 2}) {
            std::string error;
            auto f = readthedraw(bytes, which, "f.tdf", error);
            if (!f) {
                EXPECT_FALSE(error.empty());
                continue;
            }
            std::vector<std::string> warnings;
            // Takes letters of both fonts, a space, both ends of the offset table and a byte
            // beyond it.
            bigtext t = f->set("ABC !~\xff", warnings);
            ASSERT_EQ(t.cells.size(), size_t(t.width) * size_t(t.height));
            EXPECT_EQ(t.height, f->height());
        }
    };
    for (size_t n = 0; n < good.size(); n++) check(good.substr(0, n));
    // Zero and 0D are the bytes that end letters and rows, FF is the largest size or half of an
    // absent offset, and the byte plus one shifts a size or offset slightly.
    for (size_t i = 0; i < good.size(); i++)
        for (char v : {'\x00', '\x0d', '\xff', char(good[i] + 1)}) {
            std::string s = good;
            s[i] = v;
            check(s);
        }
}

} // namespace
