// lumora's viewer as a reader meets it in a real terminal: paging through
// the long document, auto-scroll, the pop-ups, the rotation of the pairs,
// the mouse, the end, and a suspension sent from outside. What the pane
// should show is worked out by the engine itself on the headless console,
// replaying what the program does between two keys.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <csignal>

#include "expect.h"
#include "harness.h"

#include "engine.h"
#include "headless.h"
#include "host.h"

namespace e2e {
namespace {

constexpr colours MODE = colours::cube256;

// The engine on the headless console. Pairs are loaded in the order the
// reader reaches them, because lumora's drawing state (bold and blink bits)
// carries over from one document to the next.
class model {
public:
    model() {
        con::headless::install();
        ::prog = ::LUMORA;
        boldbit = 0;
        blinkbit = 0;
        findvideo();
    }
    ~model() {
        release();
        con::shutdown();
    }
    model(const model &) = delete;
    model &operator=(const model &) = delete;

    // The pair's picture, as its transition leaves it.
    void load(const std::string &name) {
        release();
        std::string deb = std::string(SAMPLES) + "/" + name + ".DEB";
        char det[MAXPATH];
        pairpath(det, deb.c_str(), ".DET");
        if (!loadimage(deb.c_str(), ::screen) || !loaddoc(det)) throw std::runtime_error("cannot load " + name);
        loaded = true;
        memcpy(videobuf, ::screen, IMAGEBYTES);
        blink = blinkflag == 0;
    }
    vram page(int16_t top) {
        drawpage(top);
        return shown();
    }
    int16_t maxtop() const { return static_cast<int16_t>(linecount > winrows ? linecount - winrows : 0); }
    region window() const { return {wintop, winleft, wintop + winrows, winleft + wincols - 1}; }
    int pageline() const { return wintop + winrows; }

    bool blink = true;

private:
    bool loaded = false;
    void release() {
        if (loaded) freelines(linecount);
        loaded = false;
    }
};

std::string trimmed(const std::string &s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// lumora on the demo showing its first pair; with tokeys, F6 has brought
// 2KEYS, which the model then holds too.
struct viewing {
    model m;
    session s;
    explicit viewing(bool tokeys, launch l = run(LUMORA, {"*.DEB"})) : s(l.in(MODE)) {
        m.load("1WELCOME");
        vram first = m.page(0);
        EXPECT_TRUE(shows(s, first, m.blink)) << "first pair";
        if (!tokeys) return;
        m.load("2KEYS");
        s.keys({"F6"});
        EXPECT_TRUE(shows(s, m.page(0), m.blink)) << "2KEYS";
    }
};

const char TITLE[] = "LUMORA DriftPager Displayer  V.2.4";

// ---- paging ----------------------------------------------------------------

using viewerpaging = tmuxtest;

// PgDn, PgUp, Up, Down, End and Home over the 174 lines of 2KEYS in a
// 16-row window: the window and the page number line under it, cell by
// cell; then Esc from there ends the run with the banner.
TEST_F(viewerpaging, longDocumentPagesAndEnds) {
    viewing v(true);
    if (HasFailure()) return;
    model &m = v.m;
    ASSERT_EQ(m.maxtop(), 158);
    struct step {
        const char *key;
        int16_t top;
        const char *label; // the page number line
    };
    const step steps[] = {
        {"NPage", 16, "- 2 -"}, {"NPage", 32, "- 3 -"}, {"Down", 33, "- 4 -"},  {"End", 158, "- 11 -"},
        {"NPage", 158, "- 11 -"}, {"PPage", 142, "- 10 -"}, {"Up", 141, "- 10 -"}, {"Home", 0, "- 1 -"},
        {"PPage", 0, "- 1 -"},  {"NPage", 16, "- 2 -"},
    };
    int16_t was = 0;
    for (const step &st : steps) {
        SCOPED_TRACE(std::string(st.key) + " from " + std::to_string(was));
        v.s.keys({st.key});
        // an unchanged page is no proof that the key was read: the next
        // step's key is, since keys are taken in order
        ASSERT_TRUE(shows(v.s, m.page(st.top), m.blink));
        screen got = v.s.capture();
        EXPECT_EQ(trimmed(got.text(m.pageline(), winleft, winleft + wincols - 1)), st.label);
        was = st.top;
    }

    v.s.keys({"Escape"});
    std::optional<int> code = v.s.waitexit();
    ASSERT_TRUE(code.has_value()) << v.s.rawcapture();
    EXPECT_EQ(*code, 0);
    expectrestored(v.s);
    std::string why;
    screen got = v.s.capture();
    int top = bannerbox(got, TITLE, 0x1E, 40, MODE, why).top;
    EXPECT_GT(top, 0) << why << v.s.rawcapture();
    for (int r = 1; r < top; r++) EXPECT_EQ(trimmed(got.text(r)), "") << "row " << r;
}

// ---- auto-scroll -----------------------------------------------------------

// Which top line the pane's window shows, -1 if none.
int topshown(const screen &got, const std::vector<vram> &pages, const region &w) {
    for (size_t t = 0; t < pages.size(); t++)
        if (diff(pcscreen(pages[t].data(), true, MODE), got, w, aspect::chars).empty()) return static_cast<int>(t);
    return -1;
}

using viewerautoscroll = tmuxtest;

// F9 takes its first step at once; '+' twenty times brings the rate to a
// line a clock tick, and the window runs down the document, never faster
// than the clock; F9 again stops it where it is.
TEST_F(viewerautoscroll, runsAtTheClockAndStops) {
    viewing v(true);
    if (HasFailure()) return;
    model &m = v.m;
    std::vector<vram> pages;
    for (int16_t t = 0; t <= m.maxtop(); t++) pages.push_back(m.page(t));
    const region w = m.window();

    v.s.keys({"F9"});
    ASSERT_TRUE(shows(v.s, pages[1], m.blink)) << "the first step comes at once";

    v.s.literal(std::string(20, '+'));
    using clock = std::chrono::steady_clock;
    int top = 1;
    clock::time_point since = clock::now();
    int sincetop = 1;
    ASSERT_TRUE(waituntil([&] {
        int t = topshown(v.s.capture(), pages, w);
        if (t < 0) return false;
        EXPECT_GE(t, top) << "the window went back";
        if (t > top && top == 1) {
            since = clock::now();
            sincetop = t;
        }
        top = t;
        return top >= 12;
    })) << "auto-scroll stayed at line " << top;
    double seconds = std::chrono::duration<double>(clock::now() - since).count();
    // 18.2 ticks a second, and a step at most on every tick
    EXPECT_LE(top - sincetop, seconds * 18.21 + 2) << "lines " << sincetop << " to " << top << " in " << seconds << " s";

    v.s.keys({"F9"});
    // it stops within the F9's pause; from then on the window holds still
    screen last = v.s.capture();
    int still = 0;
    ASSERT_TRUE(waituntil([&] {
        screen now = v.s.capture();
        still = diff(last, now, w, aspect::chars).empty() ? still + 1 : 0;
        last = now;
        return still >= 25;
    }));
    int stopped = topshown(last, pages, w);
    ASSERT_GE(stopped, 12);
    ASSERT_LT(stopped, m.maxtop()) << "it ran to the end instead of stopping";
    EXPECT_FALSE(waituntil([&] { return topshown(v.s.capture(), pages, w) != stopped; }, ms(1000)))
        << "still scrolling after F9";
    EXPECT_TRUE(shows(v.s, pages[static_cast<size_t>(stopped)], m.blink)) << "top line " << stopped;
}

// ---- pop-ups ----------------------------------------------------------------

struct popupcase {
    const char *label;
    const char *open;  // tmux key name
    void (*show)();
    const char *close; // tmux key name, or a mouse report when raw
    bool raw;
};

void PrintTo(const popupcase &c, std::ostream *os) { *os << c.label; }

const popupcase POPUPS[] = {
    {"helpClosedByEsc", "F1", showhelp, "Escape", false},
    {"helpClosedByF1", "F1", showhelp, "F1", false},
    {"helpClosedByWheel", "F1", showhelp, "\x1b[<65;30;3M", true},
    {"messageAfterLetter", "x", nofunction, "Down", false},
    {"messageAfterF3", "F3", nofunction, "\x1b[<65;30;3M", true},
};

using viewerpopup = tmuxparamtest<popupcase>;

// Over the first page of 2KEYS: the pop-up with every cell around it as it
// was (the help box's shadow darkens the picture), and after the closing
// key, which does nothing else (not even Esc, or a move down), the page
// exactly as before.
TEST_P(viewerpopup, coversThePageAndLeavesIt) {
    const popupcase &c = GetParam();
    viewing v(true);
    if (HasFailure()) return;
    model &m = v.m;
    vram page = m.page(0);
    vram during = whilewaiting(c.show, KA);

    v.s.keys({c.open});
    ASSERT_TRUE(shows(v.s, during, m.blink));
    screen got = v.s.capture();
    if (c.show == nofunction) {
        EXPECT_EQ(got.text(25, 16, 64), " Key pressed has no function, press F1 for help. ");
    } else {
        EXPECT_EQ(got.text(6, 11, 71).substr(0, 4), " ╔") << got.text(6);
        EXPECT_TRUE(alike(got.at(21, 13), pccell(page[20 * 160 + 12 * 2], 0x08, m.blink, MODE)))
            << "shadow: " << got.at(21, 13).str();
    }

    if (c.raw)
        v.s.literal(c.close);
    else
        v.s.keys({c.close});
    EXPECT_TRUE(shows(v.s, page, m.blink));
    // the closing key was used up: the next one acts alone
    v.s.keys({"Down"});
    EXPECT_TRUE(shows(v.s, m.page(1), m.blink));
    EXPECT_TRUE(v.s.running());
}

INSTANTIATE_TEST_SUITE_P(keys, viewerpopup, ::testing::ValuesIn(POPUPS),
                         [](const auto &p) { return std::string(p.param.label); });

// ---- rotation --------------------------------------------------------------

using viewerrotation = tmuxtest;

// F5 on the first pair goes round to the last, F6 on the last to the first;
// each pair arrives through its transition with its first page, the ANSI
// colours of 3COLOURS and the bright backgrounds of 4BRIGHT included.
TEST_F(viewerrotation, f5AndF6WrapAround) {
    viewing v(false);
    if (HasFailure()) return;
    struct step {
        const char *key, *pair;
    };
    const step steps[] = {{"F5", "4BRIGHT"}, {"F5", "3COLOURS"}, {"F6", "4BRIGHT"}, {"F6", "1WELCOME"}};
    for (const step &st : steps) {
        SCOPED_TRACE(std::string(st.key) + " to " + st.pair);
        v.m.load(st.pair);
        v.s.keys({st.key});
        ASSERT_TRUE(shows(v.s, v.m.page(0), v.m.blink));
    }
}

// ---- mouse -----------------------------------------------------------------

struct mousecase {
    const char *label;
    const char *before; // tmux key name or nullptr
    const char *report; // SGR mouse reports
    const char *after;  // a key after it, or nullptr
    const char *pair;   // what then shows
    int16_t top;
};

void PrintTo(const mousecase &c, std::ostream *os) { *os << c.label; }

const mousecase MICE[] = {
    {"wheelDown", nullptr, "\x1b[<65;30;10M", nullptr, "2KEYS", 1},
    {"wheelUp", "Down", "\x1b[<64;30;10M", nullptr, "2KEYS", 0},
    {"movedDownTwoRows", nullptr, "\x1b[<35;30;10M\x1b[<35;30;12M", nullptr, "2KEYS", 1},
    {"movedSideways", nullptr, "\x1b[<35;30;10M\x1b[<35;50;10M", "Down", "2KEYS", 1},
    {"leftClick", nullptr, "\x1b[<0;30;10M\x1b[<0;30;10m", nullptr, "1WELCOME", 0},
    {"rightClick", nullptr, "\x1b[<2;30;10M\x1b[<2;30;10m", nullptr, "3COLOURS", 0},
    {"middleClick", nullptr, "\x1b[<1;30;10M\x1b[<1;30;10m", nullptr, "2KEYS", 16},
};

using viewermouse = tmuxparamtest<mousecase>;

// On the first page of 2KEYS, with reporting on: the wheel and vertical
// motion scroll a line, sideways motion nothing; left is the previous
// pair, right the next, middle a page down.
TEST_P(viewermouse, actsAsItsKey) {
    const mousecase &c = GetParam();
    viewing v(true);
    if (HasFailure()) return;
    ASSERT_TRUE(v.s.terminal().mouse) << "mouse reporting is off";
    if (c.before) {
        v.s.keys({c.before});
        ASSERT_TRUE(shows(v.s, v.m.page(1), v.m.blink));
    }
    v.s.literal(c.report);
    if (c.after) v.s.keys({c.after});
    if (std::string(c.pair) != "2KEYS") v.m.load(c.pair);
    EXPECT_TRUE(shows(v.s, v.m.page(c.top), v.m.blink));
}

INSTANTIATE_TEST_SUITE_P(events, viewermouse, ::testing::ValuesIn(MICE),
                         [](const auto &p) { return std::string(p.param.label); });

// ---- suspension ------------------------------------------------------------

char procstate(int pid) {
    std::string stat;
    runcommand({"cat", "/proc/" + std::to_string(pid) + "/stat"}, &stat);
    size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

void expectviewing(session &s) {
    session::modes t = s.terminal();
    EXPECT_TRUE(t.alternate);
    EXPECT_FALSE(t.cursor);
    EXPECT_TRUE(t.mouse);
}

using viewersuspend = tmuxtest;

// Under a shell with job control, as from a prompt: SIGTSTP from outside
// stops lumora with the terminal as it was before (normal screen, cursor,
// no mouse, the line discipline's settings), so the shell's own prompt
// works; fg continues it and the whole screen comes back.
TEST_F(viewersuspend, stopsCleanlyAndComesBackWhole) {
    // on the stop the shell goes on after the program: it keeps the
    // terminal's settings and reads a command from it
    viewing v(true, run(LUMORA, {"*.DEB"})
                        .first("set -m")
                        .redirecting("|| { stty -a > \"$E2EDIR/stopped\"; printf 'stopped; command: '; "
                                     "read cmd; eval \"$cmd\"; }"));
    if (HasFailure()) return;
    int pid = v.s.pid();
    ASSERT_GT(pid, 0);
    kill(pid, SIGTSTP);

    ASSERT_TRUE(v.s.waittext("stopped; command:")) << v.s.rawcapture();
    EXPECT_EQ(procstate(pid), 'T');
    session::modes t = v.s.terminal();
    EXPECT_FALSE(t.alternate);
    EXPECT_TRUE(t.cursor);
    EXPECT_FALSE(t.mouse);
    EXPECT_FALSE(t.keypad);
    EXPECT_EQ(v.s.read("stopped"), v.s.sttybefore());

    v.s.literal("fg");
    v.s.keys({"Enter"});
    EXPECT_TRUE(shows(v.s, v.m.page(0), v.m.blink)) << "not repainted";
    expectviewing(v.s);
    v.s.keys({"Down"});
    EXPECT_TRUE(shows(v.s, v.m.page(1), v.m.blink));
    v.s.keys({"Escape"});
    std::optional<int> code = v.s.waitexit();
    ASSERT_TRUE(code.has_value()) << v.s.rawcapture();
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(v.s.sttyafter(), v.s.sttybefore());
}

// Started straight from a terminal's command (no job control shell, as
// with `tmux new lumora` or `xterm -e`) its process group is orphaned and
// the kernel will not stop it: SIGTSTP must then leave it viewing, with
// the whole screen, and taking keys.
TEST_F(viewersuspend, notStoppedWhereNoShellCanContinueIt) {
    viewing v(true);
    if (HasFailure()) return;
    int pid = v.s.pid();
    ASSERT_GT(pid, 0);
    v.s.keys({"Down"});
    ASSERT_TRUE(shows(v.s, v.m.page(1), v.m.blink));
    kill(pid, SIGTSTP);
    // a key after the signal is read once it has been dealt with
    v.s.keys({"Down"});
    EXPECT_TRUE(shows(v.s, v.m.page(2), v.m.blink)) << v.s.rawcapture();
    EXPECT_NE(procstate(pid), 'T');
    expectviewing(v.s);
}

} // namespace
} // namespace e2e
