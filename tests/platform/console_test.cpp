// The headless console: video memory, console output, the key buffer,
// the mouse driver and the clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

#include "console.h"
#include "headless.h"
#include "host.h"

using namespace testing_support;
namespace hl = con::headless;

namespace {

// Each TEST_F starts from a fresh headless host that textmode(C80) has already put in the viewing
// state. Cases that need another start time, the monochrome adapter or no textmode at all are
// plain TESTs and do their own install.
class console : public ::testing::Test {
protected:
    void SetUp() override {
        hl::install();
        textmode(C80);
    }
    // This runs even after tests that have called con::shutdown() themselves, so a second shutdown
    // has to be harmless.
    void TearDown() override { con::shutdown(); }
};

// Asking for the active mode again, directly or as LASTMODE, keeps the cells but still resets the
// attribute, here from 0x4F to 0x07.
TEST_F(console, textmodeKeepsTheScreenWhenTheModeIsActive) {
    vram()[0] = 'X';
    textattr(0x4F);
    textmode(C80);
    EXPECT_EQ(vram()[0], 'X');
    textmode(LASTMODE);
    EXPECT_EQ(vram()[0], 'X');
    text_info info;
    gettextinfo(&info);
    EXPECT_EQ(info.currmode, C80);
    EXPECT_EQ(info.attribute, 0x07) << "textmode sets the normal attribute";
}

TEST(consolemono, monochromeAdapterReportsMode7) {
    // The first argument is the start time in microseconds since midnight, here noon. The LL
    // matters: 43,200,000,000 does not fit in a 32-bit int.
    hl::install(12LL * 3600 * 1000000, true);
    textmode(C80);
    text_info info;
    gettextinfo(&info);
    EXPECT_EQ(info.currmode, MONO);
    EXPECT_NE(MK_FP(0xB000, 0), nullptr);
    con::shutdown();
}

TEST_F(console, textcolorAndBackgroundKeepTheOtherBits) {
    // A -1 skips that call. textcolor replaces the low four bits and the blink bit and keeps the
    // background, so 0x9E with 7 gives 0x17 and 0x1E with 0x8C gives 0x9C. textbackground replaces
    // only bits 4 to 6, so 0x9E with 4 gives 0xCE, and it masks its argument to three bits, so
    // 0x1F counts as 7.
    struct row { int start, fg, bg; int after; } rows[] = {
        {0x1E, 7, -1, 0x17},  {0x9E, 7, -1, 0x17}, {0x1E, 0x8C, -1, 0x9C},
        {0x1E, -1, 0, 0x0E},  {0x9E, -1, 4, 0xCE}, {0x07, -1, 0x1F, 0x77},
    };
    for (const row &r : rows) {
        textattr(r.start);
        if (r.fg >= 0) textcolor(r.fg);
        if (r.bg >= 0) textbackground(r.bg);
        text_info info;
        gettextinfo(&info);
        EXPECT_EQ(info.attribute, r.after) << std::hex << r.start << " " << r.fg << " " << r.bg;
    }
}

TEST_F(console, clrscrFillsWithTheCurrentAttributeAndHomesTheCursor) {
    gotoxy(10, 10);
    textattr(0x30);
    clrscr();
    // 80 columns by 25 rows make 2000 cells, each a character byte followed by its attribute byte.
    for (int i = 0; i < 2000; i++) {
        ASSERT_EQ(vram()[2 * i], ' ');
        ASSERT_EQ(vram()[2 * i + 1], 0x30);
    }
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
}

TEST_F(console, gettextAndPuttextCopyRectanglesRowByRow) {
    auto img = patternimage();
    memcpy(vram(), img.data(), 4000);
    unsigned char box[3 * 2 * 2];
    ASSERT_EQ(gettext(79, 24, 80, 25, box), 1);
    // Coordinates count from 1 and both corners are included, so column 79 of row 24 is cell 23 *
    // 80 + 78. The box is packed without gaps: two cells take bytes 0 to 3, and the next row
    // starts at byte 4.
    EXPECT_EQ(box[0], img[(23 * 80 + 78) * 2]);
    EXPECT_EQ(box[3], img[(23 * 80 + 79) * 2 + 1]);
    EXPECT_EQ(box[4], img[(24 * 80 + 78) * 2]);
    unsigned char cells[4] = {'a', 0x11, 'b', 0x22};
    ASSERT_EQ(puttext(1, 1, 2, 1, cells), 1);
    EXPECT_EQ(rowtext(vram(), 1, 1, 2), "ab");
    EXPECT_EQ(rowattrs(vram(), 1, 1, 2), (std::vector<unsigned char>{0x11, 0x22}));
    // rectangles that leave the screen are refused, not clipped
    EXPECT_EQ(gettext(0, 1, 2, 1, box), 0);
    EXPECT_EQ(puttext(80, 25, 81, 25, cells), 0);
    // The right edge lies left of the left edge, which is refused as well.
    EXPECT_EQ(puttext(5, 1, 4, 1, cells), 0);
}

TEST_F(console, cprintfWritesInTheCurrentAttribute) {
    textattr(0x1E);
    clrscr();
    // "ab" leaves the cursor in column 3, so after the bare "\n" the "cd" lands in columns 3 and 4
    // of row 2. The "\r\n" then puts "e" in column 1 of row 3.
    cprintf("ab\ncd\r\ne");
    // "\n" only moves down a row; "\r" returns to column 1
    EXPECT_EQ(rowtext(vram(), 1, 1, 3), "ab ");
    EXPECT_EQ(rowtext(vram(), 2, 1, 5), "  cd ");
    EXPECT_EQ(rowtext(vram(), 3, 1, 2), "e ");
    EXPECT_EQ(rowattrs(vram(), 2, 3, 3)[0], 0x1E);
}

TEST_F(console, cprintfWrapsByWscroll) {
    textattr(0x07);
    clrscr();
    _wscroll = 1;
    gotoxy(79, 1);
    // x and y fill columns 79 and 80; z is the first character past the edge and shows where the
    // wrap goes.
    cprintf("xyz");
    EXPECT_EQ(rowtext(vram(), 1, 79, 80), "xy");
    EXPECT_EQ(rowtext(vram(), 2, 1, 1), "z");
    clrscr();
    _wscroll = 0;
    gotoxy(79, 1);
    cprintf("xyz");
    EXPECT_EQ(rowtext(vram(), 1, 1, 1), "z") << "with _wscroll 0 it goes on in the same row";
    EXPECT_EQ(wherey(), 1);
}

TEST_F(console, outputPastTheBottomScrollsUp) {
    textattr(0x07);
    clrscr();
    gotoxy(1, 25);
    cprintf("last");
    // The attribute changes before the scroll so that the test can tell what fills the new bottom
    // row: the current 0x40, not the 0x07 of the text that moved up.
    textattr(0x40);
    cprintf("\n");
    EXPECT_EQ(rowtext(vram(), 24, 1, 4), "last");
    EXPECT_EQ(rowtext(vram(), 25, 1, 4), "    ");
    EXPECT_EQ(rowattrs(vram(), 25, 1, 1)[0], 0x40);
    EXPECT_EQ(wherey(), 25);
}

TEST_F(console, printfInTheViewingStateIsTheTeletype) {
    textattr(0x40);
    clrscr();
    // The two newlines lead to row 3, "\a" rings without taking a cell, and the last newline
    // leaves the cursor at column 1 of row 4.
    dosprintf("\n\n\r\aError\n");
    EXPECT_EQ(rowtext(vram(), 3, 1, 5), "Error");
    EXPECT_EQ(rowattrs(vram(), 3, 1, 1)[0], 0x40) << "the teletype keeps the cells' colours";
    EXPECT_EQ(wherex(), 1) << "printf's \\n is CR LF";
    EXPECT_EQ(wherey(), 4);
    con::present();
    EXPECT_EQ(hl::bells(), 1);
}

// Without a textmode call the viewing state is never entered, so the text goes to the normal
// screen and its "\n" stays a single character.
TEST(consolenormal, printfBeforeTheViewingStateIsStandardOutput) {
    hl::install();
    dosprintf("usage %d\n", 3);
    EXPECT_EQ(hl::normalscreen(), "usage 3\n");
    EXPECT_FALSE(hl::inviewing());
}

// The rows above the cursor's, then its row up to the cursor: the shell's
// prompt comes where the cursor was, not a row lower.
TEST_F(console, leavingReprintsTheRowsUpToTheCursor) {
    clrscr();
    cprintf("one\n\rtwo\n\r");
    gotoxy(1, 3);
    con::shutdown();
    // The cursor stands in column 1 of row 3, so that row adds nothing after the last line end.
    // The blanks that pad rows 1 and 2 to 80 columns are dropped.
    EXPECT_EQ(hl::normalscreen(), "one\r\ntwo\r\n");
    EXPECT_FALSE(hl::inviewing());
}

TEST_F(console, leavingReprintsTheCursorRowUpToTheCursor) {
    clrscr();
    cprintf("one\n\rtwo  three");
    gotoxy(5, 2);
    con::shutdown();
    // With the cursor in column 5, columns 1 to 4 of its row are printed. The blank in column 4 is
    // kept, because the prompt must start exactly at the cursor.
    EXPECT_EQ(hl::normalscreen(), "one\r\ntwo ");
}

TEST_F(console, videoMemoryAddresses) {
    EXPECT_EQ(MK_FP(0xB800, 0), vram());
    EXPECT_EQ(MK_FP(0xB800, 3998), vram() + 3998);
    // The text page is 80 * 25 * 2 = 4000 bytes, so 3998 is the last cell and 4000 is already
    // outside.
    EXPECT_EQ(MK_FP(0xB800, 4000), nullptr);
    EXPECT_EQ(MK_FP(0xA000, 0), nullptr);
}

TEST_F(console, getchSplitsExtendedKeys) {
    const uint16_t script[] = {KA, KF1, KESC, KPAD8, 0x0000};
    for (uint16_t k : script) hl::key(k);
    // Five keys take seven reads: a code whose low byte is 0 comes back as 0 first and its high
    // byte on the next call. KF1 gives 0 and 0x3B, and the all-zero code gives 0 twice.
    const int expected[] = {'a', 0, 0x3B, 27, '8', 0, 0};
    for (int e : expected) EXPECT_EQ(getch(), e);
}

TEST_F(console, bioskeyLooksAndTakes) {
    EXPECT_EQ(bioskey(1), 0) << "an empty buffer gives 0";
    hl::key(KRIGHT);
    hl::key(0);
    EXPECT_EQ(bioskey(1), KRIGHT);
    EXPECT_EQ(bioskey(1), KRIGHT) << "looking leaves the key";
    EXPECT_EQ(bioskey(0), KRIGHT);
    // 0 already means an empty buffer when looking, so a real key with code 0 needs another value.
    // Taking it returns the plain 0.
    EXPECT_EQ(bioskey(1), -1) << "a code of 0 is reported as -1";
    EXPECT_EQ(bioskey(0), 0);
    EXPECT_EQ(kbhit(), 0);
}

// The PC's type-ahead buffer: 15 keys, and a key that finds it full is
// dropped, so a burst of presses cannot keep Esc waiting behind it.
TEST_F(console, theTypeAheadBufferHoldsFifteenKeys) {
    // The codes differ from key to key, so the check below proves that the oldest 15, 0x1E00 to
    // 0x1E0E, survive and not the latest. The Esc fed next finds the buffer full and is lost too.
    for (int i = 0; i < 1000; i++) con::feedkey(static_cast<uint16_t>(0x1E00 + i % 200));
    con::feedkey(KESC);
    std::vector<int> got;
    while (bioskey(1)) got.push_back(bioskey(0));
    ASSERT_EQ(got.size(), 15u);
    for (int i = 0; i < 15; i++) EXPECT_EQ(got[static_cast<size_t>(i)], 0x1E00 + i) << i;
    // room again once read
    con::feedkey(KESC);
    EXPECT_EQ(bioskey(0), KESC);
}

TEST_F(console, anEmptyPollWaitsForTheNextTickOnly) {
    // Reading the clock before each poll is what makes an empty poll end at the next tick. Without
    // that read it would wait for input alone, as the next test shows.
    int32_t t0 = biostime(0, 0);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(biostime(0, 0), t0 + 1);
    EXPECT_EQ(bioskey(1), 0);
    EXPECT_EQ(biostime(0, 0), t0 + 2);
}

TEST_F(console, anEmptyPollWithoutTheClockWaitsForInputAlone) {
    int64_t at = hl::now() + 5000000;
    hl::key(KESC, at);
    EXPECT_EQ(kbhit(), 1) << "no tick wake-up when nothing reads the clock";
    EXPECT_EQ(hl::now(), at);
    // reading the clock brings the tick back to the next poll only
    int32_t t0 = biostime(0, 0);
    // The key that ended the wait is still in the buffer, so getch returns without moving the
    // clock. The one tick counted below comes from the empty kbhit.
    EXPECT_EQ(getch(), 0x1B);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(biostime(0, 0), t0 + 1);
}

// A host whose every sleep runs late, as a real one's wake-ups do.
class latehost : public con::relay {
public:
    void sleep(int64_t us) override { inner->sleep(us + 300); }
    void work(int64_t us) { inner->sleep(us); }
};

TEST_F(console, delaysInARunKeepOneDeadline) {
    latehost h;
    int64_t t = hl::now();
    for (int i = 0; i < 100; i++) delay(1);
    // Each delay in a run aims at the previous deadline plus its own length, not at the late
    // wake-up. Only the last lateness remains: 100,300 microseconds, where measuring from each
    // wake-up would give 130,000.
    EXPECT_EQ(hl::now() - t, 100000 + 300) << "lateness does not add up over a run";
    // a delay after other work is measured from when it starts
    h.work(10000);
    t = hl::now();
    delay(5);
    EXPECT_EQ(hl::now() - t, 5000 + 300);
}

TEST_F(console, scriptedKeysArriveAtTheirTime) {
    int64_t at = hl::now() + 1000000;
    hl::key(KESC, at);
    EXPECT_EQ(bioskey(0), KESC);
    EXPECT_EQ(hl::now(), at) << "the wait ends when the key comes, not at a tick";
}

TEST_F(console, delayMovesTheVirtualClock) {
    int64_t t = hl::now();
    delay(300);
    EXPECT_EQ(hl::now() - t, 300000);
}

TEST_F(console, starvedScriptThrowsInsteadOfHanging) {
    // No key is scripted, so the blocking read could never end. After a virtual second of waiting
    // the host throws instead.
    hl::starvelimit(1000000);
    EXPECT_THROW(bioskey(0), hl::starved);
}

TEST(consoleclock, ticksStartAgainAtMidnight) {
    // The start is 0.2 s before midnight, under four ticks at 18.2 a second. The 300 ms delay ends
    // 0.1 s into the new day, at about tick 1.
    hl::install(con::DAYUS - 200000);
    textmode(C80);
    long before = biostime(0, 0);
    EXPECT_GE(before, con::TICKSPERDAY - 4);
    delay(300);
    EXPECT_LT(biostime(0, 0), 3);
    con::shutdown();
}

TEST(consoleclock, ticksRunAt18Point2PerSecond) {
    hl::install(0);
    textmode(C80);
    delay(10000);
    EXPECT_EQ(biostime(0, 0), 182);
    con::shutdown();
}

TEST_F(console, setblinkThroughInt10) {
    union REGS r{};
    r.x.ax = 0x1003;
    r.h.bl = 0;
    int86(0x10, &r, &r);
    EXPECT_FALSE(con::snapshot().blink);
    // int86 writes its results into the same union, so AX is loaded again before the second call.
    r.x.ax = 0x1003;
    r.h.bl = 1;
    int86(0x10, &r, &r);
    EXPECT_TRUE(con::snapshot().blink);
}

// Issues one mouse driver call with all other registers zero. It returns AX; callers that need BX,
// CX or DX pass out to get the whole set.
uint16_t mouse(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, union REGS *out = nullptr) {
    union REGS r{};
    r.x.ax = ax;
    r.x.bx = bx;
    r.x.cx = cx;
    r.x.dx = dx;
    int86(0x33, &r, &r);
    if (out) *out = r;
    return r.x.ax;
}

TEST_F(console, mouseResetFindsNoMouseWithoutReporting) {
    EXPECT_EQ(mouse(0), 0);
    EXPECT_FALSE(hl::mousereporting());
}

TEST_F(console, mouseResetHonoursTheOptOut) {
    hl::setmouse(true);
    setenv("LUMORA_NOMOUSE", "1", 1);
    EXPECT_EQ(mouse(0), 0);
    // The variable is removed before the next check so that it cannot reach later tests. The reset
    // below then finds the mouse without a new install, so the variable is looked up at each
    // reset.
    unsetenv("LUMORA_NOMOUSE");
    EXPECT_EQ(mouse(0), 0xFFFF);
    EXPECT_TRUE(hl::mousereporting());
    con::shutdown();
    EXPECT_FALSE(hl::mousereporting()) << "reporting is off at exit";
}

TEST_F(console, mouseMotionInMickeysByTheRatio) {
    hl::setmouse(true);
    mouse(0);
    mouse(0x0F, 0, 8, 4);
    // The first position only sets the reference and counts no motion. The second is 2 columns and
    // 3 rows further, which at 8 and 4 mickeys a cell gives 16 and 12.
    hl::mousemove(40, 12);
    hl::mousemove(42, 15);
    union REGS r;
    mouse(0x0B, 0, 0, 0, &r);
    // The counters are signed values in unsigned registers, so they are cast back before
    // comparing.
    EXPECT_EQ(static_cast<int16_t>(r.x.cx), 16);
    EXPECT_EQ(static_cast<int16_t>(r.x.dx), 12);
    mouse(0x0B, 0, 0, 0, &r);
    EXPECT_EQ(r.x.cx, 0) << "a read clears the counters";
    EXPECT_EQ(r.x.dx, 0);
    hl::mousewheel(-2);
    mouse(0x0B, 0, 0, 0, &r);
    EXPECT_EQ(static_cast<int16_t>(r.x.dx), -8) << "a wheel notch is 4 mickeys";
}

TEST_F(console, mouseHugeCoordinatesSaturate) {
    hl::setmouse(true);
    mouse(0);
    hl::mousemove(1, 1);
    hl::mousemove(1, 1000000);
    union REGS r;
    mouse(0x0B, 0, 0, 0, &r);
    // A move of 999,999 rows exceeds 16 bits; the counter stops at its maximum instead of wrapping
    // to a misleading small or negative value.
    EXPECT_EQ(static_cast<int16_t>(r.x.dx), INT16_MAX);
}

TEST_F(console, mousePressCountsPerButtonClearedByTheQuery) {
    hl::setmouse(true);
    mouse(0);
    hl::mousemove(11, 6);
    hl::mouseclick(0);
    hl::mouseclick(0);
    hl::mouseclick(1);
    union REGS r;
    mouse(5, 0, 0, 0, &r);
    EXPECT_EQ(r.x.bx, 2);
    // The position is reported in pixels of 8 by 8 cells counted from 0: (11 - 1) * 8 = 80 and (6
    // - 1) * 8 = 40.
    EXPECT_EQ(r.x.cx, 80);
    EXPECT_EQ(r.x.dx, 40);
    mouse(5, 0, 0, 0, &r);
    EXPECT_EQ(r.x.bx, 0);
    // Reading button 0 twice has cleared only its own count; the press of button 1 is still there.
    mouse(5, 1, 0, 0, &r);
    EXPECT_EQ(r.x.bx, 1);
    mouse(5, 2, 0, 0, &r);
    EXPECT_EQ(r.x.bx, 0);
}

TEST_F(console, randIsTheSixteenBitGenerator) {
    dossrand(1);
    EXPECT_EQ(dosrand(), 346);
    EXPECT_EQ(dosrand(), 130);
    EXPECT_EQ(dosrand(), 10982);
    dossrand(1);
    int lo = 32767, hi = 0;
    for (int i = 0; i < 10000; i++) {
        int r = dosrand();
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_GE(lo, 0);
    EXPECT_LE(hi, 32767);
    // The bounds alone would also pass for a generator stuck in a small range, so the draws must
    // come near the top as well.
    EXPECT_GT(hi, 32000);
    dossrand(7);
    int a = dosrand();
    dossrand(7);
    EXPECT_EQ(dosrand(), a) << "the same seed gives the same sequence";
}

} // namespace
