// The transitions: where every effect ends, how long it waits, what its
// steps show on the way, the clock hand's order and the choice of effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "recorder.h"
#include "support.h"

#include "engine.h"
#include "headless.h"

using namespace testing_support;

namespace {

using image = std::vector<unsigned char>;

struct effectcase {
    const char *name;
    void (*fx)(const unsigned char *);
    int waits;   // waits in one run
    int waitms;  // each of them
    // Equals waits times waitms, for example 100 x 11 = 1100 for fxdrop. It is checked against the
    // clock, apart from the list of waits.
    int totalms;
};

// In the order of their numbers.
const effectcase effects[11] = {
    {"fxcharattr", fxcharattr, 80, 10, 800},
    {"fxweave", fxweave, 80, 10, 800},
    {"fxpushleft", fxpushleft, 80, 10, 800},
    {"fxpushdown", fxpushdown, 25, 20, 500},
    {"fxscatter", fxscatter, 50, 15, 750},
    {"fxvblinds", fxvblinds, 10, 50, 500},
    {"fxhblinds", fxhblinds, 5, 60, 300},
    {"fxdrop", fxdrop, 100, 11, 1100},
    {"fxrings", fxrings, 13, 20, 260},
    {"fxcomb", fxcomb, 25, 20, 500},
    {"fxclock", fxclock, 500, 1, 500},
};

// Rows and columns count from 1, with 160 bytes to a row and 2 to a cell. Row 13, column 41 is at
// 12 x 160 + 40 x 2 = 2000.
const unsigned char *at(const unsigned char *v, int row, int col) { return v + (row - 1) * 160 + (col - 1) * 2; }

// Compares both bytes of the cell, so the right character in the wrong colour does not count as
// the same.
bool samecell(const unsigned char *a, const unsigned char *b, int row, int col) {
    return memcmp(at(a, row, col), at(b, row, col), 2) == 0;
}

class transitions : public ::testing::Test {
protected:
    // findvideo() comes after the mode is set and before any test writes through videobuf.
    // Clearing lasteffect keeps one test's choice from deciding which draw the next test rejects.
    void SetUp() override {
        con::headless::install();
        textmode(C80);
        findvideo();
        lasteffect = 0;
    }
    void TearDown() override {
        lasteffect = 0;
        con::shutdown();
    }
    // Writes video memory without presenting it, so whatever a recorder sees presented afterwards
    // comes from the effect under test.
    void show(const image &v) { memcpy(videobuf, v.data(), 4000); }
    static image oldscreen() { return patternimage(0); }
    static image newscreen() { return patternimage(7); } // differs in every byte
};

// A seed whose first draw is r.
unsigned seedfor(int r) {
    // Tries the seeds from 0 upwards and ends only when one gives r, so r must be a value that
    // some seed draws first. The search leaves the generator one draw further on, which is why
    // callers seed it again with the result.
    for (unsigned s = 0;; s++) {
        dossrand(s);
        if (dosrand() == r) return s;
    }
}

// Runs every effect from very different screens, including the target itself. An effect that left
// out its waits or steps when nothing needs changing would fail on that last start.
TEST_F(transitions, EveryEffectEndsOnTheImageAfterItsWaits) {
    const image target = patternimage(11);
    image reversed(target.rbegin(), target.rend());
    const std::vector<std::pair<const char *, image>> starts = {
        {"blank", solidimage(' ', 0x07)},
        {"solid blocks", solidimage(0xDB, 0x4E)},
        {"another picture", patternimage(3)},
        {"reversed bytes", reversed},
        {"the same picture", target},
    };
    for (const effectcase &e : effects) {
        for (const auto &[startname, start] : starts) {
            SCOPED_TRACE(std::string(e.name) + " from " + startname);
            show(start);
            // A new recorder for each run starts the counts from nothing.
            recorder rec;
            int64_t t0 = con::headless::now();
            e.fx(target.data());
            EXPECT_EQ(0, memcmp(videobuf, target.data(), 4000));
            EXPECT_EQ(static_cast<int>(rec.sleeps.size()), e.waits);
            for (int64_t us : rec.sleeps) EXPECT_EQ(us, e.waitms * 1000LL);
            // Time may pass only through the waits counted above, so the clock must have moved by
            // exactly their sum.
            EXPECT_EQ(con::headless::now() - t0, e.totalms * 1000LL);
            // Each wait must find video memory equal to the last frame presented. A step that was
            // drawn but not presented before its wait would never be seen by the user.
            for (bool shown : rec.shownbeforewait) EXPECT_TRUE(shown);
        }
    }
}

// The old screen moves while the new one is uncovered in place from the right. After step 1,
// columns 1 to 79 show old columns 2 to 80 and column 80 already shows the image's column 80.
// After step 80 nothing old is left.
TEST_F(transitions, PushLeftSlidesTheOldScreenOutOneColumnAStep) {
    const image old = oldscreen(), img = newscreen();
    show(old);
    recorder rec;
    fxpushleft(img.data());
    ASSERT_EQ(rec.steps.size(), 80u);
    for (int s = 1; s <= 80; s++) {
        const unsigned char *v = rec.steps[s - 1].data();
        for (int r = 1; r <= 25; r++)
            for (int c = 1; c <= 80; c++) {
                bool ok = c <= 80 - s ? memcmp(at(v, r, c), at(old.data(), r, c + s), 2) == 0
                                      : samecell(v, img.data(), r, c);
                ASSERT_TRUE(ok) << "step " << s << " row " << r << " col " << c;
            }
    }
}

// The image is uncovered in place from the top, while the old rows move down. After step 3, rows 1
// to 3 are the image's own and row 4 holds old row 1. Whole rows of 160 bytes are compared at
// once.
TEST_F(transitions, PushDownSlidesTheOldScreenOutOneRowAStep) {
    const image old = oldscreen(), img = newscreen();
    show(old);
    recorder rec;
    fxpushdown(img.data());
    ASSERT_EQ(rec.steps.size(), 25u);
    for (int i = 1; i <= 25; i++) {
        const unsigned char *v = rec.steps[i - 1].data();
        for (int r = 1; r <= 25; r++) {
            const unsigned char *want = r <= i ? at(img.data(), r, 1) : at(old.data(), r - i, 1);
            ASSERT_EQ(0, memcmp(at(v, r, 1), want, 160)) << "step " << i << " row " << r;
        }
    }
}

// Old and new being equal must not cut the movement short: the first recorded step has to differ
// from the picture.
TEST_F(transitions, PushEffectsSlideEvenTheSamePicture) {
    const image img = newscreen();
    for (auto fx : {fxpushleft, fxpushdown}) {
        show(img);
        recorder rec;
        fx(img.data());
        ASSERT_FALSE(rec.steps.empty());
        EXPECT_NE(0, memcmp(rec.steps[0].data(), img.data(), 4000));
    }
    // one step left: what was in column 2 now stands in column 1
    show(img);
    recorder rec;
    fxpushleft(img.data());
    // Only 79 cells of each row are compared, since column 80 has no right neighbour to take its
    // contents from.
    for (int r = 1; r <= 25; r++) EXPECT_EQ(0, memcmp(at(rec.steps[0].data(), r, 1), at(img.data(), r, 2), 79 * 2));
}

// The screen is four strips of 20 columns, each taking 25 steps, from left to right. At k = 30,
// strip is 1 and n is 20: in columns 21 to 40, rows 1 to 6 show image rows 20 to 25 and rows 7 to
// 25 are still old. Strip 0 is finished by then, and strips 2 and 3 are untouched.
TEST_F(transitions, DropKeepsTheOldContentBelowTheSlidingStrip) {
    const image old = oldscreen(), img = newscreen();
    show(old);
    recorder rec;
    fxdrop(img.data());
    ASSERT_EQ(rec.steps.size(), 100u);
    for (int k = 0; k < 100; k++) {
        int strip = k / 25, n = 25 - k % 25; // the image rows n..25 have come down
        const unsigned char *v = rec.steps[k].data();
        for (int r = 1; r <= 25; r++)
            for (int c = 1; c <= 80; c++) {
                int s = (c - 1) / 20;
                bool ok;
                if (s < strip)
                    ok = samecell(v, img.data(), r, c);
                else if (s > strip || r > 26 - n)
                    ok = samecell(v, old.data(), r, c);
                else
                    ok = memcmp(at(v, r, c), at(img.data(), r + n - 1, c), 2) == 0;
                ASSERT_TRUE(ok) << "step " << k + 1 << " row " << r << " col " << c;
            }
    }
}

TEST_F(transitions, CharAttrSweepsCharactersFromTheLeftAndColoursFromTheRight) {
    const image old = oldscreen(), img = newscreen();
    show(old);
    recorder rec;
    fxcharattr(img.data());
    ASSERT_EQ(rec.steps.size(), 80u);
    // These steps are the two ends and the crossing. At step 40 the sweeps meet without
    // overlapping; at step 41 columns 40 and 41 are the first to have both their new character and
    // their new colour.
    for (int s : {1, 40, 41, 79}) {
        const unsigned char *v = rec.steps[s - 1].data();
        for (int r = 1; r <= 25; r++)
            for (int c = 1; c <= 80; c++) {
                const unsigned char *ch = c <= s ? img.data() : old.data();
                const unsigned char *at2 = c >= 81 - s ? img.data() : old.data();
                ASSERT_EQ(at(v, r, c)[0], at(ch, r, c)[0]) << "step " << s << " row " << r << " col " << c;
                ASSERT_EQ(at(v, r, c)[1], at(at2, r, c)[1]) << "step " << s << " row " << r << " col " << c;
            }
    }
    // after 40 steps the left half has new characters in old colours and
    // the right half old characters in new colours
    const unsigned char *v = rec.steps[39].data();
    EXPECT_EQ(at(v, 5, 40)[0], at(img.data(), 5, 40)[0]);
    EXPECT_EQ(at(v, 5, 40)[1], at(old.data(), 5, 40)[1]);
    EXPECT_EQ(at(v, 5, 41)[0], at(old.data(), 5, 41)[0]);
    EXPECT_EQ(at(v, 5, 41)[1], at(img.data(), 5, 41)[1]);
}

// Which cells stand in place after wait number w (from 0) of the effects
// that only copy cells; row and column 1-based, k the cell number.
struct revealcase {
    const char *name;
    void (*fx)(const unsigned char *);
    std::function<bool(int w, int r, int c, int k)> inplace;
};

// Counts rings inwards from the border, which is ring 0. The middle row gives at most 12, so there
// are 13 rings, one for each wait of fxrings.
int ringof(int r, int c) { return std::min({r - 1, 25 - r, c - 1, 80 - c}); }

TEST_F(transitions, CopyingEffectsRevealTheirCellsStepByStep) {
    std::vector<int> clockpos(2000);
    // Inverts the table: clockorder gives a byte offset for each position, and halving it gives
    // the cell number, so clockpos tells when a cell's turn comes.
    for (int p = 0; p < 2000; p++) clockpos[clockorder[p] / 2] = p;
    // Each rule tells whether a cell must be in place after wait w. fxweave, for one, fills odd
    // rows from the right and even rows from the left, so w = 0 gives column 80 and column 1.
    // fxclock has one cell at the first wait and four more at each later one; at w = 499 that
    // reaches position 1996, so the last three cells come only after the final wait.
    const revealcase cases[] = {
        {"fxweave", fxweave,
         [](int w, int r, int c, int) { return r % 2 ? c >= 80 - w : c <= w + 1; }},
        {"fxscatter", fxscatter, [](int w, int, int, int k) { return k % 50 <= w; }},
        {"fxvblinds", fxvblinds, [](int w, int, int, int k) { return k % 10 <= w; }},
        {"fxhblinds", fxhblinds, [](int w, int r, int, int) { return (r - 1) % 5 <= w; }},
        {"fxrings", fxrings, [](int w, int r, int c, int) { return ringof(r, c) <= w; }},
        {"fxcomb", fxcomb,
         [](int w, int r, int c, int) { return c % 2 ? r <= w + 1 : r >= 25 - w; }},
        {"fxclock", fxclock, [&](int w, int, int, int k) { return clockpos[k] <= 4 * w; }},
    };
    // The two pictures must differ in every cell, or a cell could match both and the test could
    // not tell whether it had been revealed.
    const image old = solidimage(' ', 0x07), img = newscreen(); // no letter is a space
    for (const revealcase &rc : cases) {
        SCOPED_TRACE(rc.name);
        show(old);
        recorder rec;
        rc.fx(img.data());
        for (size_t w = 0; w < rec.steps.size(); w++) {
            const unsigned char *v = rec.steps[w].data();
            int wrong = 0, firstk = -1;
            for (int k = 0; k < 2000; k++) {
                int r = k / 80 + 1, c = k % 80 + 1;
                bool placed = samecell(v, img.data(), r, c);
                bool untouched = samecell(v, old.data(), r, c);
                // A cell must be wholly new or wholly old. If placed equals untouched, it matches
                // neither picture or both, which is wrong whatever the rule expects.
                if (placed != rc.inplace(static_cast<int>(w), r, c, k) || placed == untouched) {
                    if (firstk < 0) firstk = k;
                    wrong++;
                }
            }
            ASSERT_EQ(wrong, 0) << "after wait " << w << ", first at cell " << firstk;
        }
    }
}

// The hand swept again with the maths library's sine: the table the
// engine builds without it must be the same, entry for entry.
TEST_F(transitions, ClockOrderIsTheOneTheLibrarySineGives) {
    // Multiples of 30 degrees with simple sines get exact values because floor() below is
    // sensitive there. At 60 degrees and distance 2, 12 - 2 x 0.5 is exactly 11 and gives row 12,
    // while a cosine a hair larger could give row 11. The remainder is needed since a + 90 goes up
    // to 449.
    auto libsin = [](int deg) {
        deg %= 360;
        if (deg == 0 || deg == 180) return 0.0;
        if (deg == 30 || deg == 150) return 0.5;
        if (deg == 210 || deg == 330) return -0.5;
        if (deg == 90) return 1.0;
        if (deg == 270) return -1.0;
        return std::sin(deg * std::numbers::pi / 180.0);
    };
    std::vector<bool> seen(2000);
    std::vector<int> order;
    for (int a = 0; a < 360; a++) {
        // The sine 90 degrees further on serves as the cosine. Angle 0 thus points straight up and
        // the hand turns clockwise, about a pivot at row 13, column 40.
        double s = libsin(a), c = libsin(a + 90);
        for (int d = 0;; d++) {
            int row = static_cast<int>(std::floor(12.0 - d * c)) + 1;
            int col = static_cast<int>(std::floor(39.0 + d * s)) + 1;
            // The hand ends at its first point off the screen. At angle 0, distance 12 is row 1
            // and distance 13 would be row 0.
            if (row < 1 || row > 25 || col < 1 || col > 80) break;
            int k = (row - 1) * 80 + (col - 1);
            // Neighbouring angles cross many of the same cells, above all near the pivot. Only the
            // first visit counts, so each cell keeps its earliest place in the order.
            if (!seen[static_cast<size_t>(k)]) {
                seen[static_cast<size_t>(k)] = true;
                order.push_back(2 * k);
            }
        }
    }
    ASSERT_EQ(order.size(), 2000u);
    for (size_t p = 0; p < order.size(); p++) ASSERT_EQ(clockorder[p], order[p]) << p;
}

// 2000 different even offsets between 0 and 3998 can only be all the cells, once each. The fixed
// positions after that pin the order without repeating the sweep.
TEST_F(transitions, ClockOrderHoldsEveryCellOnceInTheHandsOrder) {
    std::set<int> offsets(clockorder, clockorder + 2000);
    EXPECT_EQ(offsets.size(), 2000u);
    EXPECT_EQ(*offsets.begin(), 0);
    EXPECT_EQ(*offsets.rbegin(), 3998);
    for (int o : offsets) EXPECT_EQ(o % 2, 0) << o;

    auto off = [](int r, int c) { return (r - 1) * 160 + (c - 1) * 2; };
    // the pivot cell and column 40 up to the top
    for (int p = 0; p <= 12; p++) EXPECT_EQ(clockorder[p], off(13 - p, 40)) << p;
    // Offsets need not rise or fall steadily. Angle 5 first touches column 41 in row 1 (80); angle
    // 6 then reaches row 3 (400) at distance 10 and row 2 (240) at distance 11, because the hand
    // is followed outwards from the pivot.
    const int next[] = {80, 400, 240, 560, 720, 880, 1040, 82, 242, 1200, 402};
    for (int p = 13; p <= 23; p++) EXPECT_EQ(clockorder[p], next[p - 13]) << p;
    EXPECT_EQ(clockorder[131], off(12, 41)); // reached at 60 degrees
    EXPECT_EQ(clockorder[493], 2000);        // (13, 41), where the 90 degree hand begins
    // One degree past straight down, the column rounds down to 39, so the hand takes that column
    // from the pivot's row to the bottom. In the same way, one degree past straight left takes row
    // 12 from column 39 to column 1.
    for (int p = 1025; p <= 1037; p++) EXPECT_EQ(clockorder[p], off(13 + (p - 1025), 39)) << p;
    for (int p = 1532; p <= 1570; p++) EXPECT_EQ(clockorder[p], off(12, 39 - (p - 1532))) << p;
    // The sweep ends next to where its first line reached the top: offset 76 is row 1, column 39.
    EXPECT_EQ(clockorder[1999], 76);
    EXPECT_EQ(clockorder[1025], 1996);
    EXPECT_EQ(clockorder[1532], 1836);
}

// e = r x 11 div 32768: the lowest and highest r of every effect number,
// which a 16-bit product or a different scale would move.
TEST_F(transitions, EachDrawPicksEffectRTimes11Div32768) {
    const image img = newscreen();
    int total = 0;
    for (int e = 0; e <= 10; e++) {
        // Adding 10 before dividing by 11 rounds up, so lo is the smallest r that gives e, and hi
        // is one below the next effect's lo. For e = 0 that is 0 to 2978. As 32768 = 11 x 2978 +
        // 10, ten effects have 2979 values and one has 2978.
        int lo = (32768 * e + 10) / 11, hi = (32768 * (e + 1) + 10) / 11 - 1;
        total += hi - lo + 1;
        EXPECT_EQ(hi - lo + 1, e < 10 ? 2979 : 2978) << e;
        for (int r : {lo, hi}) {
            SCOPED_TRACE("r = " + std::to_string(r));
            // The previous effect is set to a number other than e, as otherwise the draw would be
            // rejected as a repeat and another one made.
            lasteffect = static_cast<int16_t>((e + 5) % 11);
            show(oldscreen());
            unsigned seed = seedfor(r);
            dossrand(seed);
            recorder rec;
            transition(img.data());
            EXPECT_EQ(lasteffect, e);
            EXPECT_EQ(static_cast<int>(rec.sleeps.size()), effects[e].waits);
            EXPECT_EQ(0, memcmp(videobuf, img.data(), 4000));
        }
    }
    // Together with the sizes checked above, this shows that the ranges use up every value of r
    // with no gap or overlap.
    EXPECT_EQ(total, 32768);
}

// Compares the screens at every wait, not just the number of waits, since several effects wait
// equally often and all of them end on the same image.
TEST_F(transitions, TransitionRunsTheEffectOfItsNumber) {
    const image old = oldscreen(), img = newscreen();
    for (int e = 0; e <= 10; e++) {
        SCOPED_TRACE(effects[e].name);
        show(old);
        recorder direct;
        effects[e].fx(img.data());
        // Copied before the second run, so nothing recorded later can change what is expected.
        auto want = direct.steps;

        show(old);
        lasteffect = static_cast<int16_t>((e + 1) % 11);
        dossrand(seedfor((32768 * e + 10) / 11));
        recorder chosen;
        transition(img.data());
        EXPECT_TRUE(chosen.steps == want);
    }
}

// A repeat is drawn again from rand, not replaced by the next number.
TEST_F(transitions, ARepeatIsDrawnAfresh) {
    const image img = newscreen();
    // a seed whose first draw gives 5 and whose second gives neither 5 nor 6
    unsigned seed = 0;
    int second = -1;
    for (unsigned s = 0;; s++) {
        dossrand(s);
        if (dosrand() * 11 / 32768 != 5) continue;
        second = dosrand() * 11 / 32768;
        // A second 5 would need a third draw, and a 6 is also what simply moving on to the next
        // number would give. With both ruled out, the result can only come from the second draw.
        if (second != 5 && second != 6) {
            seed = s;
            break;
        }
    }
    lasteffect = 5;
    dossrand(seed);
    transition(img.data());
    EXPECT_EQ(lasteffect, second);
}

TEST_F(transitions, ManyTransitionsNeverRepeatAndSpreadEvenly) {
    const image img = newscreen();
    for (unsigned seed : {1u, 20260501u}) {
        SCOPED_TRACE(seed);
        // what the rule gives for this seed's draws
        dossrand(seed);
        std::vector<int> expect;
        int last = 0;
        const int runs = 2200;
        // Works out the expected choices by drawing again whenever a number repeats, starting from
        // 0 just as lasteffect does below. transition() must use exactly the same draws: one more
        // or less would put the two sequences out of step.
        while (static_cast<int>(expect.size()) < runs) {
            int e = dosrand() * 11 / 32768;
            if (e == last) continue;
            expect.push_back(e);
            last = e;
        }

        dossrand(seed);
        lasteffect = 0;
        recorder rec;
        // Thousands of runs would otherwise store a screen for every wait and every present.
        rec.keep = false;
        std::array<int, 11> counts{};
        int prev = 0;
        for (int i = 0; i < runs; i++) {
            // Puts back a screen other than the target before each run, so that the comparison
            // after it proves that this run drew the image.
            show(i % 2 ? oldscreen() : solidimage(' ', 0x07));
            transition(img.data());
            ASSERT_NE(lasteffect, prev) << "run " << i;
            ASSERT_EQ(lasteffect, expect[i]) << "run " << i;
            ASSERT_EQ(0, memcmp(videobuf, img.data(), 4000));
            prev = lasteffect;
            counts[lasteffect]++;
        }
        EXPECT_NE(expect[0], 0);
        for (int e = 0; e <= 10; e++) {
            // 2200 runs over 11 effects average 200 each, so every count must lie between 151 and
            // 249.
            EXPECT_GT(counts[e], runs / 11 - 50) << e;
            EXPECT_LT(counts[e], runs / 11 + 50) << e;
        }
    }
}

TEST_F(transitions, TheFirstTransitionOfARunIsNeverEffect0) {
    const image img = newscreen();
    // r 0 to 2978 would give effect 0; the first transition draws again
    for (int r : {0, 1000, 2978}) {
        // Zero means both that nothing has run yet and that effect 0 ran last, so the rule against
        // repeats also rejects 0 as the first choice. The largest r that gives it is 2978, as 2978
        // x 11 = 32758 is still below 32768.
        lasteffect = 0;
        dossrand(seedfor(r));
        transition(img.data());
        EXPECT_NE(lasteffect, 0) << r;
    }
}

} // namespace
