// The text formats beside ANSI: PCBoard's @ codes, Avatar's controls and
// UTF-8 with its fallback and report.
#include <gtest/gtest.h>

#include "art.h"

using namespace drift;
using arttest::losses;
using arttest::picture;
using arttest::read;

TEST(pcboard, colourCodesClearsAndOtherMacros) {
    struct row {
        const char *bytes, *want;
    } rows[] = {
        {"@X1Fab@X8ec", "abc. 1F1F8E07\n.... 07070707\n"},
        {"@x4eab", "ab.. 4E4E0707\n.... 07070707\n"},
        // not a colour: kept as text
        {"@XZ1a", "@XZ1 07070707\na... 07070707\n"},
        {"ab@X2F@CLS@c", "c... 2F2F2F2F\n.... 07070707\n"},
        {"@USER@", "@USE 07070707\nR@.. 07070707\n"},
        // ANSI among the codes: bright stays
        {"@X1Fa\x1b[31mb", "ab.. 1F1C0707\n.... 07070707\n"},
    };
    for (const row &r : rows) {
        canvas c = read(r.bytes, format::pcboard, 4);
        EXPECT_EQ(picture(c, 4, 2), r.want) << r.bytes;
    }
}

TEST(avatar, controlCodes) {
    struct row {
        std::string bytes;
        const char *want;
    } rows[] = {
        // 16 01 a: attribute; 16 02: blink on
        {"\x16\x01\x1e" "a\x16\x02" "b", "ab.. 1E9E0707\n.... 07070707\n"},
        // 19 c n: repeat
        {"\x19#\x05" "z", "#### 07070707\n#z.. 07070707\n"},
        // 0C: clear in 03h
        {"abc\x0c" "d", "d... 03030303\n.... 07070707\n"},
        // cursor up, down, left, right; goto row 2 column 3
        {std::string("a\x16\x04" "b\x16\x03" "c\x16\x05\x16\x05" "d\x16\x06" "e\x16\x08\x02\x03" "f"),
         "adce 07070707\n.bf. 07070707\n"},
        // 16 07: clear to the end of the row in the attribute
        {"abcd\x16\x01\x40\x16\x08\x01\x02\x16\x07", "a... 07404040\n.... 07070707\n"},
        // ANSI among the codes
        {"\x1b[1;32ma", "a... 0A070707\n.... 07070707\n"},
    };
    for (const row &r : rows) {
        canvas c = read(r.bytes, format::avatar, 4);
        EXPECT_EQ(picture(c, 4, 2), r.want) << r.bytes;
    }
    // cut off in a command: what came before stays
    EXPECT_EQ(picture(read("ab\x16", format::avatar, 4), 4, 1), "ab.. 07070707\n");
    EXPECT_EQ(picture(read("ab\x19x", format::avatar, 4), 4, 1), "ab.. 07070707\n");
}

TEST(utf8, characterThroughCodePage437AndItsGlyphs) {
    canvas c = read("\u263a\u2665 \u2500\u2502\u2588\u00e9\u00a3\u2302", format::utf8);
    std::string codes;
    for (int x = 0; x < 9; x++) codes += static_cast<char>(c.at(x, 0).ch);
    EXPECT_EQ(codes, "\x01\x03 \xc4\xb3\xdb\x82\x9c\x7f");
    EXPECT_EQ(losses(c), "");
}

TEST(utf8, theFallbackTableAndItsReport) {
    struct row {
        const char *text;
        uint8_t want;
    } rows[] = {
        {"\u256d", 0xDA}, {"\u256f", 0xD9}, {"\u2501", 0xCD}, {"\u2503", 0xBA}, {"\u250f", 0xC9},
        {"\u201c", '"'},  {"\u2019", '\''}, {"\u2014", '-'},  {"\u2013", '-'},  {"\u2026", '.'},
        {"\u2594", 0xDF}, {"\u258e", 0xDD}, {"\u2713", 0xFB}, {"\u00c0", 'A'},
    };
    for (const row &r : rows) {
        canvas c = read(r.text, format::utf8);
        EXPECT_EQ(c.at(0, 0).ch, r.want) << r.text;
        EXPECT_EQ(losses(c), "1 character outside code page 437 drawn as its nearest shape\n") << r.text;
    }
    canvas c = read("\u4e2d\u6587 \U0001F600 \u05d0 e\u0301", format::utf8);
    EXPECT_EQ(picture(c, 8, 1), "??.?.?.e 0707070707070707\n");
    EXPECT_EQ(losses(c), "4 characters with no code page 437 shape drawn as ?\n"
                         "3 wide characters given one column instead of two\n"
                         "1 combining mark or zero-width character dropped\n");
}

TEST(utf8, sgrOscAndTheDeferredWrap) {
    // a full row and its line end make one row, as on a terminal
    canvas c = read("\x1b]0;title\a\x1b]8;;http://x\x1b\\abcd\x1b]8;;\x1b\\\n\x1b[1;44me\x1b[0mf\n", format::utf8, 4);
    EXPECT_EQ(picture(c, 4, 2), "abcd 07070707\nef.. 1F070707\n");
    // a character after a full row wraps then
    EXPECT_EQ(picture(read("abcde", format::utf8, 4), 4, 2), "abcd 07070707\ne... 07070707\n");
}

TEST(utf8, bytesThatAreNotUtf8AreCodePage437) {
    canvas c = read("a\xb0\xdbz", format::utf8);
    EXPECT_EQ(c.at(1, 0).ch, 0xB0);
    EXPECT_EQ(c.at(2, 0).ch, 0xDB);
    EXPECT_EQ(losses(c), "2 bytes not UTF-8 read as code page 437\n");
}
