// The formats of raw cells: BIN, BSAVE, XBin (plain and each compression
// type), ArtWorx and iCEDraw (with its runs).
#include <gtest/gtest.h>

#include "art.h"

using namespace drift;
using arttest::losses;
using arttest::picture;
using arttest::read;

namespace {

// Builds small files of the raw-cell formats byte by byte, reads them into a canvas and compares
// the characters, the attributes and the reported losses. The helpers make the parts that several
// tests share: 16-bit numbers with the low byte first, and XBin headers. An expected picture has
// one line per row, the characters first and then two hex digits of attribute for each cell.
// Literals with zero bytes inside are given an explicit length, since they would otherwise end at
// the first zero.
std::string u16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// Eleven bytes: five of signature, two each for width and height, the font height 10h and the
// flags. Flags of 0 still add their byte, because a char is appended and not a C string.
std::string xbheader(int w, int h, int flags) { return "XBIN\x1a" + u16(w) + u16(h) + "\x10" + static_cast<char>(flags); }

} // namespace

TEST(bin, widthFromSauceElse160OrTheOption) {
    // The literals are split because a hex escape takes every hex digit that follows: "\x1fb"
    // would be one escape, not 1Fh and then b.
    std::string cells = "a\x1f" "b\x2e" "c\x07" "d\x07";
    sauce s;
    s.datatype = 5;
    s.filetype = 1; // half the width
    s.tflags = SAUCEICE;
    canvas c = read(arttest::withsauce(cells, s), format::bin);
    EXPECT_EQ(c.width(), 2);
    EXPECT_TRUE(c.ice);
    EXPECT_EQ(picture(c, 2, 2), "ab 1F2E\ncd 0707\n");
    EXPECT_EQ(read(cells, format::bin).width(), 160);
    // Four cells at width 3 fill one row and start a second, whose other two cells stay blank in
    // 07.
    EXPECT_EQ(picture(read(cells, format::bin, 3), 3, 2), "abc 1F2E07\nd.. 070707\n");
    // a 1Ah among the cells is a cell like any other
    EXPECT_EQ(picture(read("\x1a\x1a" "e", format::bin, 2), 2, 1), "~. 1A07\n");
    EXPECT_EQ(losses(read("\x1a\x1a" "e", format::bin, 2)), "odd byte at the end ignored\n");
    // a lone end-of-file mark after the cells is none
    EXPECT_EQ(losses(read("ab\x1a", format::bin, 2)), "");
}

TEST(bsave, aDumpIsImportedUnchanged) {
    std::string cells;
    for (int i = 0; i < 2000; i++) cells += {static_cast<char>('A' + i % 26), static_cast<char>(i % 256)};
    std::string deb = std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7) + cells;
    canvas c = read(deb, format::bsave);
    ASSERT_EQ(c.height(), 25);
    page p = c.pageat(0, 0);
    EXPECT_EQ(std::string(p.begin(), p.end()), cells);
    EXPECT_EQ(losses(c), "");
    // the header says more than the file holds
    canvas cut = read(deb.substr(0, 107), format::bsave);
    // 107 bytes less the 7 of the header leave 100 of the 4000 announced, so 3900 are missing.
    EXPECT_EQ(losses(cut), "3900 bytes missing from the end of the dump its header announces\n");
}

TEST(xbin, plainCellsWithPaletteAndFontDroppedAndReported) {
    // Flags 1, 2 and 8 announce a palette, a font and bright backgrounds. The 48 bytes of palette
    // and 16 * 256 of font must come in this order, before the cells.
    std::string file = xbheader(2, 2, 1 | 2 | 8) + std::string(48, '\x3f') + std::string(16 * 256, '\x55') +
                       "a\x9f" "b\x07" "c\x07" "d\x70";
    canvas c = read(file, format::xb);
    EXPECT_TRUE(c.ice);
    EXPECT_EQ(picture(c, 2, 2), "ab 9F07\ncd 0770\n");
    EXPECT_EQ(losses(c), "palette dropped: shown in the VGA colours\nfont dropped: shown in the VGA font\n");
}

TEST(xbin, eachCompressionTypeCodesItsRun) {
    // rows of 8: two literal pairs, three characters over one attribute
    // (type 2), one character over two attributes (type 1), then a pair
    // three times (type 3); the second row ends early
    std::string body = std::string("\x01" "ab" "cd", 5) +          // type 0, count 2
                       std::string("\x82\x1e" "xyz", 5) +          // type 2, count 3: attr 1E, chars
                       std::string("\x41" "q\x4f\x2f", 4) +        // type 1, count 2: char q, attrs
                       std::string("\xc2" "#\x5a", 3);             // type 3, count 3: '#' 5A
    // The top two bits of a count byte are the type and the low six the count less one: 82h is
    // type 2, count 3. The runs hold 2 + 3 + 2 + 3 = 10 cells, so the last one crosses from row 0
    // into row 1 and six cells stay blank.
    canvas c = read(xbheader(8, 2, 4) + body, format::xb);
    EXPECT_FALSE(c.ice);
    EXPECT_EQ(picture(c, 8, 2), "acxyzqq# 62641E1E1E4F2F5A\n"
                                "##...... 5A5A070707070707\n");
    EXPECT_EQ(losses(c), "file ends before its last row: the rest left blank\n");
}

TEST(xbin, secondFontCellsAreKeptAndReported) {
    // Flag 16 announces the second font, and attribute bit 3 selects it: 08 counts as one such
    // cell, 07 does not.
    canvas c = read(xbheader(2, 1, 16) + "a\x08" "b\x07", format::xb);
    EXPECT_EQ(picture(c, 2, 1), "ab 0807\n");
    EXPECT_EQ(losses(c), "1 cell drawn from the second font shown in the first\n");
}

TEST(xbin, truncatedOrBrokenHeadersAreMessages) {
    canvas c;
    EXPECT_EQ(importart("XBIN\x1a\x01", format::xb, {}, c), "not an XBin file: no XBIN header");
    EXPECT_EQ(importart(xbheader(0, 1, 0), format::xb, {}, c), "not an XBin file: width 0");
    // Flag 2 promises a font, but the file ends right after the header.
    EXPECT_EQ(importart(xbheader(4, 1, 2), format::xb, {}, c), "not an XBin file: cut off in its palette or font");
}

TEST(adf, cellsAfterPaletteAndFontAre80WideWithIce) {
    std::string file = "\x01" + std::string(192, '\x10') + std::string(4096, '\x00');
    // 81 cells are one more than a row of 80, so the height must be 2.
    for (int i = 0; i < 81; i++) file += {'k', static_cast<char>(0x9E)};
    canvas c = read(file, format::adf);
    EXPECT_EQ(c.width(), 80);
    EXPECT_EQ(c.height(), 2);
    EXPECT_TRUE(c.ice);
    EXPECT_EQ(picture(c, 2, 2), "kk 9E9E\nk. 9E07\n");
    EXPECT_EQ(losses(c), "palette dropped: shown in the VGA colours\nfont dropped: shown in the VGA font\n");
    EXPECT_NE(importart("\x01short", format::adf, {}, c), "");
}

TEST(idf, runsRepeatAPairAndTheFontAndPaletteEndTheFile) {
    // The corners are 0,0 and 3,1, both inclusive, so the width is 3 - 0 + 1 = 4.
    std::string head = "\x04\x31\x2e\x34" + u16(0) + u16(0) + u16(3) + u16(1);
    // The word 0001h marks a run: a count of 5 and the pair to repeat follow. With a and z that
    // makes 7 cells, and the run wraps after the fourth column.
    std::string body = std::string("a\x1f", 2) + std::string("\x01\x00\x05\x00" "#\x4e", 6) + std::string("z\x07", 2);
    canvas c = read(head + body + std::string(4096, 'F') + std::string(48, 'P'), format::idf);
    EXPECT_EQ(c.width(), 4);
    EXPECT_TRUE(c.ice);
    EXPECT_EQ(picture(c, 4, 2), "a### 1F4E4E4E\n##z. 4E4E0707\n");
    EXPECT_EQ(losses(c), "font dropped: shown in the VGA font\npalette dropped: shown in the VGA colours\n");
    // without them, every byte is cells
    canvas bare = read(head + body, format::idf);
    EXPECT_EQ(picture(bare, 4, 2), "a### 1F4E4E4E\n##z. 4E4E0707\n");
    EXPECT_EQ(losses(bare), "font and palette missing from the end of the file\n");
}

TEST(idf, aHugeRunStopsAtTheCanvasBound) {
    std::string head = "\x04\x31\x2e\x34" + u16(0) + u16(0) + u16(0) + u16(0);
    std::string body;
    for (int i = 0; i < 200; i++) body += std::string("\x01\x00\xff\xff" "x\x07", 6);
    canvas c = read(head + body, format::idf);
    EXPECT_EQ(c.width(), 1);
    EXPECT_EQ(c.height(), MAXHEIGHT);
    // 200 runs of 65535 are 13107000 cells; at width 1 the canvas keeps 10000 of them.
    EXPECT_EQ(losses(c), "font and palette missing from the end of the file\n"
                         "13097000 cells below row 10000 dropped\n");
}
