// ANSI art on the ANSI.SYS screen: the immediate wrap, controls, cursor
// moves, clears, each SGR group, SAUCE's width and iCE flag.
#include <gtest/gtest.h>

#include "art.h"

using namespace drift;
using arttest::picture;
using arttest::read;

namespace {

// A fixture 4 columns wide, shown 4 by 3.
std::string ans4(const std::string &bytes) {
    // The record alone gives the width of 4, since read is passed none. Rows the art never reaches
    // are drawn as blanks in 07.
    return picture(read(arttest::withsauce(bytes, arttest::textrecord(4)), format::ans), 4, 3);
}

} // namespace

// The cursor moves on as soon as column 4 is filled: after "abcd" it is already on row 2, so CR LF
// takes it to row 3, where "ef" lands.
TEST(ansi, theWrapIsImmediate) {
    // a full row then CR LF leaves an empty row, as on DOS
    EXPECT_EQ(ans4("abcd\r\nef"), "abcd 07070707\n"
                                  ".... 07070707\n"
                                  "ef.. 07070707\n");
    // a lone LF is a new line too; CR goes back to column 1
    EXPECT_EQ(ans4("ab\ncd\rX"), "ab.. 07070707\n"
                                 "Xd.. 07070707\n"
                                 ".... 07070707\n");
}

TEST(ansi, controlsBelowSpaceAreGlyphsExceptCrLfTab) {
    // With no record the width of 12 is passed in. The literal is split before "a" because a hex
    // escape takes in every hex digit that follows.
    canvas c = read("\x03\tx\x7f\x1b" "a", format::ans, 12);
    EXPECT_EQ(c.at(0, 0).ch, 0x03);
    EXPECT_EQ(c.at(8, 0).ch, 'x'); // TAB: column 9
    EXPECT_EQ(c.at(9, 0).ch, 0x7F);
    EXPECT_EQ(c.at(10, 0).ch, 0x1B); // a lone ESC is its glyph
    EXPECT_EQ(c.at(11, 0).ch, 'a');
}

// Moves stop at the edges and do not wrap: in the third row 9C stops at column 4, writing "a"
// there wraps to row 2, and 9D stays in column 1. A position of 0 counts as 1.
TEST(ansi, cursorMovesClampAndSaveRestore) {
    struct row {
        const char *bytes, *want;
    } rows[] = {
        {"\x1b[2;3Hx\x1b[Hy", "y... 07070707\n..x. 07070707\n.... 07070707\n"},
        {"\x1b[3;1fa\x1b[2Ab\x1b[9Ac", ".bc. 07070707\n.... 07070707\na... 07070707\n"},
        {"\x1b[9Ca\x1b[9Db\x1b[Bc", "...a 07070707\nb... 07070707\n.c.. 07070707\n"},
        {"a\x1b[s\x1b[3;3Hb\x1b[uc", "ac.. 07070707\n.... 07070707\n..b. 07070707\n"},
        {"\x1b[0;0Hq", "q... 07070707\n.... 07070707\n.... 07070707\n"},
    };
    for (const row &r : rows) EXPECT_EQ(ans4(r.bytes), r.want) << r.bytes;
}

// A clear reaches only rows the art has already used. Before 2J "ef" stood on row 3, so three rows
// turn 17; before J eight letters had filled two rows, so row 3 keeps 07.
TEST(ansi, clearsFillInTheCurrentAttribute) {
    struct row {
        const char *bytes, *want;
    } rows[] = {
        // 2J: the canvas so far, then home
        {"abcd\r\nef\x1b[44m\x1b[2Jx", "x... 17171717\n.... 17171717\n.... 17171717\n"},
        // J: from the cursor to the end
        {"abcdefgh\x1b[1;3H\x1b[41m\x1b[J", "ab.. 07074747\n.... 47474747\n.... 07070707\n"},
        // K: to the end of the row
        {"abcdefgh\x1b[1;2H\x1b[42m\x1b[K", "a... 07272727\nefgh 07070707\n.... 07070707\n"},
    };
    for (const row &r : rows) EXPECT_EQ(ans4(r.bytes), r.want) << r.bytes;
}

TEST(ansi, eachSgrGroupGivesItsAttribute) {
    struct row {
        const char *sgr;
        int start; // attribute set before, by its own sequence
        const char *before;
        // The whole attribute byte: foreground in the low four bits, background above it, blink or
        // bright background in bit 7. ANSI numbers red 1 and blue 4 where VGA has them the other
        // way round, so 31;44 is 14h, and reversed 41h.
        int want;
    } rows[] = {
        {"0", 0, "1;5;44", 0x07},     {"1", 0, "", 0x0F},        {"1;2", 0, "", 0x07},
        {"1;22", 0, "", 0x07},        {"1;21", 0, "", 0x07},     {"5", 0, "", 0x87},
        {"5;25", 0, "", 0x07},        {"7", 0, "31;44", 0x41},   {"7", 0, "1;5;31;44", 0xC9},
        {"7;27", 0, "31;44", 0x14},   {"8", 0, "31;44", 0x11},   {"30", 0, "", 0x00},
        {"31", 0, "", 0x04},          {"32", 0, "", 0x02},       {"33", 0, "", 0x06},
        {"34", 0, "", 0x01},          {"35", 0, "", 0x05},       {"36", 0, "", 0x03},
        {"37", 0, "", 0x07},          {"41", 0, "", 0x47},       {"46", 0, "", 0x37},
        {"39", 0, "31;44", 0x17},     {"49", 0, "31;44", 0x04},  {"91", 0, "", 0x0C},
        {"104", 0, "", 0x97},         {"", 0, "1;31", 0x07},     {"38;5;9", 0, "", 0x0C},
        {"38;5;4", 0, "", 0x01},      {"38;2;170;85;0", 0, "", 0x06},
        {"48;5;21", 0, "", 0x17},     {"1;33;44", 0, "", 0x1E},
    };
    for (const row &r : rows) {
        // An empty before sends no first sequence. "31;44" and "7" become ESC[31;44m ESC[7m x, so
        // the second sequence must build on the state left by the first.
        std::string bytes = std::string(r.before[0] ? "\x1b[" : "") + r.before + (r.before[0] ? "m" : "") +
                            "\x1b[" + r.sgr + "mx";
        canvas c = read(bytes, format::ans);
        EXPECT_EQ(c.at(0, 0).attr, r.want) << "ESC[" << r.before << "m ESC[" << r.sgr << "m";
    }
}

TEST(ansi, colourOutsideVgaIsQuantisedAndCounted) {
    // 250,90,90 lies closest to VGA's 255,85,85. Palette entry 196 is pure red, 255,0,0, which is
    // nearer to 170,0,0 than to 255,85,85, hence 04 and not 0C. Entry 1 maps straight to VGA red,
    // so the report counts two.
    canvas c = read("\x1b[38;2;250;90;90mx\x1b[38;5;196my\x1b[38;5;1mz", format::ans);
    EXPECT_EQ(c.at(0, 0).attr, 0x0C);
    EXPECT_EQ(c.at(1, 0).attr, 0x04);
    EXPECT_EQ(c.at(2, 0).attr, 0x04);
    EXPECT_EQ(arttest::losses(c), "2 colours quantised to the nearest VGA colour\n");
}

// The four letters just fill the row, so a parameter or final byte leaking through as a glyph
// would shift them and show up.
TEST(ansi, otherSequencesAreConsumedToTheirFinalByte) {
    EXPECT_EQ(ans4("\x1b[?7ha\x1b[=7lb\x1b[?25lc\x1b[1;2;3zd"), "abcd 07070707\n"
                                                                 ".... 07070707\n"
                                                                 ".... 07070707\n");
}

TEST(ansi, theStreamEndsAtSubOrTheRecord) {
    // SUB ends the art even with no record behind it. The literal is split because "c" and "d" are
    // hex digits too.
    canvas c = read("ab\x1a" "cd", format::ans);
    EXPECT_EQ(picture(c, 4, 1), "ab.. 07070707\n");
    // SAUCE: title and iCE kept, width from TInfo1
    sauce s = arttest::textrecord(2, true);
    s.author = "mara";
    c = read(arttest::withsauce("\x1b[5mabc", s), format::ans);
    EXPECT_EQ(c.width(), 2);
    EXPECT_TRUE(c.ice);
    EXPECT_EQ(c.title, "Test");
    EXPECT_EQ(c.author, "mara");
    EXPECT_EQ(picture(c, 2, 2), "ab 8787\nc. 8707\n");
}

// Bright backgrounds and blink share bit 7. Art using only the first can be read as iCE; once 5
// appears as well, the bit stays blink and the loss is reported.
TEST(ansi, brightBackgroundsWithoutBlinkMeanIce) {
    EXPECT_TRUE(read("\x1b[104mx", format::ans).ice);
    canvas c = read("\x1b[104mx\x1b[5my", format::ans);
    EXPECT_FALSE(c.ice);
    EXPECT_EQ(arttest::losses(c), "bright backgrounds shown as blink where the art also blinks (use --ice)\n");
}

TEST(ansi, aFontOtherThanVgaIsReported) {
    sauce s = arttest::textrecord(80);
    s.font = "Amiga Topaz 1";
    canvas c = read(arttest::withsauce("x", s), format::ans);
    // The whole report is compared, so an extra loss would fail this too.
    EXPECT_EQ(arttest::losses(c), "font \"Amiga Topaz 1\" not kept: shown in the VGA font\n");
}
