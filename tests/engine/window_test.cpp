// The document window: rows, colour escapes, the page number line and
// clipping at the screen's edges.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

#include "engine.h"
#include "headless.h"
#include "host.h"

using namespace testing_support;

namespace {

// Rows and pages are drawn by the engine into headless video memory, then read back as characters
// and attributes and compared with expected values. SetUp installs the console, sets the colour
// mode and finds the video memory before a test draws; layout then fills the engine's global
// window settings and its line table. The colour state is global too and carries from one draw to
// the next, so tests set it or rely on what the last draw left. Later tests cover clipping, and
// one compares drawrow with a plain cell-by-cell drawing over pseudo-random lines and positions.
class window : public ::testing::Test {
protected:
    // Storage behind linetable: drawing edits these lines in place, so they must be writable.
    // There is room for 8 lines of 199 characters and the NUL.
    char lines[8][200];
    void SetUp() override {
        con::headless::install();
        textmode(C80);
        findvideo();
        prog = LUMORA;
        boldbit = blinkbit = 0;
        for (int i = 0; i < MAXLINES; i++) linetable[i] = nullptr;
    }
    void TearDown() override {
        // The table is global and points into this fixture's own array, so the pointers must not
        // outlive the test.
        for (int i = 0; i < MAXLINES; i++) linetable[i] = nullptr;
        prog = LUMORA;
        boldbit = blinkbit = 0;
        con::shutdown();
    }
    // Window at row 1, column 1 of the given width; lines as given.
    void layout(int rows, int cols, int attr, std::vector<std::string> text) {
        // Takes at most 8 lines and does not check this. boldbit and blinkbit are left alone,
        // which lets a test carry them from one layout to the next.
        winrows = static_cast<int16_t>(rows);
        wincols = static_cast<int16_t>(cols);
        wintop = winleft = 1;
        docattr = static_cast<int16_t>(attr);
        drawattr = static_cast<unsigned char>(attr);
        for (size_t i = 0; i < text.size(); i++) {
            snprintf(lines[i], sizeof lines[i], "%s", text[i].c_str());
            linetable[i] = lines[i];
        }
        linecount = static_cast<int16_t>(text.size());
    }
};

TEST_F(window, threeLettersFillTheRowWithSpaces) {
    for (int p : {LUMORA, VESPIN}) {
        prog = p;
        // The text is exactly 10 characters, so both programs show the same row: lumora ends the
        // line at the line feed, vespin makes it a space and draws the spaces after it. Reading 11
        // columns also checks that the cell right of the window stays blank.
        layout(1, 10, 0x1F, {"abc\n      "});
        drawrow(1, 1, linetable[0]);
        EXPECT_EQ(rowtext(videobuf, 1, 1, 11), "abc        ") << p;
        EXPECT_EQ(rowattrs(videobuf, 1, 1, 10), std::vector<unsigned char>(10, 0x1F));
    }
}

TEST_F(window, escapeParametersGiveTheseAttributes) {
    // start is the attribute before the row, want the one after it. For 1;31 from 0x1F, the 1 sets
    // the bold bit 8, then 31 gives 0x14, and 0x14 with 8 is 0x1C. For 47 from 0x9F the high bit
    // is lost, 0x7F, because blinkbit is 0.
    struct row { const char *seq; int start; int boldbit, blinkbit; int want; } rows[] = {
        {"\x1b[31m", 0x1F, 0, 0, 0x14},
        {"\x1b[1;31m", 0x1F, 0, 0, 0x1C},
        {"\x1b[44m", 0x1F, 0, 0, 0x1F},
        {"\x1b[44m", 0x0E, 0, 0, 0x1E},
        {"\x1b[44m", 0x0E, 0, 0x80, 0x9E},
        {"\x1b[5;47m", 0x1F, 0, 0, 0xFF},
        {"\x1b[47m", 0x9F, 0, 0, 0x7F},
        {"\x1b[0m", 0x4E, 8, 0x80, 0x1F},
        {"\x1b[0", 0x4E, 0, 0, 0x1F},
        {"\x1b;0m", 0x4E, 0, 0, 0x1F},
        {"\x1b[7m", 0x1E, 0, 0, 0xE1},
        {"\x1b[8m", 0x14, 0, 0, 0x15},
        {"\x1b[3xm", 0x10, 0, 0, 0x17},
        {"\x1b[4xm", 0x01, 0, 0, 0x71},
        {"\x1b[39m", 0x1A, 0, 0, 0x1F},
        {"\x1b[2m", 0x1A, 8, 0, 0x1A},
        {"\x1b[32m", 0x10, 8, 0, 0x1A},
        {"\x1b[m", 0x1A, 0, 0, 0x1A},
    };
    for (const row &r : rows) {
        layout(1, 4, 0x1F, {std::string(r.seq) + "ab"});
        // Must follow layout, which sets drawattr to 0x1F. docattr keeps 0x1F, the value a 0
        // parameter goes back to.
        drawattr = static_cast<unsigned char>(r.start);
        boldbit = static_cast<unsigned char>(r.boldbit);
        blinkbit = static_cast<unsigned char>(r.blinkbit);
        drawrow(1, 1, linetable[0]);
        EXPECT_EQ(rowtext(videobuf, 1, 1, 4), "ab  ") << r.seq + 1;
        EXPECT_EQ(drawattr, r.want) << std::hex << r.seq + 1;
        EXPECT_EQ(rowattrs(videobuf, 1, 1, 1)[0], r.want) << r.seq + 1;
    }
}

TEST_F(window, unknownCharactersOfASequenceAreDrawn) {
    // A parameter other than 3 or 4 takes one character, so in 22m the second 2 ends the sequence
    // and is drawn. In the last row the first m is taken as the parameter and the second as the
    // end of the sequence, leaving only a and b.
    struct row { const char *line; const char *shown; } rows[] = {
        {"\x1b[22mX", "2mX "},
        {"\x1b[2JX", "JX  "},
        {"\x1bXY", "XY  "},
        {"\x1b[1;2;3mX", "X   "},
        {"a\x1b[mmb", "ab  "},
    };
    for (const row &r : rows) {
        layout(1, 4, 0x07, {r.line});
        drawrow(1, 1, linetable[0]);
        EXPECT_EQ(rowtext(videobuf, 1, 1, 4), r.shown) << r.line + 1;
    }
}

TEST_F(window, sequencesCutByTheLineEndStopThere) {
    for (const char *l : {"ab\x1b", "ab\x1b[", "ab\x1b[3", "ab\x1b[1;", "ab\x1b[4"}) {
        char buf[16] = {};
        snprintf(buf, sizeof buf, "%s", l);
        buf[strlen(buf) + 1] = 'Z'; // a byte past the terminator must never be read as text
        // Six columns for two letters force the row to go on past the line's end, where stepping
        // over the terminator would show the Z.
        layout(1, 6, 0x07, {});
        linetable[0] = buf;
        drawrow(1, 1, buf);
        EXPECT_EQ(rowtext(videobuf, 1, 1, 6), "ab    ") << l + 2;
    }
}

TEST_F(window, colourWordsAndTheirReset) {
    layout(2, 12, 0x1F, {"\x1b[31mred\x1b[0m white", "plain"});
    drawpage(0);
    EXPECT_EQ(rowtext(videobuf, 1, 1, 12), "red white   ");
    auto a = rowattrs(videobuf, 1, 1, 12);
    EXPECT_EQ(a[0], 0x14);
    EXPECT_EQ(a[2], 0x14);
    EXPECT_EQ(a[3], 0x1F);
    EXPECT_EQ(rowattrs(videobuf, 2, 1, 1)[0], 0x1F);
}

TEST_F(window, anUnresetColourCarriesOnToLaterRowsAndPages) {
    layout(2, 8, 0x1F, {"top", "\x1b[42mgreen", "next"});
    linecount = 3;
    drawpage(0);
    EXPECT_EQ(rowattrs(videobuf, 1, 1, 1)[0], 0x1F);
    EXPECT_EQ(rowattrs(videobuf, 2, 1, 1)[0], 0x2F);
    EXPECT_EQ(rowattrs(videobuf, 3, 1, 1)[0], 0x2F) << "the page number line too";
    // No layout comes between the two pages, so drawattr still holds 0x2F from the green row.
    drawpage(0);
    EXPECT_EQ(rowattrs(videobuf, 1, 1, 1)[0], 0x2F) << "the next redraw starts where the last left";
}

TEST_F(window, boldCarriesIntoTheNextDocument) {
    layout(1, 8, 0x1F, {"\x1b[1mbold"});
    drawrow(1, 1, linetable[0]);
    drawattr = 0x1F; // the next load
    layout(1, 8, 0x1F, {"\x1b[32mgreen"});
    drawattr = 0x1F;
    drawrow(1, 1, linetable[0]);
    // The new document resets drawattr but not boldbit: 32 turns 0x1F into 0x12, and the bold bit
    // 8 left by the first line makes it 0x1A.
    EXPECT_EQ(drawattr, 0x1A);
}

TEST_F(window, drawingChangesTheStoredLine) {
    layout(1, 10, 0x07, {"a\tb\nrest"});
    drawrow(1, 1, linetable[0]);
    EXPECT_EQ(rowtext(videobuf, 1, 1, 10), "a b       ");
    EXPECT_STREQ(linetable[0], "a b") << "tab to space, line feed to the end";
    prog = VESPIN;
    // The literal is split after \x1b because a hex escape takes every hex digit that follows, and
    // the letter a is one.
    layout(1, 6, 0x07, {"\x1b" "a\nbcde"});
    drawrow(1, 1, linetable[0]);
    EXPECT_EQ(rowtext(videobuf, 1, 1, 6), "\x1b" "a bcd");
    EXPECT_STREQ(linetable[0], "\x1b" "a bcde") << "vespin: line feed to space, the rest untouched";
}

TEST_F(window, vespinDrawsEveryCellInDocattr) {
    prog = VESPIN;
    layout(1, 8, 0x2E, {"\x1b[31mab"});
    drawpage(0);
    EXPECT_EQ(rowtext(videobuf, 1, 1, 8), "\x1b[31mab ");
    EXPECT_EQ(rowattrs(videobuf, 1, 1, 8), std::vector<unsigned char>(8, 0x2E));
    EXPECT_EQ(rowattrs(videobuf, 2, 1, 8), std::vector<unsigned char>(8, 0x2E));
}

TEST_F(window, pageNumberLines) {
    // The page is top divided by rows, rounded up, plus 1: top 21 with 20 rows gives 2 + 1 = 3.
    // left is half the spare width rounded down: (60 - 7) / 2 = 26 for the seven characters of
    // page 123.
    struct row { int cols, rows, top; const char *text; size_t left; } rows[] = {
        {60, 20, 0, "- 1 -", 27},
        {60, 20, 1, "- 2 -", 27},
        {60, 20, 20, "- 2 -", 27},
        {60, 20, 21, "- 3 -", 27},
        {60, 1, 11, "- 12 -", 27},
        {60, 1, 122, "- 123 -", 26},
        {10, 2, 0, "- 1 -", 2},
        {5, 2, 0, "- 1 -", 0},
    };
    for (const row &r : rows) {
        std::vector<std::string> text(static_cast<size_t>(std::min(r.rows, 8)), "x");
        layout(r.rows > 8 ? 8 : r.rows, r.cols, 0x07, text);
        winrows = static_cast<int16_t>(r.rows);
        // Puts the page number line, at wintop + winrows, on row 25, the last of the screen.
        wintop = static_cast<int16_t>(25 - r.rows);
        drawpage(static_cast<int16_t>(r.top));
        std::string page = rowtext(videobuf, 25, 1, r.cols);
        size_t len = strlen(r.text);
        EXPECT_EQ(page, std::string(r.left, ' ') + r.text + std::string(r.cols - len - r.left, ' ')) << r.top;
    }
}

TEST_F(window, offScreenWindowsAreClipped) {
    // The sizes and positions reach the ends of int16_t. Even the largest window, placed at
    // -32768, has its page number line at row -32768 + 32767 = -1, still above the screen.
    struct row { int rows, cols, top, left; } rows[] = {
        {30, 80, 1, 1}, {5, 100, 1, 1}, {5, 40, 23, 60}, {5, 40, -2, -10}, {3, 20, 24, 70},
        {32767, 32767, -32768, -32768}, {0, 10, 1, 1}, {10, 0, 1, 1}, {-4, -4, 1, 1}, {3, 2, 1, 1},
    };
    std::vector<std::string> text(8, "abcdefghijklmnopqrstuvwxyz");
    for (const row &r : rows) {
        layout(1, 1, 0x07, text);
        winrows = static_cast<int16_t>(r.rows);
        wincols = static_cast<int16_t>(r.cols);
        wintop = static_cast<int16_t>(r.top);
        winleft = static_cast<int16_t>(r.left);
        drawpage(0); // under the sanitizers a write outside video memory fails here
    }
    layout(1, 1, 0x07, text);
    winrows = 0;
    // Clears characters and attributes alike, so that even a blank drawn by mistake would show as
    // a byte other than 0.
    memset(videobuf, 0, 4000);
    drawpage(0);
    for (int i = 0; i < 4000; i++) ASSERT_EQ(videobuf[i], 0) << "a window of no rows draws nothing";
    layout(1, 3, 0x07, {"abc"});
    drawpage(0);
    EXPECT_EQ(rowtext(videobuf, 2, 1, 3), "- 1") << "a narrow window shows the start of the page text";
}

// Rows off the screen are not drawn, but in lumora their colour escapes
// carry on to the next page, and in both their lines change as drawn rows
// do: a later print sees the same text whether the row was on the screen.
TEST_F(window, rowsOffTheScreenStillCarryTheirEscapesAndChangeTheirLines) {
    // From 24 the fourth and fifth lines fall on rows 27 and 28, below the screen; from -4 they
    // fall on rows -1 and 0, above it.
    for (int wintopat : {24, -4}) {
        SCOPED_TRACE(wintopat);
        prog = LUMORA;
        layout(8, 10, 0x1F, {"a", "b", "c", "\x1b[42mgreen\n", "t\tab\n", "e"});
        wintop = static_cast<int16_t>(wintopat);
        linecount = 6;
        drawpage(0);
        EXPECT_STREQ(linetable[3], "\x1b[42mgreen");
        EXPECT_STREQ(linetable[4], "t ab");
        wintop = 1;
        drawpage(0);
        EXPECT_EQ(rowattrs(videobuf, 1, 1, 1)[0], 0x2F) << "the escape of a row off the screen carried on";

        prog = VESPIN;
        layout(8, 10, 0x1F, {"a", "b", "c", "d\ne\r"});
        wintop = static_cast<int16_t>(wintopat);
        drawpage(0);
        EXPECT_STREQ(linetable[3], "d e ");
    }
}

// The cell-at-a-time drawing the row drawing must match: escapes, tabs
// and line ends as the PC program reads them, the cells off the screen
// left alone.
namespace reference {

// Index is the digit of a 3x or 4x parameter, value the PC colour: 31 gives 4 and 34 gives 1, as
// the two orders swap red and blue.
const unsigned char pccolour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
unsigned char attr, bold, blink;

// Applies one parameter at p to the attribute and returns how many characters it used, 1 or 2.
// Bold and blink are merged in at the end, so they survive a colour change that has just
// overwritten their bits.
int param(const char *p) {
    int examined = 1;
    unsigned char second = static_cast<unsigned char>(p[1]);
    switch (p[0]) {
    case '0': attr = static_cast<unsigned char>(docattr & 0xFF), bold = blink = 0; break;
    case '1': bold = 8; break;
    case '3':
        attr = second >= '0' && second <= '7' ? static_cast<unsigned char>((attr & 0xF0) | pccolour[second - '0'])
                                              : static_cast<unsigned char>(attr | 0x07);
        // With the terminator as second character only one is used, so the caller stops on the NUL
        // and not past it.
        if (second) examined = 2;
        break;
    case '4':
        attr = second >= '0' && second <= '7'
                   ? static_cast<unsigned char>((attr & 0x0F) | (pccolour[second - '0'] << 4))
                   : static_cast<unsigned char>(attr | 0x70);
        if (second) examined = 2;
        break;
    case '5': blink = 0x80; break;
    // Swaps the two halves: 0x1E gives 0x1E1 in int arithmetic, and the cast keeps 0xE1.
    case '7': attr = static_cast<unsigned char>((attr << 4) | (attr >> 4)); break;
    case '8': attr = static_cast<unsigned char>(attr | (attr >> 4)); break;
    default: break;
    }
    attr = static_cast<unsigned char>(attr | bold | blink);
    return examined;
}

void lumora(int col, int row, char *line) {
    int pos = 0;
    for (int i = 0; i < wincols; i++) {
        // Escapes take no column, so pos runs ahead of i, and several in a row are read before one
        // cell is drawn. Those after the last column's character are not read at all.
        while (line[pos] == 0x1B) {
            pos++;
            if (line[pos] == '[' || line[pos] == ';') {
                do {
                    pos++;
                    if (!line[pos]) break;
                    pos += param(line + pos);
                } while (line[pos] == ';');
            }
            if (line[pos] == 'm' || line[pos] == 'M') pos++;
        }
        if (line[pos] == '\t') line[pos] = ' ';
        // The cut is written into the line. pos then stays on the NUL, so the remaining columns
        // are blanks in the current attribute.
        if (line[pos] == '\n' || line[pos] == '\r') line[pos] = '\0';
        unsigned char ch = line[pos] ? static_cast<unsigned char>(line[pos++]) : ' ';
        int c = col + i;
        // Tested only after the character is consumed, so clipped columns still move through the
        // line, change colours and edit the text.
        if (row >= 1 && row <= 25 && c >= 1 && c <= 80) {
            videobuf[(row - 1) * 160 + (c - 1) * 2] = ch;
            videobuf[(row - 1) * 160 + (c - 1) * 2 + 1] = attr;
        }
    }
}

void vespin(int col, int row, char *line) {
    // line ends are made spaces as far as the screen shows or a print reads
    int first = std::max(0, 1 - col), last = std::min<int>(wincols, 81 - col);
    bool shown = row >= 1 && row <= 25 && first < last;
    // Line ends are changed in the first 80 columns even when the row is hidden, and further when
    // the screen shows more: width 100 at col -40 reaches 100. The window's width is the limit in
    // either case.
    int reach = std::min<int>(wincols, std::max(80, shown ? last : 0));
    // Once the NUL is met this stays set, so bytes after it are neither read nor changed.
    bool ended = false;
    for (int i = 0; i < wincols; i++) {
        if (!ended && i < reach) {
            if (!line[i]) ended = true;
            else if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
        }
        int c = col + i;
        if (row >= 1 && row <= 25 && c >= 1 && c <= 80) {
            videobuf[(row - 1) * 160 + (c - 1) * 2] = ended ? ' ' : static_cast<unsigned char>(line[i]);
            videobuf[(row - 1) * 160 + (c - 1) * 2 + 1] = static_cast<unsigned char>(docattr & 0xFF);
        }
    }
}

} // namespace reference

// Rows of every kind of character, in every place a window row can be,
// drawn both ways: the same cells, the same line afterwards and, in
// lumora, the same colour carried to the next row.
TEST_F(window, rowsMatchTheCellAtATimeDrawing) {
    const char *pieces[] = {"a", "bcdefghij", "\x1b[1;31;42m", "\x1b[0m", "\x1b[7m", "\x1b[", "\x1b;5", "\t",
                            "\n", "\r", "\x01", "\x1f", " ", "\x7f\x80\xff", "\x1b\x1b[8m", "\x1b[3", "~"};
    const int npieces = static_cast<int>(sizeof pieces / sizeof pieces[0]);
    // Rows inside the screen, cut at the left, the right or both, wholly beside it, and on rows 0
    // and 26 just above and below it.
    struct place { int cols, row, col; } places[] = {
        {80, 1, 1}, {10, 5, 75}, {30, 25, -12}, {7, 3, 1}, {100, 2, -40}, {81, 4, 0}, {3, 0, 1}, {20, 26, 1},
        {1, 1, 80}, {13, 1, 81}, {200, 7, 1}, {5, 9, -4},
    };
    unsigned seed = 12345;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same cases on each
    // run; a failure can be repeated.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    static unsigned char want[4000];
    for (int trial = 0; trial < 1000; trial++) {
        std::string text;
        int count = static_cast<int>(next() % 24);
        for (int k = 0; k < count; k++) text += pieces[next() % npieces];
        // 23 pieces of up to 10 characters could reach 230, more than the 200-byte buffers hold.
        // The cut may also fall inside an escape.
        if (text.size() > 190) text.resize(190);
        for (const place &at : places) {
            for (int p : {LUMORA, VESPIN}) {
                prog = p;
                wincols = static_cast<int16_t>(at.cols);
                docattr = static_cast<int16_t>(next() & 0xFF);
                unsigned char start = static_cast<unsigned char>(next() & 0xFF);
                unsigned char b = static_cast<unsigned char>(next() & 1 ? 8 : 0);
                char mine[200], theirs[200];
                snprintf(mine, sizeof mine, "%s", text.c_str());
                // Copies all 200 bytes, those after the terminator too, so the later comparison
                // also catches a write past the line's end.
                memcpy(theirs, mine, sizeof mine);
                // Both screens start with the same noise, so a cell wrongly drawn or wrongly left
                // alone shows up as a difference.
                for (int k = 0; k < 4000; k++) videobuf[k] = want[k] = static_cast<unsigned char>(next());
                reference::attr = drawattr = start;
                reference::bold = boldbit = b;
                reference::blink = blinkbit = 0;
                unsigned char *real = videobuf;
                // The reference draws through the global videobuf, so it is pointed at want for
                // that call and must be put back before drawrow runs.
                videobuf = want;
                if (p == LUMORA)
                    reference::lumora(at.col, at.row, theirs);
                else
                    reference::vespin(at.col, at.row, theirs);
                videobuf = real;
                drawrow(static_cast<int16_t>(at.col), static_cast<int16_t>(at.row), mine);
                SCOPED_TRACE(::testing::Message() << "prog " << p << " cols " << at.cols << " at " << at.row << ","
                                                  << at.col << " line " << ::testing::PrintToString(text));
                ASSERT_EQ(memcmp(videobuf, want, 4000), 0);
                ASSERT_EQ(memcmp(mine, theirs, sizeof mine), 0);
                if (p == LUMORA) {
                    ASSERT_EQ(drawattr, reference::attr);
                    ASSERT_EQ(boldbit, reference::bold);
                    ASSERT_EQ(blinkbit, reference::blink);
                }
            }
        }
    }
}

TEST_F(window, findvideoPointsAtTheModesMemory) {
    EXPECT_EQ(videobuf, MK_FP(0xB800, 0));
    // The second install gives a monochrome adapter, whose text memory is at B000 and not B800.
    // findvideo has to run again, since videobuf still holds the address found in SetUp.
    con::headless::install(0, true);
    findvideo();
    EXPECT_EQ(videobuf, MK_FP(0xB000, 0));
}

} // namespace
