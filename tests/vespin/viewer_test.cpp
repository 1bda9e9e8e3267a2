// vespin's viewer: largest top line, colour keys, rate keys, KF5 at the
// first pair, auto-scroll and its clock, and codes without a function.
#include "fixture.h"

#include "viewer.h"

using vespin::viewdoc;

namespace vespintest {
namespace {

const char *const NOFUNCTION = "Key pressed has no function, press F1 for help.";

// What the screen showed at one wait for input.
struct sample {
    int64_t at;
    int32_t tick;
    int top;      // document line in the window's first row
    bool drawn;   // the page was drawn since the previous wait
    unsigned char attr; // of the window's first cell
    std::string row25;
};

class viewer : public vespinscreen {
protected:
    bool loaded = false;
    std::vector<sample> trace;

    void TearDown() override {
        if (loaded) freelines(static_cast<int16_t>(linecount - 1));
        vespinscreen::TearDown();
    }

    void load(int n, int rows = 10, int cols = 20, int attr = 0x1F) {
        dir.write("doc.det", document(n, rows, cols, 3, 5, attr));
        ASSERT_EQ(loaddoc(dir.file("doc.det").c_str()), 1);
        loaded = true;
        trace.clear();
        curfile = 0;
        filecount = 1;
        blinkstate = 1;
    }

    int top() const { return lineat(wintop, winleft); }

    // A marker in the first cell of the page number line tells whether
    // drawpage ran between two waits.
    void record() {
        watch([this] {
            unsigned char *first = vram() + (wintop - 1) * 160 + (winleft - 1) * 2;
            unsigned char *page = vram() + (wintop + winrows - 1) * 160 + (winleft - 1) * 2;
            trace.push_back({hl::now(), hl::ticks(), top(), page[0] != 0x01, first[1], rowtext(vram(), 25)});
            page[0] = 0x01;
        });
    }

    // The keys at once, Esc after a while. The type-ahead buffer holds 15
    // keys, so a longer run comes a millisecond apart.
    uint16_t view(const std::vector<uint16_t> &keys, int64_t escafter = SECOND) {
        int64_t at = hl::now();
        for (uint16_t k : keys) hl::key(k, keys.size() > 15 ? at += 1000 : at);
        hl::key(KESC, hl::now() + escafter);
        return viewdoc();
    }

    // Steps of auto-scroll: the ticks at which the window's top line changed.
    std::vector<int32_t> steps() const {
        std::vector<int32_t> at;
        for (size_t i = 1; i < trace.size(); i++)
            if (trace[i].top != trace[i - 1].top) at.push_back(trace[i].tick);
        return at;
    }
};

struct topcase {
    int lines, rows;
    std::vector<uint16_t> keys;
    int top;
};

const topcase TOPCASES[] = {
    {30, 10, {KEND}, 20},
    {30, 10, {KEND, KDOWN}, 20},
    {30, 10, {KEND, KPGDN, KDOWN}, 20},
    {30, 10, {KPGDN, KPGDN, KUP, KPGUP}, 9},
    {30, 10, {KDOWN, KDOWN, KDOWN, KPGUP}, 0},
    {30, 10, {KEND, KHOME, KUP}, 0},
    {11, 10, {KEND}, 1},
    {10, 10, {KEND, KDOWN, KPGDN}, 0},
    {3, 10, {KDOWN, KPGDN, KEND}, 0},
    {5000, 10, {KEND}, 3989},
};

class largesttopline : public viewer, public ::testing::WithParamInterface<topcase> {};

TEST_P(largesttopline, countsTheSpareEntry) {
    const topcase &r = GetParam();
    SCOPED_TRACE(::testing::Message() << r.lines << " lines, keys " << r.keys.size());
    load(r.lines, r.rows);
    EXPECT_EQ(view(r.keys), KESC);
    EXPECT_EQ(top(), r.top);
    for (int i = 0; i < winrows; i++) {
        int want = r.top + i < r.lines ? r.top + i : -1;
        EXPECT_EQ(lineat(wintop + i, winleft), want) << "window row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(rows, largesttopline, ::testing::ValuesIn(TOPCASES));

struct colourcase {
    int attr;
    std::vector<uint16_t> keys;
    int want;
};

const colourcase COLOURCASES[] = {
    {0x1F, std::vector<uint16_t>(16, KRIGHT), 0x1F},
    {0x1F, {KLEFT}, 0x1E},
    {0x10, {KLEFT}, 0x1F},
    {0x1F, {KRIGHT}, 0x10},
    {0x10, {KRIGHT}, 0x11},              // the background's own colour is not skipped
    {0x9F, {KRIGHT}, 0x90},              // bit 7 stays
    {0x4E, std::vector<uint16_t>(16, KLEFT), 0x4E},
    {0x1E, {KLEFT, KLEFT, KSPACE}, 0x1E},
    {0x1E, {KRIGHT, KSPACE, KLEFT}, 0x1D},
    {0x11F, {KLEFT, KLEFT, KSPACE}, 0x1F}, // only the low byte of the layout value
    {0x11F, {KLEFT}, 0x1E},
};

class colourkeys : public viewer, public ::testing::WithParamInterface<colourcase> {};

TEST_P(colourkeys, moveOnlyTheForeground) {
    const colourcase &r = GetParam();
    SCOPED_TRACE(::testing::Message() << "attr " << std::hex << r.attr << ", keys " << r.keys.size());
    load(30, 10, 20, r.attr);
    view(r.keys);
    EXPECT_EQ(docattr, r.want);
    // every window row and the page number line
    std::vector<unsigned char> want(20, static_cast<unsigned char>(r.want));
    for (int i = 0; i <= winrows; i++) EXPECT_EQ(rowattrs(vram(), wintop + i, 5, 24), want) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(rows, colourkeys, ::testing::ValuesIn(COLOURCASES));

TEST_F(viewer, equalColoursHideTheTextUntilTheNextColourKey) {
    load(30, 10, 20, 0x10);
    record();
    hl::key(KRIGHT);
    hl::key(KRIGHT, SECOND);
    view({}, 2 * SECOND);
    std::vector<unsigned char> before, after;
    for (const sample &s : trace) (s.at < SECOND ? before : after).push_back(s.attr);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(before.back(), 0x11) << "foreground equal to background";
    EXPECT_EQ(after.back(), 0x12);
}

struct ratecase {
    std::vector<uint16_t> keys;
    int16_t start, want;
};

const ratecase RATECASES[] = {
    {{KPLUS}, 13, 11}, {{KEQUAL}, 13, 11}, {{KPADPLUS}, 13, 11},
    {{KMINUS}, 13, 15}, {{KUNDERSCORE}, 13, 15}, {{KPADMINUS}, 13, 15},
    {{KMINUS, KSTAR}, 13, 13}, {{KMINUS, K8}, 13, 13}, {{KMINUS, KPADSTAR}, 13, 13},
    {std::vector<uint16_t>(7, KPLUS), 13, 0},
    // the rate is held at 0 in the pass that took it below
    {{KPLUS, KPLUS, KPLUS, KPLUS, KPLUS, KPLUS, KPLUS, KMINUS}, 13, 2},
    // keypad 8 with NumLock is not the 8 key
    {{KMINUS, KPAD8}, 13, 15},
    // held at the top instead of wrapping round to the fastest rate
    {{KMINUS, KMINUS, KMINUS}, 32765, 32767},
    {{KMINUS, KMINUS, KMINUS, KSTAR}, 32765, 32765},
};

class ratekeys : public viewer, public ::testing::WithParamInterface<ratecase> {};

TEST_P(ratekeys, changeTheDelay) {
    const ratecase &r = GetParam();
    SCOPED_TRACE(::testing::Message() << "start " << r.start << ", keys " << r.keys.size());
    load(30);
    ASSERT_EQ(scrolldelay, 13);
    scrolldelay = r.start;
    // a code without a function waits for a key of its own
    hl::key(KHOME, SECOND / 2);
    view(r.keys, SECOND);
    EXPECT_EQ(scrolldelay, r.want);
}

INSTANTIATE_TEST_SUITE_P(rows, ratekeys, ::testing::ValuesIn(RATECASES));

TEST_F(viewer, autoScrollInAWindowThatFitsGoesOffInTheSamePass) {
    load(3);
    record();
    hl::key(KF9);
    view({}, 10 * SECOND);
    int late = 0;
    for (const sample &s : trace)
        if (s.at > SECOND && s.drawn) late++;
    EXPECT_EQ(late, 0) << "auto-scroll would redraw the page";
    EXPECT_EQ(top(), 0);
}

TEST_F(viewer, rateKeysChangeThePace) {
    load(60);
    record();
    hl::key(KMINUS);
    hl::key(KMINUS);
    hl::key(KF9);
    view({}, 10 * SECOND);
    std::vector<int32_t> at = steps();
    ASSERT_GE(at.size(), 5u);
    for (size_t i = 1; i < at.size(); i++) EXPECT_EQ(at[i] - at[i - 1], 18) << "step " << i;
}

TEST_F(viewer, escWithAStepDueDrawsTheStepThenLeaves) {
    load(60);
    record();
    hl::key(KF9);
    // KF9 waits 300 ms, then takes the first step at once
    int32_t first = static_cast<int32_t>((hl::midnight() + 300000) * con::TICKSPERDAY / con::DAYUS);
    hl::key(KESC, hl::attick(first + 14));
    EXPECT_EQ(viewdoc(), KESC);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().top, 1) << "one step before the Esc";
    EXPECT_EQ(top(), 2) << "the step that fell due with the Esc";
}

TEST_F(viewer, previousIsRefusedAtTheFirstPair) {
    load(30);
    record();
    hl::key(KF5, SECOND / 2);
    EXPECT_EQ(view({}, SECOND), KESC);
    EXPECT_EQ(curfile, 0);
    bool redrawn = false;
    for (const sample &s : trace)
        if (s.at >= SECOND / 2 && s.drawn) redrawn = true;
    EXPECT_TRUE(redrawn) << "a refused F5 redraws the page";
}

TEST_F(viewer, previousLaterLowersCurfileByTwoAndLeavesAtOnce) {
    load(30);
    curfile = 3;
    filecount = 5;
    hl::key(KF5);
    hl::key(KDOWN);
    EXPECT_EQ(viewdoc(), KF5);
    EXPECT_EQ(curfile, 1);
    EXPECT_EQ(bioskey(1), KDOWN) << "the key after F5 is still waiting";
    bioskey(0);
}

// F6 and Esc leave the view at the end of their pass.
class leaving : public viewer, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(leaving, leavesTheKeysAfterItWaiting) {
    const uint16_t leave = GetParam();
    load(30);
    hl::key(KDOWN);
    hl::key(leave);
    hl::key(KPGDN);
    EXPECT_EQ(viewdoc(), leave);
    EXPECT_EQ(lineat(wintop, winleft), 1);
    EXPECT_EQ(bioskey(0), KPGDN);
}

INSTANTIATE_TEST_SUITE_P(keys, leaving, ::testing::Values(KF6, KESC),
                         [](const auto &i) { return i.param == KF6 ? std::string("next") : std::string("esc"); });

TEST_F(viewer, nothingIsDrawnWhileNoKeyComes) {
    load(30);
    record();
    view({}, 20 * SECOND);
    int drawn = 0;
    for (const sample &s : trace) drawn += s.drawn;
    EXPECT_EQ(drawn, 1) << "only the page on entry";
}

struct nofunctioncase {
    uint16_t code;
    const char *what;
};

const nofunctioncase NOFUNCTIONCASES[] = {
    {KPAD8, "keypad 8 with NumLock"},
    {KF3, "F3"},
    {KA, "a letter"},
    {0x0000, "code 0, reported as -1"},
};

class nofunctioncodes : public viewer, public ::testing::WithParamInterface<nofunctioncase> {};

TEST_P(nofunctioncodes, showTheMessageLine) {
    const nofunctioncase &r = GetParam();
    SCOPED_TRACE(r.what);
    load(30);
    hl::key(KDOWN);
    hl::key(KDOWN);
    hl::key(r.code, SECOND / 2);
    record();
    // the message line waits for a key of its own
    hl::key(KHOME, SECOND);
    EXPECT_EQ(view({}, 2 * SECOND), KESC);
    bool shown = false, redrawn = false;
    for (const sample &s : trace) {
        if (s.at < SECOND / 2) continue;
        if (s.row25.find(NOFUNCTION) != std::string::npos) shown = true;
        if (s.drawn && s.top == 2) redrawn = true;
    }
    EXPECT_TRUE(shown) << "message line on row 25";
    EXPECT_TRUE(redrawn) << "the page is drawn again after it";
    EXPECT_EQ(top(), 2) << "the key taken by the message line does not act";
    EXPECT_EQ(bioskey(1), 0) << "the code was taken from the buffer";
}

INSTANTIATE_TEST_SUITE_P(rows, nofunctioncodes, ::testing::ValuesIn(NOFUNCTIONCASES));

TEST_F(viewer, brightBackgroundsKeySwitchesBlinkState) {
    load(30);
    view({KF10});
    EXPECT_EQ(blinkstate, 0);
    view({KF10});
    EXPECT_EQ(blinkstate, 1);
}

} // namespace
} // namespace vespintest
