// The canvas: blank cells, growth, clears, pages and the bounds.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "import/canvas.h"

using namespace drift;
using arttest::picture;

TEST(canvas, cellsNeverWrittenAreSpacesInGrey) {
    canvas c(4);
    c.put(1, 1, {'x', 0x1F});
    EXPECT_EQ(c.height(), 2);
    EXPECT_EQ(picture(c, 4, 3), ".... 07070707\n"
                                ".x.. 071F0707\n"
                                ".... 07070707\n");
}

TEST(canvas, clearsCoverTheRowsTheyReachUntilWrittenAgain) {
    canvas c(3);
    for (int y = 0; y < 3; y++) c.put(0, y, {'a', 0x07});
    c.clearbelow(1, {' ', 0x40});
    c.put(2, 2, {'b', 0x07}); // a row written after the clear keeps the rest cleared
    c.clearall({' ', 0x10});
    c.put(0, 0, {'c', 0x07});
    c.put(0, 3, {'d', 0x07}); // a row the clears never reached is blank
    EXPECT_EQ(picture(c, 3, 4), "c.. 071010\n"
                                "... 101010\n"
                                "... 101010\n"
                                "d.. 070707\n");
    c.clearbelow(2, {' ', 0x20});
    c.clearrow(0, 1, {' ', 0x30});
    EXPECT_EQ(picture(c, 3, 4), "c.. 073030\n"
                                "... 101010\n"
                                "... 202020\n"
                                "... 202020\n");
}

TEST(canvas, aPageIsTheWindowAtItsCornerAndBlankBeyondTheCanvas) {
    canvas c(100);
    c.put(81, 30, {'z', 0x4E});
    page p = c.pageat(80, 29);
    EXPECT_EQ(picture(p, 3, 2), "... 070707\n"
                                ".z. 074E07\n");
    EXPECT_EQ(c.pageat(0, 0)[0], ' ');
}

TEST(canvas, pageLossCountsRowsAndColumnsWithContentOutsideThePage) {
    canvas c(120);
    c.put(0, 0, {'a', 0x07});
    c.put(99, 38, {'b', 0x07});
    c.put(5, 45, {' ', 0x07}); // blank: not counted
    std::string text;
    for (const loss &l : c.pageloss(0, 0, false)) text += l.text() + "\n";
    EXPECT_EQ(text, "14 rows below row 25 not in the page (use --split)\n"
                    "20 columns right of column 80 not in the page (use --at)\n");
    text.clear();
    for (const loss &l : c.pageloss(20, 10, true)) text += l.text() + "\n";
    EXPECT_EQ(text, "10 rows above row 11 not in the page (use --at)\n"
                    "20 columns left of column 21 not in the page (use --at)\n");
}

// What the page losses and bit 7 must be, read a cell at a time.
struct bycell {
    int top = -1, bottom = -1, left = -1, right = -1;
    bool bit7 = false;
    explicit bycell(const canvas &c) {
        for (int y = 0; y < c.height(); y++)
            for (int x = 0; x < c.width(); x++) {
                cell k = c.at(x, y);
                bit7 |= (k.attr & 0x80) != 0;
                bool glyphless = k.ch == ' ' || k.ch == 0 || k.ch == 0xFF;
                if (glyphless && (k.attr & 0x70) == 0 && !(c.ice && (k.attr & 0x80))) continue;
                if (top < 0) top = y;
                bottom = y;
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
    }
};

// Rows read whole where a clear covers them: the same losses and bit 7
// as reading every cell, on canvases of writes, row clears and clears
// below in any order.
TEST(canvas, pageLossAndBit7AgreeWithReadingEveryCell) {
    unsigned seed = 99;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const cell kinds[] = {{' ', 0x07}, {'x', 0x07}, {' ', 0x40}, {0, 0x07}, {0xFF, 0x87}, {' ', 0x80}, {'y', 0x8F}};
    for (int trial = 0; trial < 300; trial++) {
        canvas c(static_cast<int>(1 + next() % 130));
        c.ice = next() % 2;
        int ops = static_cast<int>(next() % 12);
        for (int k = 0; k < ops; k++) {
            int x = static_cast<int>(next() % 140), y = static_cast<int>(next() % 60);
            cell what = kinds[next() % 7];
            switch (next() % 4) {
            case 0:
            case 1: c.put(x, y, what); break;
            case 2: c.clearrow(y, x, what); break;
            default: c.clearbelow(y, what); break;
            }
        }
        bycell want(c);
        SCOPED_TRACE(trial);
        EXPECT_EQ(c.usesbit7(), want.bit7);
        int x = static_cast<int>(next() % 100), y = static_cast<int>(next() % 40);
        std::vector<loss> got = c.pageloss(x, y, false);
        std::vector<uint64_t> expect;
        if (want.top >= 0)
            // art above or left of the page counts no further than the art goes
            for (int n : {std::min(y, want.bottom + 1) - want.top, want.bottom - (y + 24),
                          std::min(x, want.right + 1) - want.left, want.right - (x + 79)})
                if (n > 0) expect.push_back(static_cast<uint64_t>(n));
        // a page below or right of all the art says so first, uncounted
        bool blank = want.top >= 0 && (y > want.bottom || x > want.right);
        ASSERT_EQ(got.size(), expect.size() + blank);
        if (blank) {
            EXPECT_EQ(got[0].text().rfind("the page at ", 0), 0u) << got[0].text();
        }
        for (size_t i = 0; i < expect.size(); i++) EXPECT_EQ(got[i + blank].count, expect[i]);
    }
}

TEST(canvas, staysWithinItsBoundsAndSaysWhatItDropped) {
    canvas c(5000);
    EXPECT_EQ(c.width(), MAXWIDTH);
    EXPECT_FALSE(c.put(0, MAXHEIGHT, {'x', 7}));
    EXPECT_FALSE(c.put(MAXWIDTH, 0, {'x', 7}));
    EXPECT_TRUE(c.put(MAXWIDTH - 1, MAXHEIGHT - 1, {'x', 7}));
    EXPECT_EQ(c.height(), MAXHEIGHT);
    c.finish();
    EXPECT_EQ(arttest::losses(c), "3976 columns beyond column 1024 dropped\n"
                                  "1 cell below row 10000 dropped\n");
}
