// lumora's viewer: moves and their limits, auto-scroll on the BIOS tick
// count, the rate keys, the redraw rule and the hot keys.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "support.h"

#include "engine.h"
#include "headless.h"
#include "host.h"
#include "entry.h"
#include "viewer.h"

using lumora::viewdoc;

using namespace testing_support;
namespace hl = con::headless;

namespace {

// Drives viewdoc on a simulated console whose clock, keys and mouse are scripted. A test calls
// begin for a fresh console, load for a document and its picture, then queues input at chosen BIOS
// ticks and runs viewdoc until a key or click ends it. Results are read back from video memory,
// mostly as the number of the document line in the window's first row. Where the state during the
// view matters, an idle hook looks at the screen, or spoils a cell of it, while the viewer waits.
// The last test goes through lumoramain instead.
constexpr int64_t HOUR = 3600LL * 1000000;
constexpr int64_t DAY = 24 * HOUR;

// Lines "Line 000" onwards; the window is 10 rows of 20 columns at row 3,
// column 5.
std::string document(int lines, int rows = 10) {
    std::string text = std::to_string(rows) + ",20,3,5,31,0,0\r\n";
    char buf[32];
    for (int i = 0; i < lines; i++) {
        snprintf(buf, sizeof buf, "Line %03d\r\n", i);
        text += buf;
    }
    return text;
}

class viewer : public ::testing::Test {
public:
    // Holds the documents, scripts and printer output of a test.
    scratch dir;
    std::vector<unsigned char> image = patternimage(7);
    int32_t tick0 = 0;

    void SetUp() override { begin(12 * HOUR); }
    // The idle hook goes first, since it may refer to locals of a test body that has already
    // ended.
    void TearDown() override {
        hl::onidle(nullptr);
        freelines(MAXLINES - 1);
        con::shutdown();
        mousepresent = 0;
        unsetenv("PRN");
        unsetenv("COMSPEC");
        unsetenv("SHELL");
    }
    // A fresh console at clockus since midnight, in the viewing state as
    // main leaves it.
    void begin(int64_t clockus, bool mouse = false) {
        // Tests that loop over rows call begin again for each row, when a hook from the row before
        // would refer to variables that are gone.
        hl::onidle(nullptr);
        hl::install(clockus);
        hl::setmouse(mouse);
        prog = LUMORA;
        textmode(C80);
        _setcursortype(_NOCURSOR);
        findvideo();
        _wscroll = 0;
        mousepresent = static_cast<unsigned char>(mousereset() & 0xFF);
        if (mousepresent) {
            mousecursor(0);
            mousesetpos(320, 96);
            mouseratio(8, 4);
        }
        blinkstate = 1;
        setblink(1);
        // Read after install has set the clock: at() counts from this tick, so input queued with
        // at() belongs after begin.
        tick0 = hl::ticks();
    }
    // Loading also sets scrolldelay, so a test that wants another rate must assign it afterwards.
    // The picture goes into both the stored screen and the video memory, as if it had just been
    // shown.
    void load(int lines, int rows = 10) {
        // Loops load several times; the lines of the document before are released first.
        freelines(MAXLINES - 1);
        dir.write("doc.det", document(lines, rows));
        ASSERT_EQ(loaddoc(dir.file("doc.det").c_str()), 1);
        memcpy(screen, image.data(), IMAGEBYTES);
        memcpy(videobuf, screen, IMAGEBYTES);
    }
    // Monotonic time of the BIOS tick k ticks after the view's start.
    int64_t at(int k) { return hl::attick(tick0 + k); }
    // Keys one tick apart from tick `from` on.
    void keys(std::initializer_list<uint16_t> codes, int from = 1) {
        for (uint16_t k : codes) hl::key(k, at(from++));
    }
    // The document line in the window's first row, -1 when none is.
    static int top() {
        std::string s = rowtext(vram(), 3, 5, 12);
        if (s.compare(0, 5, "Line ") != 0) return -1;
        return std::stoi(s.substr(5));
    }
    // Row 13 is the one just below a window of 10 rows that starts at row 3, so this holds for the
    // default height alone.
    static std::string pageline() { return rowtext(vram(), 13, 5, 24); }
    // A row is 160 bytes, a character and an attribute for each of 80 cells; row 3, column 5 is at
    // 2 * 160 + 4 * 2 = 328.
    static unsigned char &firstcell() { return vram()[(3 - 1) * 160 + (5 - 1) * 2]; }
};

// ---- moves --------------------------------------------------------------

TEST_F(viewer, movesAreHeldBetweenTheFirstAndTheLastPage) {
    // The top line stays between 0 and lines minus 10: at most 20 for 30 lines and 12 for 22
    // lines, and 0 when the document is no longer than the window.
    struct row { int lines; std::vector<uint16_t> keys; int top; } rows[] = {
        {30, {}, 0},
        {30, {KDOWN}, 1},
        {30, {KRIGHT, KRIGHT}, 2},
        {30, {KDOWN, KDOWN, KUP}, 1},
        {30, {KDOWN, KLEFT}, 0},
        {30, {KUP}, 0},
        {30, {KLEFT}, 0},
        {30, {KPGUP}, 0},
        {30, {KHOME}, 0},
        {30, {KPGDN}, 10},
        {30, {KPGDN, KPGDN}, 20},
        {30, {KPGDN, KPGDN, KPGDN}, 20},
        {30, {KEND}, 20},
        {30, {KEND, KDOWN}, 20},
        {30, {KEND, KRIGHT}, 20},
        {30, {KEND, KPGDN}, 20},
        {30, {KEND, KUP}, 19},
        {30, {KEND, KPGUP}, 10},
        {30, {KEND, KHOME}, 0},
        {30, {KDOWN, KDOWN, KDOWN, KPGUP}, 0},           // 3 - 10 is held at 0
        {22, {KDOWN, KDOWN, KDOWN, KDOWN, KDOWN, KPGDN}, 12}, // 5 + 10 is held at maxtop 12
        {10, {KDOWN, KPGDN, KEND}, 0},                    // the whole document fits
        {4, {KDOWN, KPGDN, KEND, KRIGHT}, 0},
    };
    for (const row &r : rows) {
        begin(12 * HOUR);
        load(r.lines);
        int k = 1;
        for (uint16_t c : r.keys) hl::key(c, at(k++));
        // Esc comes one tick after the last key, so the moves are all done when the view ends.
        hl::key(KESC, at(k));
        EXPECT_EQ(viewdoc(), 27);
        EXPECT_EQ(top(), r.top) << r.lines << " lines, " << r.keys.size() << " keys";
    }
}

TEST_F(viewer, theWindowShowsTheTopLineAndItsPageNumber) {
    load(30);
    keys({KPGDN, KDOWN, KDOWN, KDOWN, KESC});
    EXPECT_EQ(viewdoc(), 27);
    for (int i = 0; i < 10; i++) {
        char want[32];
        // Eight characters and 12 blanks fill the window's 20 columns, so leftovers of an earlier
        // drawing would show.
        snprintf(want, sizeof want, "Line %03d            ", 13 + i);
        EXPECT_EQ(rowtext(vram(), 3 + i, 5, 24), want);
    }
    EXPECT_EQ(pageline(), "       - 3 -        ");
    EXPECT_EQ(rowtext(vram(), 3, 1, 4), rowtext(image.data(), 3, 1, 4)) << "the picture around stays";
}

TEST_F(viewer, viewResults) {
    // The first key that ends the view decides the result: in the last row F6 is returned and the
    // Esc after it does not matter.
    struct row { std::vector<uint16_t> keys; uint16_t result; } rows[] = {
        {{KESC}, 27}, {{KF5}, KF5}, {{KF6}, KF6}, {{KDOWN, KF6, KESC}, KF6},
    };
    for (const row &r : rows) {
        begin(12 * HOUR);
        load(30);
        int k = 1;
        for (uint16_t c : r.keys) hl::key(c, at(k++));
        EXPECT_EQ(viewdoc(), r.result);
    }
}

TEST_F(viewer, mouseMovesAndChoosesPairs) {
    // The second wheel entry turns two notches at once and still adds one line, for a top of 2.
    // The middle button moves a page, and the left and right buttons end the view with the codes
    // of F5 and F6.
    struct row { const char *what; std::function<void(viewer &)> script; uint16_t result; int top; } rows[] = {
        {"wheel down", [](viewer &v) { hl::mousewheel(1, v.at(2)); hl::mousewheel(2, v.at(4)); }, 27, 2},
        {"wheel up", [](viewer &v) { hl::key(KEND, v.at(1)); hl::mousewheel(-1, v.at(3)); }, 27, 19},
        {"drag down", [](viewer &v) { hl::mousemove(40, 15, v.at(2)); }, 27, 1},
        {"one row a read", [](viewer &v) { for (int i = 0; i < 5; i++) hl::mousemove(40, 13 + i, v.at(2 + i)); }, 27, 5},
        {"middle", [](viewer &v) { hl::mouseclick(2, v.at(2)); }, 27, 10},
        {"left", [](viewer &v) { hl::mouseclick(0, v.at(2)); }, KF5, 0},
        {"right", [](viewer &v) { hl::key(KDOWN, v.at(1)); hl::mouseclick(1, v.at(2)); }, KF6, 1},
    };
    for (const row &r : rows) {
        begin(12 * HOUR, true);
        ASSERT_NE(mousepresent, 0);
        load(30);
        // Gives the scripts a known starting row. From 12 to 15 in one read is three rows but
        // moves one line, while rows 13 to 17 in five reads move five lines.
        hl::mousemove(40, 12, at(1));
        r.script(*this);
        // Ends the scripts that only move; a click on the left or right button has ended the view
        // before this is reached.
        hl::key(KESC, at(20));
        EXPECT_EQ(viewdoc(), r.result) << r.what;
        EXPECT_EQ(top(), r.top) << r.what;
    }
}

// ---- rate keys ----------------------------------------------------------

TEST_F(viewer, rateKeysHaveAFloorAndComeBackToTheEntryRate) {
    // Plus and equals take 2 off the delay, minus and underscore add 2, star and 8 restore the
    // rate the view began with. The delay is held between 0 and 32767, the largest int16_t. A
    // negative rate becomes 0 on entry, before it is remembered, so star gives 0 and not -5.
    struct row { int16_t start; std::vector<uint16_t> keys; int16_t after; } rows[] = {
        {4, {KPLUS}, 2},
        {4, {KPLUS, KPLUS}, 0},
        {4, {KPLUS, KPLUS, KPLUS}, 0},
        {4, {KPLUS, KPLUS, KPLUS, KSTAR}, 4},
        {4, {KEQUAL, KEQUAL, KEQUAL, K8}, 4},
        {4, {KPLUS, KPLUS, KPLUS, KMINUS}, 2},
        {4, {KMINUS}, 6},
        {4, {KUNDERSCORE, KMINUS}, 8},
        {4, {KMINUS, KMINUS, KSTAR}, 4},
        {32765, {KMINUS}, 32767},
        {32765, {KMINUS, KMINUS}, 32767}, // held at the top, not wrapped
        {32765, {KMINUS, KMINUS, KMINUS, KPLUS}, 32765},
        {-5, {KHOME}, 0},
        {-5, {KMINUS, KSTAR}, 0},
    };
    for (const row &r : rows) {
        begin(12 * HOUR);
        load(30);
        // Assigned after load, which would otherwise replace it with the document's own rate.
        scrolldelay = r.start;
        int k = 1;
        for (uint16_t c : r.keys) hl::key(c, at(k++));
        hl::key(KESC, at(k));
        viewdoc();
        EXPECT_EQ(scrolldelay, r.after) << "from " << r.start << " with " << r.keys.size() << " keys";
    }
}

TEST_F(viewer, theEntryRateIsTheLoadersForEachView) {
    load(30);
    EXPECT_EQ(scrolldelay, 13) << "2 x 20 / 3";
    // Two steps of 2 take the rate from 13 to 17.
    keys({KMINUS, KMINUS, KESC});
    viewdoc();
    EXPECT_EQ(scrolldelay, 17);
    // The second view starts without a new load. Minus makes this 11 and star must give 9; a rate
    // remembered from the loader would give 13.
    scrolldelay = 9;
    // The ticks still count from begin, so these keys are placed after the first view's Esc at
    // tick 3.
    hl::key(KMINUS, at(10));
    hl::key(KSTAR, at(11));
    hl::key(KESC, at(12));
    viewdoc();
    EXPECT_EQ(scrolldelay, 9) << "'*' gives back what this view began with";
}

// ---- auto-scroll ----------------------------------------------------------

// The ticks at which the window's top line changed, seen from the waits
// in between.
struct steps {
    std::vector<int32_t> ticks;
    std::vector<int> tops;
    // The hook keeps a pointer to this object, which must stay in place until the view has ended.
    void watch() {
        hl::onidle([this] {
            int t = viewer::top();
            // Only a change is recorded, so a top line that stays through many waits gives one
            // entry.
            if (tops.empty() || tops.back() != t) {
                tops.push_back(t);
                ticks.push_back(hl::ticks());
            }
        });
    }
};

TEST_F(viewer, f9StepsAtOnceOnlyTheFirstTime) {
    load(30);
    scrolldelay = 100;
    // on: a step at once; off and on again 20 ticks later: no step, since
    // the last step is less than 100 ticks ago
    keys({KF9});
    hl::key(KF9, at(20));
    hl::key(KF9, at(30));
    // The step was at tick 1, so Esc at tick 60 also comes before a timed step is due after 100
    // ticks.
    hl::key(KESC, at(60));
    viewdoc();
    EXPECT_EQ(top(), 1);
}

TEST_F(viewer, autoScrollStopsAtTheLastPage) {
    // once off, a line up after reaching the last page stays up; were it
    // still on, the next step would bring the window back to line 20
    struct row { const char *what; int16_t delay; std::vector<std::pair<int, uint16_t>> keys; int top; } rows[] = {
        {"by its own step", 0, {{1, KEND}, {2, KUP}, {3, KF9}, {20, KUP}}, 19},
        {"by End", 0, {{1, KF9}, {12, KEND}, {14, KUP}}, 19},
        {"by PgDn", 0, {{1, KPGDN}, {2, KF9}, {12, KPGDN}, {14, KUP}}, 19},
        {"by Down", 15, {{1, KEND}, {2, KUP}, {3, KUP}, {4, KF9}, {5, KDOWN}, {14, KUP}}, 19},
        {"still on", 0, {{1, KF9}, {12, KUP}}, 20},
    };
    for (const row &r : rows) {
        begin(12 * HOUR);
        load(30);
        // In the "by Down" row End and two Ups give 18, F9 steps to 19 and Down reaches 20, which
        // must switch scrolling off. Up at tick 14 then gives 19, and with a delay of 15 the ticks
        // up to 40 leave ample time for a wrong step back to 20.
        scrolldelay = r.delay;
        for (auto [k, c] : r.keys) hl::key(c, at(k));
        hl::key(KESC, at(40));
        viewdoc();
        EXPECT_EQ(top(), r.top) << r.what;
    }
}

TEST_F(viewer, aDocumentThatFitsNeverScrolls) {
    load(6);
    // With no delay a step would come at the first chance if the document could scroll at all.
    scrolldelay = 0;
    steps s;
    s.watch();
    keys({KF9, KDOWN, KPGDN, KEND});
    hl::key(KESC, at(40));
    viewdoc();
    // The single entry also shows that the page was drawn before the viewer's first wait;
    // otherwise a -1 would come first.
    EXPECT_EQ(s.tops, (std::vector<int>{0}));
    // Six lines fill rows 3 to 8, so row 9 is the first without one.
    EXPECT_EQ(rowtext(vram(), 9, 5, 24), std::string(20, ' ')) << "rows past the document are blank";
    EXPECT_EQ(pageline(), "       - 1 -        ");
}

// ---- the redraw rule ------------------------------------------------------

TEST_F(viewer, aPassWithNothingDrawsNothing) {
    load(30);
    bool marked = false;
    hl::onidle([&] {
        // Spoils the cell once, in the first wait and so after the first drawing. A later redraw
        // would put the L of "Line" back.
        if (!marked) firstcell() = 'Z';
        marked = true;
    });
    hl::key(KESC, at(50));
    viewdoc();
    EXPECT_EQ(firstcell(), 'Z');
}

TEST_F(viewer, everyCodeRedrawsOnTheNextPass) {
    // Home at the top changes nothing and still redraws; KF10 too
    for (uint16_t code : {KHOME, KUP, KLEFT, KF10, KPLUS, KMINUS, KSTAR}) {
        begin(12 * HOUR);
        load(30);
        scrolldelay = 1000;
        bool marked = false;
        hl::onidle([&] {
            if (!marked) firstcell() = 'Z';
            // Marking once matters: a hook that spoiled the cell at each wait would hide the
            // redraw looked for here.
            marked = true;
        });
        hl::key(code, at(5));
        hl::key(KESC, at(30));
        viewdoc();
        EXPECT_EQ(firstcell(), 'L') << std::hex << code;
    }
}

TEST_F(viewer, anUnknownKeyShowsTheMessageAndRedrawsAfterIt) {
    for (uint16_t code : {uint16_t(KF3), uint16_t(KALTX), uint16_t(KA)}) {
        begin(12 * HOUR);
        load(30);
        bool message = false, marked = false;
        hl::onidle([&] {
            if (!marked) {
                firstcell() = 'Z';
                marked = true;
            }
            // while the message is up, spoil the window once more
            if (rowtext(vram(), 25, 17, 28) == "Key pressed ") {
                message = true;
                // A page drawn only before the message closed would leave this Y on the screen at
                // the end.
                firstcell() = 'Y';
            }
        });
        hl::key(code, at(5));
        hl::key(KHOME, at(10)); // closes the message and does nothing more
        hl::key(KESC, at(20));
        viewdoc();
        EXPECT_TRUE(message) << std::hex << code;
        EXPECT_EQ(firstcell(), 'L') << std::hex << code << ": the page is drawn after the message";
        EXPECT_EQ(rowtext(vram(), 25), rowtext(image.data(), 25)) << "the bottom row comes back";
    }
}

TEST_F(viewer, mouseMotionClosesTheHelpBoxWithoutMoving) {
    begin(12 * HOUR, true);
    load(30);
    bool help = false;
    hl::onidle([&] {
        // The upper left corner and two bars of a double-line frame in code page 437, taken as the
        // sign that the help box is up.
        if (rowtext(vram(), 6, 12, 14) == "\xC9\xCD\xCD") help = true;
    });
    // Fixes the pointer's row before the box opens, so that the later move to row 16 is a downward
    // motion that could scroll.
    hl::mousemove(40, 12, at(1));
    hl::key(KF1, at(2));
    hl::mousemove(40, 16, at(6));
    hl::key(KESC, at(12));
    EXPECT_EQ(viewdoc(), 27);
    EXPECT_TRUE(help);
    EXPECT_EQ(top(), 0) << "the motion only closed the box";
    // Offset 14 * 160 is row 15, below the window and its page number, where nothing but the
    // picture belongs.
    EXPECT_EQ(0, memcmp(vram() + 14 * 160, image.data() + 14 * 160, 160)) << "the picture under the box is back";
}

// ---- services from the viewer -----------------------------------------

TEST_F(viewer, f10FlipsWhatBit7Means) {
    struct row { unsigned char start; int presses; bool blink; } rows[] = {
        {1, 1, false}, {1, 2, true}, {1, 3, false}, {0, 1, true}, {0, 2, false},
    };
    for (const row &r : rows) {
        begin(12 * HOUR);
        load(30);
        // The viewer's variable and the console's setting must agree at the start, as both are
        // compared after the presses.
        blinkstate = r.start;
        setblink(r.start);
        for (int i = 0; i < r.presses; i++) hl::key(KF10, at(1 + i));
        hl::key(KESC, at(10));
        viewdoc();
        EXPECT_EQ(con::snapshot().blink, r.blink) << int(r.start) << " " << r.presses;
        EXPECT_EQ(blinkstate, r.blink ? 1 : 0);
    }
}

TEST_F(viewer, f7BlanksUntilF7AndTheWindowComesBack) {
    begin(12 * HOUR, true);
    load(30);
    bool blank = true, sawblank = false;
    hl::key(KDOWN, at(1));
    hl::key(KF7, at(2));
    hl::onidle([&] {
        // Looks only well inside the blank time: F7 is pressed at tick 2 and again at tick 30.
        if (hl::now() < at(4) || hl::now() >= at(30)) return;
        sawblank = true;
        // 2000 cells are the full 80 by 25 screen, and the even bytes hold the characters.
        for (int i = 0; i < 2000; i++)
            if (vram()[2 * i] != ' ') blank = false;
    });
    // This Esc, the F1, the click and the motion must all be swallowed. Had one been kept, the
    // view would end early or with F5's code, or the top line would not be 1.
    hl::key(KESC, at(5));
    hl::key(KF1, at(6));
    hl::mouseclick(0, at(7));
    hl::mousemove(40, 20, at(8));
    hl::key(KF7, at(30));
    hl::key(KESC, at(40));
    EXPECT_EQ(viewdoc(), 27);
    EXPECT_TRUE(sawblank);
    EXPECT_TRUE(blank) << "nothing but F7 ends the blank screen";
    EXPECT_EQ(top(), 1);
    EXPECT_EQ(rowtext(vram(), 1), rowtext(image.data(), 1)) << "the picture is back";
}

TEST_F(viewer, f2RunsTheShellAndRedrawsTheWindow) {
    std::string mark = dir.file("ran");
    // The script appends, so a shell started twice would leave two lines in the file.
    dir.write("sh.sh", "#!/bin/sh\necho ran >> " + mark + "\n");
    chmod(dir.file("sh.sh").c_str(), 0755);
    // COMSPEC is cleared so that SHELL alone names an interpreter.
    unsetenv("COMSPEC");
    setenv("SHELL", dir.file("sh.sh").c_str(), 1);
    load(30);
    keys({KPGDN, KF2, KESC});
    EXPECT_EQ(viewdoc(), 27);
    EXPECT_EQ(slurp(mark), "ran\n");
    EXPECT_EQ(top(), 10);
    EXPECT_EQ(rowtext(vram(), 1), rowtext(image.data(), 1));
    EXPECT_EQ(rowtext(vram(), 25), rowtext(image.data(), 25));
    // The shell needs scrolling and a cursor; both must be off again when the viewer carries on.
    EXPECT_EQ(_wscroll, 0);
    EXPECT_FALSE(con::snapshot().cursor);
}

TEST_F(viewer, f2WithoutAnInterpreterComesBackToo) {
    unsetenv("COMSPEC");
    unsetenv("SHELL");
    load(30);
    // Down after the failed F2 shows that the view goes on and still takes keys.
    keys({KF2, KDOWN, KESC});
    EXPECT_EQ(viewdoc(), 27);
    EXPECT_EQ(top(), 1);
    EXPECT_EQ(rowtext(vram(), 2), rowtext(image.data(), 2)) << "the message is covered again";
}

TEST_F(viewer, f8PrintsTheLinesAsTheWindowLeftThem) {
    setenv("PRN", dir.file("lp").c_str(), 1);
    load(12, 2);
    keys({KDOWN, KF8, KESC});
    EXPECT_EQ(viewdoc(), 27);
    std::string out = slurp(dir.file("lp"));
    // lines 0 to 2 were drawn and end at their line feed
    std::string want = "Line 000\v\rLine 001\v\rLine 002\v\r";
    char buf[64];
    for (int i = 3; i < 12; i++) {
        // Lines that were not drawn yet keep their padding: 8 characters and 12 blanks make the
        // window's 20 columns.
        snprintf(buf, sizeof buf, "Line %03d%12s\v\r", i, "");
        want += buf;
    }
    want += "\f";
    EXPECT_EQ(out, want);
}

// A mouse action closes the printer's notice as it closes the help box,
// and is used up there: it is not replayed as a key once the notice is gone.
TEST_F(viewer, aMouseActionClosesThePrinterNotice) {
    struct action {
        const char *label;
        void (*act)(int64_t at);
    } actions[] = {
        {"left", [](int64_t t) { hl::mouseclick(0, t); }},
        {"right", [](int64_t t) { hl::mouseclick(1, t); }},
        {"middle", [](int64_t t) { hl::mouseclick(2, t); }},
        {"down", [](int64_t t) { hl::mousemove(40, 15, t); }},
    };
    for (const action &a : actions) {
        SCOPED_TRACE(a.label);
        begin(12 * HOUR, true);
        hl::mousemove(40, 12, at(0));
        // Without PRN the printer is not ready, which brings up the notice.
        unsetenv("PRN");
        load(30);
        std::vector<std::pair<int64_t, std::string>> row25;
        // Notes the notice's place on row 25 with the time of each wait, so that the checks can
        // tell what was there before and after the mouse action.
        hl::onidle([&] { row25.emplace_back(hl::now(), rowtext(vram(), 25, 31, 50)); });
        hl::key(KF8, at(1));
        a.act(at(3));
        hl::key(KESC, at(6));
        // A replayed left or right click would return the code of F5 or F6 here; a replayed middle
        // click or motion would move the top line checked next.
        EXPECT_EQ(viewdoc(), 27) << "the action was not replayed";
        EXPECT_EQ(top(), 0);
        bool shown = false, closed = false;
        for (const auto &[t, text] : row25) {
            if (t < at(3) && text == " Printer not ready. ") shown = true;
            // Looks between the action at tick 3 and the Esc at tick 6, because the Esc could
            // close the notice as well.
            if (t >= at(3) && t < at(6) && text != " Printer not ready. ") closed = true;
        }
        EXPECT_TRUE(shown);
        EXPECT_TRUE(closed) << "closed by the mouse, before the Esc";
        // The hook refers to this round's list, which ends with the loop body.
        hl::onidle(nullptr);
    }
}

// ---- through main ---------------------------------------------------------

TEST(lumoraviewer, clicksMoveThroughThePairsAndF8PrintsEach) {
    hl::install();
    hl::setmouse(true);
    scratch dir;
    for (const char *n : {"a", "b", "c"}) {
        dir.writeimage(std::string(n) + ".deb", solidimage('P', 0x17));
        dir.write(std::string(n) + ".det", std::string("2,10,3,3,31,0,0\r\npair ") + n + "\r\n");
    }
    setenv("PRN", dir.file("lp").c_str(), 1);
    // a key every three seconds, longer than any transition
    int64_t t = 0;
    // Each call moves the shared time on by three seconds in microseconds, so the calls must stand
    // in the order in which the input is to arrive.
    auto next = [&] { return t += 3000000; };
    hl::mousemove(40, 12, next());
    // Three right clicks go from a to b, c and a again, then two left clicks go back to c and b.
    // Each stop is printed, which gives "bcacb"; the first view of a is not printed.
    for (int button : {1, 1, 1, 0, 0}) {
        hl::mouseclick(button, next());
        hl::key(KF8, next());
    }
    hl::key(KESC, next());
    std::string arg0 = "lumora", arg1 = dir.path() + "/*.DEB";
    char *argv[] = {arg0.data(), arg1.data()};
    EXPECT_EQ(lumoramain(2, argv), 0);
    con::shutdown();
    unsetenv("PRN");
    std::string out = slurp(dir.file("lp"));
    std::string order;
    // The letter after each "pair " names the document, so the five printouts in the one file give
    // the order of the visits.
    for (size_t i = out.find("pair "); i != std::string::npos; i = out.find("pair ", i + 1)) order += out[i + 5];
    EXPECT_EQ(order, "bcacb") << "right: next, wrapping to the first; left: previous, wrapping back";
    freelines(MAXLINES - 1);
}

} // namespace
