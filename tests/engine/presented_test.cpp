// The transitions' real frames through the terminal presenter: every step
// of every effect, drawn with all of the presenter's paths and by the
// plain cell diff, must leave the terminal looking the same.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support.h"

#include "engine.h"
#include "headless.h"
#include "host.h"
#include "tty.h"

#include "../platform/ttyvt.h"

using namespace testing_support;

namespace {

using con::tty::colours;
using con::tty::presenter;

// Draws every present through both presenters onto two terminals.
class twoterminals : public con::relay {
public:
    // Both presenters get the same colour mode and size, and differ only in that the second is
    // limited to the plain cell diff. Each one draws onto a screen of its own, so output from one
    // cannot repair a mistake of the other.
    twoterminals(colours mode, int cols, int rows)
        : full(mode), plain(mode, con::tty::plaindiff), a(cols, rows), b(cols, rows) {
        full.resize(cols, rows);
        plain.resize(cols, rows);
    }
    // Passes the frame on to the inner host first, then compares the two terminals after every
    // frame. An error that a later frame would paint over is therefore still seen.
    void present(const con::frame &f) override {
        inner->present(f);
        std::string x(full.render(f)), y(plain.render(f));
        a.feed(x);
        b.feed(y);
        fullbytes += x.size();
        plainbytes += y.size();
        frames++;
        // Only the first problem is kept, because later ones may just follow from it. A fault that
        // the terminal itself reports goes ahead of a difference found in the same frame.
        if (!a.faults.empty() && fault.empty()) fault = "fault: " + a.faults[0];
        std::string d = vt::differ(a, b);
        if (!d.empty() && fault.empty()) fault = "frame " + std::to_string(frames) + ": " + d;
    }
    presenter full, plain;
    vt::screen a, b;
    size_t fullbytes = 0, plainbytes = 0;
    int frames = 0;
    std::string fault;
};

void (*const effects[11])(const unsigned char *) = {fxcharattr, fxweave, fxpushleft, fxpushdown,
                                                    fxscatter,  fxvblinds, fxhblinds, fxdrop,
                                                    fxrings,    fxcomb,    fxclock};

// Skips the first 7 bytes of the sample and takes VIDBYTES after them. A file too short for that
// yields a pattern picture chosen by its length instead.
std::vector<unsigned char> demo(const char *name) {
    std::string all = slurp(std::string(SAMPLES_DIR) + "/" + name);
    if (all.size() < 7 + static_cast<size_t>(con::VIDBYTES)) return patternimage(static_cast<int>(all.size()));
    return std::vector<unsigned char>(all.begin() + 7, all.begin() + 7 + con::VIDBYTES);
}

} // namespace

TEST(presented, everyEffectLooksTheSameThroughEveryPath) {
    std::vector<unsigned char> from = demo("1WELCOME.DEB"), to = demo("2KEYS.DEB");
    struct size {
        int cols, rows;
    };
    for (colours mode : {colours::cube256, colours::rgb, colours::ansi16})
        for (size sz : {size{80, 25}, size{100, 30}})
            for (int e = 0; e < 11; e++) {
                con::headless::install();
                textmode(C80);
                findvideo();
                memcpy(videobuf, from.data(), con::VIDBYTES);
                twoterminals t(mode, sz.cols, sz.rows);
                // Presents the starting picture before the effect runs, so the effect's own frames
                // are drawn over known contents. The check for more than one frame below then
                // needs the effect to present something too.
                con::present();
                effects[e](to.data());
                std::string where = "effect " + std::to_string(e) + " mode " + std::to_string(static_cast<int>(mode)) +
                                    " " + std::to_string(sz.cols) + "x" + std::to_string(sz.rows);
                EXPECT_TRUE(t.fault.empty()) << where << ": " << t.fault;
                EXPECT_GT(t.frames, 1) << where;
                EXPECT_EQ(memcmp(videobuf, to.data(), con::VIDBYTES), 0) << where;
                // The totals of the whole run are compared, so a single frame may cost more than
                // the plain diff as long as the run does not.
                EXPECT_LE(t.fullbytes, t.plainbytes) << where;
                con::shutdown();
            }
}
