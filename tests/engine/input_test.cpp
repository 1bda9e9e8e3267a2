// The engine's input: the mouse layer over INT 33h and getinput's priority
// of mouse motion, buttons and keys.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

#include "engine.h"
#include "headless.h"
#include "host.h"

namespace hl = con::headless;

namespace {

class input : public ::testing::Test {
protected:
    void SetUp() override { start(true); }
    void TearDown() override {
        con::shutdown();
        mousepresent = 0;
    }
    // As main sets the mouse up; the first report only fixes the pointer's
    // cell, so later moves count from there.
    void start(bool mouse) {
        hl::install();
        hl::setmouse(mouse);
        textmode(C80);
        mousepresent = static_cast<unsigned char>(mousereset() & 0xFF);
        if (mousepresent) {
            mousecursor(0);
            mousesetpos(320, 96);
            mouseratio(8, 4);
        }
        hl::mousemove(40, 12);
        ASSERT_EQ(getinput(), 0);
    }
    // Events scheduled a little later, so that each read sees them all.
    int64_t soon() { return hl::now() + 1000; }
    std::vector<uint16_t> drain(int calls) {
        std::vector<uint16_t> codes;
        for (int i = 0; i < calls; i++) codes.push_back(getinput());
        return codes;
    }
};

TEST_F(input, mouseResetReportsTheDriver) {
    EXPECT_EQ(mousereset(), 0xFFFF);
    start(false);
    EXPECT_EQ(mousereset(), 0);
    EXPECT_EQ(mousepresent, 0);
}

TEST_F(input, buttonInfoFollowsTheDriversRegisters) {
    hl::mousemove(11, 6, soon());
    hl::mouseclick(0, soon());
    hl::mouseclick(0, soon());
    hl::mousebutton(1, true, soon());
    delay(1);
    uint16_t *info = mousebutton(0);
    EXPECT_EQ(info[0], 2) << "status: the right button is down now";
    EXPECT_EQ(info[1], 5 * 8) << "row of the last press";
    EXPECT_EQ(info[2], 10 * 8) << "column of the last press";
    EXPECT_EQ(info[3], 2) << "presses since the last query";
    EXPECT_EQ(mousebutton(0)[3], 0) << "the query clears the count";
    mousecursor(1);
    EXPECT_EQ(mouseinfo[4], 1);
    mousecursor(0);
    EXPECT_EQ(mouseinfo[4], 0);

    int16_t h = 0, v = 0;
    mousemotion(&h, &v);
    hl::mousemove(21, 4, soon());
    delay(1);
    mousemotion(&h, &v);
    EXPECT_EQ(h, 10 * 8);
    EXPECT_EQ(v, -2 * 4);
    EXPECT_EQ(mouseregs[0], 0x0B) << "the block keeps the driver's answer";
    EXPECT_EQ(mouseregs[3], static_cast<uint16_t>(-8));
}

TEST_F(input, priorityIsMotionThenLeftRightMiddleThenKeys) {
    hl::key(KF1, soon());
    hl::mouseclick(2, soon());
    hl::mouseclick(1, soon());
    hl::mouseclick(0, soon());
    hl::mousemove(40, 14, soon());
    delay(1);
    EXPECT_EQ(drain(6), (std::vector<uint16_t>{KDOWN, KF5, KF6, KPGDN, KF1, 0}));
}

TEST_F(input, smallMotionIsDroppedAndEachReadStartsAfresh) {
    // one row is 4 mickeys; with a ratio of 1 a row is a single mickey
    struct row { int ratio; std::vector<int> rows; std::vector<uint16_t> codes; } rows[] = {
        {1, {13}, {0}},
        {1, {11}, {0}},
        {1, {12}, {0}},
        {1, {14}, {KDOWN}},
        {1, {10}, {KUP}},
        {1, {13, 14, 15, 16}, {0, 0, 0, 0}},  // slow: one mickey per read never scrolls
        {4, {13, 14, 15}, {KDOWN, KDOWN, KDOWN}},  // faster: a code per read
        {4, {11}, {KUP}},
    };
    for (const row &r : rows) {
        start(true);
        mouseratio(8, static_cast<int16_t>(r.ratio));
        std::vector<uint16_t> got;
        for (int cell : r.rows) {
            hl::mousemove(40, cell, soon());
            delay(1);
            got.push_back(getinput());
        }
        EXPECT_EQ(got, r.codes) << "ratio " << r.ratio << ", first row " << r.rows[0];
        EXPECT_EQ(getinput(), 0);
        con::shutdown();
    }
}

TEST_F(input, horizontalMotionGivesNothing) {
    hl::mousemove(79, 12, soon());
    hl::mousemove(1, 12, soon() + 100);
    delay(1);
    EXPECT_EQ(drain(3), (std::vector<uint16_t>{0, 0, 0}));
}

TEST_F(input, wheelNotchesScroll) {
    hl::mousewheel(1, soon());
    delay(1);
    EXPECT_EQ(getinput(), KDOWN);
    hl::mousewheel(-2, soon());
    delay(1);
    EXPECT_EQ(drain(2), (std::vector<uint16_t>{KUP, 0}));
}

TEST_F(input, buttonsBetweenTwoReads) {
    hl::mouseclick(0, soon());
    hl::mouseclick(1, soon());
    delay(1);
    EXPECT_EQ(drain(3), (std::vector<uint16_t>{KF5, KF6, 0})) << "two buttons, two codes";
    for (int i = 0; i < 3; i++) hl::mouseclick(2, soon());
    delay(1);
    EXPECT_EQ(drain(2), (std::vector<uint16_t>{KPGDN, 0})) << "three presses of one button, one code";
}

TEST_F(input, aButtonPressedWhileMovingWaitsForTheMotionToStop) {
    hl::mousemove(40, 14, soon());
    hl::mouseclick(1, soon());
    delay(1);
    EXPECT_EQ(getinput(), KDOWN);
    hl::mousemove(40, 16, soon());
    delay(1);
    EXPECT_EQ(drain(3), (std::vector<uint16_t>{KDOWN, KF6, 0}));
}

TEST_F(input, keyCodes) {
    struct row { uint16_t bios, code; } rows[] = {
        {KF1, KF1}, {KESC, 27}, {KSTAR, 42}, {KPLUS, 43}, {KMINUS, 45}, {K8, 56},
        {KEQUAL, 61}, {KUNDERSCORE, 95}, {KA, 'a'}, {KALTX, KALTX}, {KF3, KF3}, {KPADPLUS, 43},
        {KPGDN, KPGDN}, {KEND, KEND},
    };
    for (bool mouse : {true, false}) {
        start(mouse);
        for (const row &r : rows) hl::key(r.bios, soon());
        delay(1);
        for (const row &r : rows) EXPECT_EQ(getinput(), r.code) << std::hex << r.bios << (mouse ? " with" : " without") << " a mouse";
        EXPECT_EQ(getinput(), 0);
        con::shutdown();
    }
}

TEST_F(input, withoutADriverTheMouseIsNotAsked) {
    start(false);
    hl::mousemove(40, 20, soon());
    hl::mouseclick(0, soon());
    hl::mousewheel(2, soon());
    hl::key(KPGUP, soon());
    delay(1);
    EXPECT_EQ(drain(2), (std::vector<uint16_t>{KPGUP, 0}));
}

} // namespace

// A terminal host brings a report in whenever the console polls, so one can
// arrive in the key poll after getinput has asked the driver. Waiting for
// input then would hold the report until the next key: the scroll a wheel
// notch asks for would not show until something else was pressed.
class lateinput : public con::relay {
public:
    int feedat = -1;        // the pump, counted from arming, that brings the notch
    int pumps = 0;
    bool fed = false;
    int waitsafter = 0;     // idle waits between the notch and the code it makes
    void pump() override {
        inner->pump();
        if (++pumps == feedat) {
            con::feed({con::event::WHEEL, 1, 0});
            fed = true;
        }
    }
    void idle(int64_t untilus) override {
        if (fed) waitsafter++;
        inner->idle(untilus);
    }
};

TEST_F(input, aReportTakenInByTheKeyPollIsNotSleptOn) {
    // every pump of one getinput round and a few beyond, so that one of
    // them is the key poll's
    for (int at = 1; at <= 8; at++) {
        start(true);
        lateinput late;
        late.feedat = at;
        uint16_t code = 0;
        for (int call = 0; call < 4 && code == 0; call++) code = getinput();
        EXPECT_EQ(code, KDOWN) << "notch on pump " << at;
        EXPECT_EQ(late.waitsafter, 0) << "notch on pump " << at << " was slept on";
        con::shutdown();
    }
}
