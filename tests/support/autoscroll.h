// Auto-scroll as each viewer shows it: both pace it with the one shared
// passend, so the cases are written once and each program's suite
// instantiates them with its viewer (the two cannot link into one binary).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support.h"

#include "engine.h"
#include "headless.h"
#include "host.h"

namespace testing_support {

struct viewerprogram {
    const char *name;
    int prog;
    uint16_t (*view)();
    uint16_t esc;     // what the view gives back for Esc
    void (*enter)();  // the console as the program's main leaves it
};

inline void PrintTo(const viewerprogram &p, std::ostream *os) { *os << p.name; }

class autoscroll : public ::testing::TestWithParam<viewerprogram> {
protected:
    scratch dir;
    int32_t tick0 = 0;
    // the ticks at which the window's top line changed, and those lines
    std::vector<int32_t> ticks;
    std::vector<int> tops;
    // whether the page was drawn after the last step
    bool drawnafter = false;

    void TearDown() override {
        con::headless::onidle(nullptr);
        freelines(MAXLINES - 1);
        con::shutdown();
        mousepresent = 0;
    }

    // A fresh console at clockus since midnight, in the viewing state.
    void begin(int64_t clockus) {
        con::headless::onidle(nullptr);
        freelines(MAXLINES - 1);
        con::headless::install(clockus);
        prog = GetParam().prog;
        textmode(C80);
        _setcursortype(_NOCURSOR);
        findvideo();
        _wscroll = 0;
        GetParam().enter();
        blinkstate = 1;
        setblink(1);
        tick0 = con::headless::ticks();
        ticks.clear();
        tops.clear();
        drawnafter = false;
    }
    // Lines "Line 000" onwards in a window of 10 rows of 20 columns at row
    // 3, column 5.
    void load(int lines) {
        std::string text = "10,20,3,5,31,0,0\r\n";
        char buf[32];
        for (int i = 0; i < lines; i++) {
            snprintf(buf, sizeof buf, "Line %03d\r\n", i);
            text += buf;
        }
        dir.write("doc.det", text);
        ASSERT_EQ(loaddoc(dir.file("doc.det").c_str()), 1);
        memset(screen, 0, IMAGEBYTES);
        memcpy(videobuf, screen, IMAGEBYTES);
    }
    static int top() {
        std::string s = rowtext(vram(), 3, 5, 12);
        if (s.compare(0, 5, "Line ") != 0) return -1;
        return std::stoi(s.substr(5));
    }
    // Watches every wait: a changed top line is a step; a marker in the
    // page number line tells a redraw without one.
    void watch() {
        con::headless::onidle([this] {
            unsigned char &mark = vram()[(13 - 1) * 160 + (5 - 1) * 2];
            int t = top();
            if (tops.empty() || tops.back() != t) {
                tops.push_back(t);
                ticks.push_back(con::headless::ticks());
                drawnafter = false;
            } else if (mark != 0x01) {
                drawnafter = true;
            }
            mark = 0x01;
        });
    }
    // Monotonic time of the BIOS tick k ticks after begin.
    int64_t at(int k) { return con::headless::attick(tick0 + k); }
    uint16_t run() { return GetParam().view(); }
};

// F9 takes a line every scrolldelay + 1 ticks, the first in its own pass,
// and goes off at the last page: from there nothing is drawn.
TEST_P(autoscroll, aLineEveryDelayPlusOneTicksThenOffAtTheEnd) {
    for (int16_t d : {0, 1, 4, 13}) {
        SCOPED_TRACE(::testing::Message() << "delay " << d);
        begin(12LL * 3600 * 1000000);
        load(30);
        scrolldelay = d;
        watch();
        con::headless::key(KF9, at(1));
        con::headless::key(KESC, at(40 + 21 * (d + 1)));
        EXPECT_EQ(run(), GetParam().esc);
        con::headless::onidle(nullptr);
        ASSERT_EQ(tops.size(), 21u) << "from line 0 to the last page's 20, then no more";
        for (size_t i = 0; i < tops.size(); i++) EXPECT_EQ(tops[i], static_cast<int>(i));
        for (size_t i = 2; i < ticks.size(); i++) EXPECT_EQ(ticks[i] - ticks[i - 1], d + 1) << "step " << i;
        // F9 waits 300 ms, then the first step comes in the same pass
        EXPECT_EQ(ticks[1] - tick0, 1 + 5);
        EXPECT_FALSE(drawnafter) << "auto-scroll went off at the last page";
        EXPECT_EQ(top(), 20);
    }
}

// Across midnight the tick count starts again from 0 and the steps keep
// their pace.
TEST_P(autoscroll, goesOnAcrossMidnight) {
    for (int16_t d : {0, 13}) {
        SCOPED_TRACE(::testing::Message() << "delay " << d);
        begin(con::DAYUS - 3 * 1000000);
        load(300);
        scrolldelay = d;
        watch();
        con::headless::key(KF9, at(1));
        con::headless::key(KESC, at(182));
        run();
        con::headless::onidle(nullptr);
        ASSERT_GE(ticks.size(), d == 0 ? 170u : 12u);
        bool wrapped = false;
        int after = 0;
        for (size_t i = 2; i < ticks.size(); i++) {
            int32_t step = ticks[i] - ticks[i - 1];
            if (step < 0) {
                wrapped = true;
                step += con::TICKSPERDAY;
            }
            EXPECT_EQ(step, d + 1) << "step " << i << " at tick " << ticks[i];
            if (ticks[i] < 1000) after++;
        }
        EXPECT_TRUE(wrapped) << "the steps went on past midnight";
        EXPECT_GE(after, d == 0 ? 100 : 7) << "steps after midnight";
        EXPECT_EQ(tops.back(), static_cast<int>(tops.size()) - 1);
    }
}

// Just after midnight the tick count is small; the first step still waits
// until more than scrolldelay ticks have passed since tick 0.
TEST_P(autoscroll, justAfterMidnightTheFirstStepWaitsForTheDelay) {
    struct row { int64_t clockus; int16_t delay; int32_t first; } rows[] = {
        {500000, 20, 21}, // tick 9 of the day
        {200000, 13, 14}, // tick 3
    };
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message() << "delay " << r.delay);
        begin(r.clockus);
        load(300);
        scrolldelay = r.delay;
        watch();
        con::headless::key(KF9, at(1));
        // Esc before a second step could fall due
        con::headless::key(KESC, con::headless::attick(r.first + r.delay));
        run();
        con::headless::onidle(nullptr);
        ASSERT_EQ(ticks.size(), 2u);
        EXPECT_EQ(ticks[1], r.first) << "the tick count first passes the delay here";
    }
}

} // namespace testing_support
