// The presenter: frames to terminal bytes, checked by running the bytes
// through a tiny terminal and comparing its cells with the frame.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "tty.h"
#include "ttyvt.h"

using con::frame;
using con::tty::colours;
using con::tty::presenter;

namespace {

constexpr uint32_t palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// the PC's colour order to ANSI's
constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// nearest entries of the fixed 256-colour palette, worked out by hand
constexpr int cube[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

int encoded(int pc, colours mode) {
    switch (mode) {
    case colours::rgb: return 0x1000000 | static_cast<int>(palette[pc]);
    case colours::cube256: return 256 + cube[pc];
    default: return (pc & 8) + ansi[pc & 7];
    }
}

struct picture {
    std::array<unsigned char, con::VIDBYTES> cells{};
    frame f{};
    picture() {
        for (int i = 0; i < con::CELLS; i++) {
            cells[static_cast<size_t>(2 * i)] = ' ';
            cells[static_cast<size_t>(2 * i + 1)] = 0x07;
        }
        f.cells = cells.data();
        f.curx = f.cury = 1;
        f.cursor = false;
        f.blink = true;
        f.mono = false;
        f.bells = 0;
    }
    picture(const picture &o) : cells(o.cells), f(o.f) { f.cells = cells.data(); }
    picture &operator=(const picture &o) {
        cells = o.cells;
        f = o.f;
        f.cells = cells.data();
        return *this;
    }
    void set(int r, int c, unsigned char ch, unsigned char attr) {
        cells[static_cast<size_t>(((r - 1) * 80 + c - 1) * 2)] = ch;
        cells[static_cast<size_t>(((r - 1) * 80 + c - 1) * 2 + 1)] = attr;
    }
    unsigned char ch(int r, int c) const { return cells[static_cast<size_t>(((r - 1) * 80 + c - 1) * 2)]; }
    unsigned char attr(int r, int c) const { return cells[static_cast<size_t>(((r - 1) * 80 + c - 1) * 2 + 1)]; }
};

using vt::describe;
using vt::lookalike;

using con::tty::blinkstyle;

// Whether the terminal now shows the picture, cell by cell, with blinking
// cells drawn as style has them (offphase: the software blink's off half).
::testing::AssertionResult shows(vt::screen &s, const picture &p, colours mode,
                                 blinkstyle style = blinkstyle::soft, bool offphase = false) {
    if (!s.faults.empty()) return ::testing::AssertionFailure() << "terminal fault: " << s.faults[0];
    if (s.sync != 0) return ::testing::AssertionFailure() << "synchronized output left open";
    for (int r = 1; r <= 25; r++)
        for (int c = 1; c <= 80; c++) {
            unsigned char ch = p.ch(r, c), a = p.attr(r, c);
            const vt::cell &x = s.at(r, c);
            vt::cell want;
            want.ch = (ch == 0 || ch == 0xFF) ? U' ' : con::tty::cp437[ch];
            int fg = a & 15, bg = p.f.blink ? (a >> 4) & 7 : a >> 4;
            want.fg = encoded(fg, mode);
            want.bg = encoded(bg, mode);
            want.blink = p.f.blink && (a & 0x80) && style == blinkstyle::sgr;
            if (p.f.blink && (a & 0x80) && style == blinkstyle::soft && offphase) want.ch = U' ';
            if (!lookalike(x, want))
                return ::testing::AssertionFailure()
                       << "cell " << r << "," << c << ": " << describe(x) << ", want " << describe(want);
        }
    // the rest of a larger terminal is its own, in its default colours
    for (int r = 1; r <= s.rows; r++)
        for (int c = r > 25 ? 1 : 81; c <= s.cols; c++)
            if (!lookalike(s.at(r, c), vt::cell{}))
                return ::testing::AssertionFailure() << "outside cell " << r << "," << c << ": " << describe(s.at(r, c));
    if (s.cursor != p.f.cursor) return ::testing::AssertionFailure() << "cursor visibility";
    if (p.f.cursor && (s.r != p.f.cury || s.c != p.f.curx))
        return ::testing::AssertionFailure() << "cursor at " << s.r << "," << s.c;
    return ::testing::AssertionSuccess();
}

void randomize(picture &p, std::mt19937 &rng, bool fewattrs) {
    const unsigned char attrs[] = {0x07, 0x1F, 0x4E, 0x70, 0x8C, 0x0A};
    for (int i = 0; i < con::CELLS; i++) {
        p.cells[static_cast<size_t>(2 * i)] = static_cast<unsigned char>(rng());
        p.cells[static_cast<size_t>(2 * i + 1)] =
            fewattrs ? attrs[rng() % std::size(attrs)] : static_cast<unsigned char>(rng());
    }
}

const colours everymode[] = {colours::ansi16, colours::cube256, colours::rgb};

TEST(TtyOut, FullFrameInEveryMode) {
    std::mt19937 rng(7);
    for (colours mode : everymode)
        for (bool blink : {true, false}) {
            picture p;
            randomize(p, rng, false);
            p.f.blink = blink;
            presenter pr(mode);
            pr.resize(80, 25);
            vt::screen s;
            std::string_view out = pr.render(p.f);
            ASSERT_TRUE(out.starts_with("\x1b[?2026h"));
            ASSERT_TRUE(out.ends_with("\x1b[?2026l"));
            s.feed(out);
            EXPECT_TRUE(shows(s, p, mode)) << static_cast<int>(mode) << " blink " << blink;
            EXPECT_EQ(pr.truncated(), 0);
        }
}

// Every cell a new foreground and background and a three-byte glyph: the
// costliest frame still fits the buffer whole.
TEST(TtyOut, TheCostliestFrameFitsWhole) {
    for (colours mode : everymode) {
        picture p;
        p.f.blink = false;
        for (int r = 1; r <= 25; r++)
            for (int c = 1; c <= 80; c++) p.set(r, c, 0xDB, (r + c) % 2 ? 0x9E : 0xE9);
        presenter pr(mode);
        pr.resize(80, 25);
        vt::screen s;
        s.feed(pr.render(p.f));
        EXPECT_TRUE(shows(s, p, mode)) << static_cast<int>(mode);
        EXPECT_EQ(pr.truncated(), 0) << static_cast<int>(mode);
    }
}

// Many frames in a row, each a different kind of change; the terminal
// must show each one exactly, whatever cursor moves the diff chose.
TEST(TtyOut, DiffsKeepTheScreenExact) {
    for (colours mode : everymode)
        for (int width : {80, 120}) {
            std::mt19937 rng(static_cast<unsigned>(width) + static_cast<unsigned>(mode));
            picture p;
            randomize(p, rng, true);
            presenter pr(mode);
            pr.resize(width, width == 80 ? 25 : 40);
            vt::screen s(width, width == 80 ? 25 : 40);
            s.feed(pr.render(p.f));
            ASSERT_TRUE(shows(s, p, mode));
            for (int step = 0; step < 300; step++) {
                switch (rng() % 7) {
                case 0: // scattered cells
                    for (int k = 0; k < 20; k++)
                        p.set(1 + static_cast<int>(rng() % 25), 1 + static_cast<int>(rng() % 80),
                              static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()));
                    break;
                case 1: { // one column, as a wipe
                    int c = 1 + static_cast<int>(rng() % 80);
                    for (int r = 1; r <= 25; r++) p.set(r, c, static_cast<unsigned char>('A' + r), 0x1E);
                    break;
                }
                case 2: { // a run inside a row, with gaps
                    int r = 1 + static_cast<int>(rng() % 25);
                    for (int c = 1; c <= 80; c += 1 + static_cast<int>(rng() % 4))
                        p.set(r, c, static_cast<unsigned char>(rng()), p.attr(r, c));
                    break;
                }
                case 3: // the cursor
                    p.f.cursor = rng() % 2;
                    p.f.curx = 1 + static_cast<int>(rng() % 80);
                    p.f.cury = 1 + static_cast<int>(rng() % 25);
                    break;
                case 4: p.f.blink = !p.f.blink; break;
                case 5: // the last column and the first of the next row
                    for (int r = 1; r <= 25; r++) {
                        p.set(r, 80, static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()));
                        if (r < 25) p.set(r + 1, 1, static_cast<unsigned char>(rng()), p.attr(r, 1));
                    }
                    break;
                default: // nothing at all
                    break;
                }
                std::string_view out = pr.render(p.f);
                s.feed(out);
                ASSERT_TRUE(shows(s, p, mode)) << "step " << step << " width " << width;
            }
        }
}

TEST(TtyOut, NothingChangedNothingWritten) {
    picture p;
    presenter pr(colours::rgb);
    pr.resize(80, 25);
    EXPECT_FALSE(pr.render(p.f).empty());
    EXPECT_TRUE(pr.render(p.f).empty());
    p.f.cursor = true;
    EXPECT_FALSE(pr.render(p.f).empty());
    EXPECT_TRUE(pr.render(p.f).empty());
}

TEST(TtyOut, OneCellIsAFewBytes) {
    picture p;
    presenter pr(colours::ansi16);
    pr.resize(80, 25);
    pr.render(p.f);
    p.set(5, 10, 'X', 0x07);
    // frames this small cannot tear and go without the brackets; the clear
    // before left the background of the blanks set, not their foreground
    EXPECT_EQ(std::string(pr.render(p.f)), "\x1b[5;10H\x1b[37mX");
    // back one, only the parameter that changes, the next cell without a move
    p.set(5, 10, 'X', 0x0C);
    p.set(5, 11, 'Y', 0x07);
    EXPECT_EQ(std::string(pr.render(p.f)), "\b\x1b[91mX\x1b[37mY");
    // the cell below: back one, down one
    p.set(6, 11, 'Z', 0x07);
    EXPECT_EQ(std::string(pr.render(p.f)), "\b\nZ");
    // far away: the absolute move
    p.set(20, 70, 'W', 0x07);
    EXPECT_EQ(std::string(pr.render(p.f)), "\x1b[20;70HW");
    // a blank's foreground does not show: no colour change for it
    p.set(20, 70, ' ', 0x0F);
    EXPECT_EQ(std::string(pr.render(p.f)), "\b ");
}

TEST(TtyOut, ColumnStepMovesRelatively) {
    picture p;
    presenter pr(colours::rgb);
    pr.resize(80, 25);
    pr.render(p.f);
    for (int r = 1; r <= 25; r++) p.set(r, 40, 0xDB, 0x07);
    std::string out(pr.render(p.f));
    // a CUP and the foreground (the clear set only the background), then
    // for each row a BS and an LF, three bytes of glyph
    EXPECT_EQ(out.size(), 8u + 7u + 19u + 3u + 24u * (2u + 3u) + 8u) << out;
}

TEST(TtyOut, CursorAndBells) {
    picture p;
    presenter pr(colours::ansi16);
    pr.resize(80, 25);
    vt::screen s;
    s.feed(pr.render(p.f));
    EXPECT_FALSE(s.cursor);
    p.f.cursor = true;
    p.f.curx = 4;
    p.f.cury = 3;
    s.feed(pr.render(p.f));
    EXPECT_TRUE(shows(s, p, colours::ansi16));
    p.f.bells = 3;
    std::string out(pr.render(p.f));
    s.feed(out);
    EXPECT_EQ(s.bells, 1);
    p.f.bells = 0;
    p.f.cursor = false;
    s.feed(pr.render(p.f));
    EXPECT_FALSE(s.cursor);
}

TEST(TtyOut, BitSevenBlinksOrBrightens) {
    picture p;
    p.set(1, 1, 'A', 0x9E);
    for (bool blink : {true, false}) {
        p.f.blink = blink;
        presenter pr(colours::ansi16);
        pr.setblink(blinkstyle::sgr);
        pr.resize(80, 25);
        vt::screen s;
        s.feed(pr.render(p.f));
        EXPECT_EQ(s.at(1, 1).fg, 11);
        EXPECT_EQ(s.at(1, 1).bg, blink ? 4 : 12);
        EXPECT_EQ(s.at(1, 1).blink, blink);
    }
}

TEST(TtyOut, PcGlyphs) {
    picture p;
    const unsigned char codes[] = {0x01, 0x10, 0x18, 0x1B, 0x7F, 0xFA, 0xDB, 0x00, 0xFF, 0xC9};
    const char32_t want[] = {0x263A, 0x25BA, 0x2191, 0x2190, 0x2302, 0x00B7, 0x2588, U' ', U' ', 0x2554};
    for (size_t i = 0; i < std::size(codes); i++) p.set(1, static_cast<int>(i) + 1, codes[i], 0x07);
    presenter pr(colours::rgb);
    pr.resize(80, 25);
    vt::screen s;
    s.feed(pr.render(p.f));
    for (size_t i = 0; i < std::size(codes); i++) EXPECT_EQ(s.at(1, static_cast<int>(i) + 1).ch, want[i]) << i;
}

TEST(TtyOut, TooSmallShowsTheNoticeOnce) {
    picture p;
    p.set(1, 1, 'Q', 0x1F);
    presenter pr(colours::rgb);
    pr.resize(79, 25);
    vt::screen small(79, 25);
    std::string out(pr.render(p.f));
    small.feed(out);
    EXPECT_TRUE(small.faults.empty()) << small.faults[0];
    EXPECT_NE(out.find("80x25"), std::string::npos);
    EXPECT_EQ(out.find('Q'), std::string::npos);
    // the notice on the middle row, centred
    std::string middle;
    for (int c = 1; c <= 79; c++) middle += static_cast<char>(small.at(13, c).ch);
    size_t first = middle.find_first_not_of(' '), last = middle.find_last_not_of(' ');
    ASSERT_NE(first, std::string::npos);
    EXPECT_LE(first > 78 - last ? first - (78 - last) : (78 - last) - first, 1u) << middle;
    p.set(2, 2, 'R', 0x1F);
    EXPECT_TRUE(pr.render(p.f).empty());
    // large enough again: everything
    pr.resize(80, 25);
    vt::screen s;
    s.feed(pr.render(p.f));
    EXPECT_TRUE(shows(s, p, colours::rgb));
}

TEST(TtyOut, NoticeFitsANarrowTerminal) {
    picture p;
    for (int w : {40, 12, 5, 3}) {
        presenter pr(colours::ansi16);
        pr.resize(w, 10);
        vt::screen s(w, 10);
        s.feed(pr.render(p.f));
        EXPECT_TRUE(s.faults.empty()) << w << ": " << s.faults[0];
    }
}

TEST(TtyOut, ResizeRepaintsEverything) {
    picture p;
    presenter pr(colours::ansi16);
    pr.resize(80, 25);
    pr.render(p.f);
    pr.resize(100, 30);
    vt::screen s(100, 30);
    s.feed(pr.render(p.f));
    EXPECT_TRUE(shows(s, p, colours::ansi16));
    for (int c = 81; c <= 100; c++) EXPECT_EQ(s.at(1, c).bg, -1);
}

// The monochrome adapter's attributes: underline, reverse, bright, hidden.
TEST(TtyOut, MonochromeAttributes) {
    struct {
        unsigned char attr;
        bool visible, bold, under, rev, blink;
    } rows[] = {
        {0x07, true, false, false, false, false}, {0x0F, true, true, false, false, false},
        {0x01, true, false, true, false, false},  {0x09, true, true, true, false, false},
        {0x70, true, false, false, true, false},  {0x00, false, false, false, false, false},
        {0x87, true, false, false, false, true},  {0x88, false, false, false, false, true},
    };
    for (colours mode : {colours::rgb, colours::mono}) {
        picture p;
        p.f.mono = true;
        for (size_t i = 0; i < std::size(rows); i++) p.set(1, static_cast<int>(i) + 1, 'x', rows[i].attr);
        presenter pr(mode);
        pr.setblink(blinkstyle::sgr);
        pr.resize(80, 25);
        vt::screen s;
        s.feed(pr.render(p.f));
        EXPECT_TRUE(s.faults.empty());
        for (size_t i = 0; i < std::size(rows); i++) {
            const vt::cell &x = s.at(1, static_cast<int>(i) + 1);
            EXPECT_EQ(x.ch == U'x', rows[i].visible) << i;
            EXPECT_EQ(x.bold, rows[i].bold) << i;
            EXPECT_EQ(x.under, rows[i].under) << i;
            EXPECT_EQ(x.rev, rows[i].rev) << i;
            // a blank shows no blink
            EXPECT_EQ(x.blink, rows[i].blink && rows[i].visible) << i;
            EXPECT_EQ(x.fg, -1) << i;
            EXPECT_EQ(x.bg, -1) << i;
        }
    }
}

// NO_COLOR with a colour picture: no colour parameters at all, and light
// backgrounds under dark text become reverse.
TEST(TtyOut, ColourPictureWithoutColours) {
    picture p;
    p.set(1, 1, 'a', 0x1F);
    p.set(1, 2, 'b', 0x70);
    p.set(1, 3, 'c', 0x30);
    p.set(1, 4, 'd', 0x44);
    p.set(1, 5, 'e', 0x02);
    presenter pr(colours::mono);
    pr.resize(80, 25);
    vt::screen s;
    std::string out(pr.render(p.f));
    s.feed(out);
    EXPECT_EQ(out.find("38;"), std::string::npos);
    EXPECT_EQ(out.find("[3"), std::string::npos);
    EXPECT_TRUE(s.at(1, 1).bold && !s.at(1, 1).rev);
    EXPECT_TRUE(s.at(1, 2).rev);
    EXPECT_TRUE(s.at(1, 3).rev);
    EXPECT_EQ(s.at(1, 4).ch, U' ');
    EXPECT_TRUE(!s.at(1, 5).bold && !s.at(1, 5).rev && s.at(1, 5).ch == U'e');
}

TEST(TtyOut, ColourModeFromTheEnvironment) {
    struct {
        const char *term, *colorterm, *nocolor;
        colours want;
    } rows[] = {
        {"xterm-256color", "truecolor", nullptr, colours::rgb},
        {"xterm", "24bit", nullptr, colours::rgb},
        {"xterm-256color", "TRUECOLOR", nullptr, colours::rgb},
        {"xterm", "24Bit", nullptr, colours::rgb},
        {"xterm-direct", nullptr, nullptr, colours::rgb},
        {"xterm-256color", nullptr, nullptr, colours::cube256},
        {"tmux-256color", "", nullptr, colours::cube256},
        {"screen-256color", "yes", nullptr, colours::cube256},
        {"xterm", nullptr, nullptr, colours::ansi16},
        {"linux", nullptr, nullptr, colours::ansi16},
        {nullptr, nullptr, nullptr, colours::ansi16},
        {"xterm-256color", "truecolor", "1", colours::mono},
        {"xterm-256color", "truecolor", "", colours::rgb},
    };
    for (const auto &r : rows)
        EXPECT_EQ(con::tty::colourmode(r.term, r.colorterm, r.nocolor), r.want)
            << (r.term ? r.term : "(unset)") << " " << (r.colorterm ? r.colorterm : "(unset)");
}

TEST(TtyOut, MouseOnlyWhereItWorks) {
    EXPECT_TRUE(con::tty::mouseable("xterm-256color"));
    EXPECT_TRUE(con::tty::mouseable("tmux-256color"));
    EXPECT_FALSE(con::tty::mouseable("dumb"));
    EXPECT_FALSE(con::tty::mouseable("linux"));
    EXPECT_FALSE(con::tty::mouseable(nullptr));
}

TEST(TtyOut, NearestPaletteEntries) {
    for (int c = 0; c < 16; c++) EXPECT_EQ(con::tty::cubeindex(c), cube[c]) << c;
}

TEST(TtyOut, ReprintTheRowsUpToTheCursor) {
    picture p;
    p.set(1, 1, 'A', 0x07);
    p.set(1, 2, 'B', 0x07);
    p.set(2, 1, 0xDA, 0x1E);
    p.set(2, 2, ' ', 0x1E);
    p.set(2, 3, 'x', 0x1E);
    p.set(3, 1, 'C', 0x07);
    p.set(4, 1, 'D', 0x07);
    p.f.cury = 3;
    p.f.curx = 1;
    char buf[4096];
    con::tty::outbuf o{buf, sizeof buf};
    con::tty::reprint(o, p.f, colours::ansi16);
    // trailing blanks on black are left out; a coloured blank is kept;
    // the colours end before each line break; the cursor's row is printed
    // up to the cursor (here nothing) with no line end; row 4 is past it
    EXPECT_EQ(std::string(buf, o.n), "\x1b[37;40mAB\x1b[0m\r\n\x1b[93;44m\xe2\x94\x8c x\x1b[0m\r\n");
    // up to a cursor in mid-row, blanks included, and no line end
    p.f.cury = 2;
    p.f.curx = 3;
    o.n = 0;
    con::tty::reprint(o, p.f, colours::ansi16);
    EXPECT_EQ(std::string(buf, o.n), "\x1b[37;40mAB\x1b[0m\r\n\x1b[93;44m\xe2\x94\x8c \x1b[0m");
}

TEST(TtyOut, OutbufNeverOverruns) {
    char buf[8];
    con::tty::outbuf o{buf, 5};
    o.put("abc");
    EXPECT_FALSE(o.cut);
    o.put("defgh");
    o.num(12345);
    EXPECT_EQ(o.n, 5u);
    EXPECT_EQ(std::string(buf, 5), "abcde");
    EXPECT_TRUE(o.cut) << "what was left out is told";
}

} // namespace

namespace {

::testing::AssertionResult alike(const vt::screen &a, const vt::screen &b) {
    std::string d = vt::differ(a, b);
    if (d.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d;
}

// Rows with the shapes pictures and documents have: runs of blanks in
// one background, text in a few colours, blocks, some blinking cells.
void structuredrow(picture &p, int r, std::mt19937 &rng) {
    const unsigned char attrs[] = {0x07, 0x1F, 0x17, 0x4E, 0x70, 0x8C, 0x0A, 0x1E, 0x9F, 0x00};
    int c = 1;
    while (c <= 80) {
        int len = 1 + static_cast<int>(rng() % 24);
        unsigned char a = attrs[rng() % std::size(attrs)];
        int kind = static_cast<int>(rng() % 4);
        for (int k = 0; k < len && c <= 80; k++, c++) {
            unsigned char ch = kind == 0   ? ' '
                               : kind == 1 ? static_cast<unsigned char>("\x00\xFF "[rng() % 3])
                               : kind == 2 ? 0xDB
                                           : static_cast<unsigned char>('!' + rng() % 90);
            // a blank's foreground varies, as drawing programs leave it
            unsigned char at = (kind <= 1) ? static_cast<unsigned char>((a & 0xF0) | (rng() % 16)) : a;
            p.set(r, c, ch, at);
        }
    }
}

void structured(picture &p, std::mt19937 &rng) {
    for (int r = 1; r <= 25; r++) structuredrow(p, r, rng);
}

void randomrow(picture &p, int r, std::mt19937 &rng) { structuredrow(p, r, rng); }

// The kinds of change the presenter's paths are for, and plain noise.
void mutate(picture &p, std::mt19937 &rng, int kind) {
    auto rnd = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    switch (kind) {
    case 0: { // a block of rows moves up or down, new rows where it was
        int a = rnd(1, 25), b = rnd(a, 25), d = rnd(1, 6) * (rng() % 2 ? 1 : -1);
        picture q = p;
        for (int r = 1; r <= 25; r++) {
            int from = r - d;
            bool inblock = from >= a && from <= b;
            if (inblock)
                for (int c = 1; c <= 80; c++) p.set(r, c, q.ch(from, c), q.attr(from, c));
            else if (r >= a && r <= b)
                randomrow(p, r, rng);
        }
        break;
    }
    case 1: { // a window of rows scrolls by one line
        int top = rnd(1, 10), bottom = rnd(top + 2, 25);
        bool up = rng() % 2;
        picture q = p;
        for (int r = top; r <= bottom; r++) {
            int from = up ? r + 1 : r - 1;
            if (from < top || from > bottom) randomrow(p, r, rng);
            else
                for (int c = 1; c <= 80; c++) p.set(r, c, q.ch(from, c), q.attr(from, c));
        }
        break;
    }
    case 2: // segments of rows shift sideways
        for (int n = rnd(1, 12); n > 0; n--) {
            int r = rnd(1, 25), x = rnd(1, 70), y = rnd(x + 1, 80), k = rnd(1, 8) * (rng() % 2 ? 1 : -1);
            picture q = p;
            for (int c = x; c <= y; c++) {
                int from = c + k;
                if (from >= x && from <= y) p.set(r, c, q.ch(r, from), q.attr(r, from));
                else p.set(r, c, static_cast<unsigned char>('a' + rng() % 26), 0x1E);
            }
        }
        break;
    case 3: { // one step of a push to the left
        int n = rnd(2, 80);
        for (int r = 1; r <= 25; r++) {
            for (int c = 1; c < n; c++) p.set(r, c, p.ch(r, c + 1), p.attr(r, c + 1));
            p.set(r, n, static_cast<unsigned char>('A' + r), 0x4F);
        }
        break;
    }
    case 4: // runs of blanks in new backgrounds
        for (int n = rnd(1, 20); n > 0; n--) {
            int r = rnd(1, 25), c = rnd(1, 80), len = rnd(1, 40);
            unsigned char a = static_cast<unsigned char>(rng());
            for (int k = c; k < c + len && k <= 80; k++) p.set(r, k, ' ', a);
        }
        break;
    case 5: // colours that do not show
        for (int i = 0; i < 400; i++) {
            int r = rnd(1, 25), c = rnd(1, 80);
            unsigned char ch = p.ch(r, c), a = p.attr(r, c);
            if (ch == ' ' || ch == 0 || ch == 0xFF) p.set(r, c, ch, static_cast<unsigned char>((a & 0xF0) | (rng() % 16)));
            else if (ch == 0xDB && !(a & 0x80)) p.set(r, c, ch, static_cast<unsigned char>((a & 0x0F) | (rng() % 8) << 4));
        }
        break;
    case 6: // scattered cells
        for (int i = 0; i < 200; i++)
            p.set(rnd(1, 25), rnd(1, 80), static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()));
        break;
    default: // several at once
        mutate(p, rng, 0);
        mutate(p, rng, 2);
        mutate(p, rng, 4);
        mutate(p, rng, 6);
        break;
    }
    if (rng() % 8 == 0) {
        p.f.cursor = !p.f.cursor;
        p.f.curx = rnd(1, 80);
        p.f.cury = rnd(1, 25);
    }
}

} // namespace

// Random frame pairs and long runs of frames, drawn by the presenter with
// every path and by the plain diff from the same screen: the terminals
// must end alike, cell for cell, and show the frame; the paths must not
// cost bytes against the plain diff on the changes they are for.
TEST(TtyOut, EveryPathShowsWhatThePlainDiffShows) {
    struct size {
        int cols, rows;
    };
    // insert and delete line in a region, delete and insert character,
    // erase character and to the end of the line
    const char *sequences[] = {"r\x1b[", "L\x1b[r", "M\x1b[r", "P", "@", "X", "K"};
    int used[std::size(sequences)] = {};
    for (colours mode : everymode)
        for (size sz : {size{80, 25}, size{120, 40}})
            for (bool bce : {true, false}) {
                std::mt19937 rng(static_cast<unsigned>(sz.cols * 3 + bce) + static_cast<unsigned>(mode) * 7);
                presenter full(mode, {}, bce), plain(mode, con::tty::plaindiff, bce);
                full.resize(sz.cols, sz.rows);
                plain.resize(sz.cols, sz.rows);
                vt::screen sf(sz.cols, sz.rows), sp(sz.cols, sz.rows);
                sf.bce = sp.bce = bce;
                picture p;
                structured(p, rng);
                for (int step = 0; step < 200; step++) {
                    // every 50 steps a fresh pair from a full repaint
                    if (step % 50 == 0) {
                        full.invalidate();
                        plain.invalidate();
                    }
                    int kind = static_cast<int>(rng() % 8);
                    mutate(p, rng, kind);
                    std::string a(full.render(p.f)), b(plain.render(p.f));
                    sf.feed(a);
                    sp.feed(b);
                    std::string where = "mode " + std::to_string(static_cast<int>(mode)) + " " +
                                        std::to_string(sz.cols) + "x" + std::to_string(sz.rows) + " bce " +
                                        std::to_string(bce) + " step " + std::to_string(step) + " kind " +
                                        std::to_string(kind);
                    ASSERT_TRUE(shows(sf, p, mode)) << where;
                    ASSERT_TRUE(shows(sp, p, mode)) << where;
                    ASSERT_TRUE(alike(sf, sp)) << where;
                    if (kind == 5) {
                        EXPECT_LE(a.size(), b.size()) << where;
                    }
                    for (size_t k = 0; k < std::size(sequences); k++)
                        if (a.find(sequences[k]) != std::string::npos) used[k]++;
                }
            }
    // the pairs reach every path
    for (size_t k = 0; k < std::size(sequences); k++) EXPECT_GT(used[k], 0) << k;
}

// A structured picture a presenter has drawn, and the terminal showing it.
struct drawn {
    picture p;
    presenter pr;
    vt::screen s;
    drawn(unsigned seed, colours mode) : pr(mode) {
        std::mt19937 rng(seed);
        structured(p, rng);
        pr.resize(80, 25);
        s.feed(pr.render(p.f));
    }
};

TEST(TtyOut, MovedRowsGoAsLineMovesInARegion) {
    drawn first(3, colours::cube256);
    picture &p = first.p;
    presenter &pr = first.pr;
    vt::screen &s = first.s;
    // rows 5-20 scroll up by one, a new row 20
    picture q = p;
    for (int r = 5; r < 20; r++)
        for (int c = 1; c <= 80; c++) q.set(r, c, p.ch(r + 1, c), p.attr(r + 1, c));
    for (int c = 1; c <= 80; c++) q.set(20, c, 'n', 0x07);
    std::string out(pr.render(q.f));
    s.feed(out);
    EXPECT_TRUE(shows(s, q, colours::cube256));
    EXPECT_NE(out.find("\x1b[5;20r"), std::string::npos) << "a scroll region around the rows";
    EXPECT_NE(out.find("\x1b[M"), std::string::npos) << "delete line";
    EXPECT_LT(out.size(), 200u);
    // the whole screen pushed down by one
    picture d = q;
    for (int r = 2; r <= 25; r++)
        for (int c = 1; c <= 80; c++) d.set(r, c, q.ch(r - 1, c), q.attr(r - 1, c));
    for (int c = 1; c <= 80; c++) d.set(1, c, '=', 0x1F);
    out = pr.render(d.f);
    s.feed(out);
    EXPECT_TRUE(shows(s, d, colours::cube256));
    EXPECT_NE(out.find("\x1b[L"), std::string::npos) << "insert line";
    EXPECT_LT(out.size(), 200u);
}

TEST(TtyOut, ShiftedRowsGoAsCharacterMoves) {
    drawn first(4, colours::rgb);
    picture &p = first.p;
    presenter &pr = first.pr;
    vt::screen &s = first.s;
    // a push-left step: columns 1-59 from 2-60, a new column 60
    picture q = p;
    for (int r = 1; r <= 25; r++) {
        for (int c = 1; c < 60; c++) q.set(r, c, p.ch(r, c + 1), p.attr(r, c + 1));
        q.set(r, 60, '|', 0x4F);
    }
    std::string out(pr.render(q.f));
    s.feed(out);
    EXPECT_TRUE(shows(s, q, colours::rgb));
    EXPECT_NE(out.find("\x1b[P"), std::string::npos) << "delete character";
    EXPECT_NE(out.find("\x1b[@"), std::string::npos) << "insert character";
    presenter plain(colours::rgb, con::tty::plaindiff);
    plain.resize(80, 25);
    plain.render(p.f);
    EXPECT_LT(out.size() * 2, plain.render(q.f).size());
    // a terminal wider than the screen keeps its own columns: no shifts
    presenter wide(colours::rgb);
    wide.resize(100, 25);
    vt::screen w(100, 25);
    w.feed(wide.render(p.f));
    out = wide.render(q.f);
    w.feed(out);
    EXPECT_TRUE(shows(w, q, colours::rgb));
    EXPECT_EQ(out.find("\x1b[P"), std::string::npos);
}

TEST(TtyOut, BlankRunsAreErasedWhereTheTerminalFillsTheBackground) {
    picture p;
    for (bool bce : {true, false}) {
        presenter pr(colours::ansi16, {}, bce);
        pr.resize(80, 25);
        vt::screen s;
        s.bce = bce;
        s.feed(pr.render(p.f));
        picture q = p;
        for (int c = 10; c < 30; c++) q.set(3, c, ' ', 0x10); // blue blanks inside the row
        for (int c = 50; c <= 80; c++) q.set(4, c, ' ', 0x20); // green to the end of the row
        std::string out(pr.render(q.f));
        s.feed(out);
        EXPECT_TRUE(shows(s, q, colours::ansi16)) << bce;
        EXPECT_EQ(out.find("\x1b[20X") != std::string::npos, bce) << out;
        EXPECT_EQ(out.find("\x1b[K") != std::string::npos, bce) << out;
    }
}

TEST(TtyOut, SoftBlinkDrawsTwoPhasesWithOnlyTheBlinkingCells) {
    using con::tty::BLINKHALF;
    std::mt19937 rng(5);
    picture p;
    randomize(p, rng, true);
    for (int c = 1; c <= 80; c++)
        if (p.attr(1, c) & 0x80) p.set(1, c, 'x', 0x07); // a row without blinking cells
    p.set(1, 1, 'B', 0x8E);
    for (blinkstyle style : {blinkstyle::soft, blinkstyle::sgr, blinkstyle::off}) {
        presenter pr(colours::cube256);
        pr.setblink(style);
        pr.resize(80, 25);
        vt::screen s;
        s.feed(pr.render(p.f, 0));
        EXPECT_TRUE(shows(s, p, colours::cube256, style, false));
        EXPECT_EQ(pr.nextblink(10), style == blinkstyle::soft ? BLINKHALF : -1);
        // the off phase: the blinking cells show their background only
        std::string out(pr.render(p.f, BLINKHALF + 5));
        s.feed(out);
        EXPECT_TRUE(shows(s, p, colours::cube256, style, true));
        if (style != blinkstyle::soft) {
            EXPECT_TRUE(out.empty());
        } else {
            EXPECT_EQ(pr.nextblink(BLINKHALF + 5), 2 * BLINKHALF);
        }
        s.feed(pr.render(p.f, 2 * BLINKHALF));
        EXPECT_TRUE(shows(s, p, colours::cube256, style, false));
    }
    // without blinking cells nothing wakes for blink
    picture still;
    presenter pr(colours::cube256);
    pr.resize(80, 25);
    pr.render(still.f, 0);
    EXPECT_EQ(pr.nextblink(0), -1);
    // bright backgrounds instead of blink: none either
    p.f.blink = false;
    pr.render(p.f, 0);
    EXPECT_EQ(pr.nextblink(0), -1);
    EXPECT_EQ(con::tty::blinkmode(nullptr), blinkstyle::soft);
    EXPECT_EQ(con::tty::blinkmode("sgr"), blinkstyle::sgr);
    EXPECT_EQ(con::tty::blinkmode("off"), blinkstyle::off);
    EXPECT_EQ(con::tty::blinkmode("yes"), blinkstyle::soft);
}

TEST(TtyOut, BackColourEraseFromTerm) {
    for (const char *t : {"xterm-256color", "tmux-256color", "xterm", "linux", "foot", "alacritty"})
        EXPECT_TRUE(con::tty::backcolourerase(t)) << t;
    for (const char *t : {"screen", "vt100", "dumb", ""}) EXPECT_FALSE(con::tty::backcolourerase(t)) << t;
    EXPECT_FALSE(con::tty::backcolourerase(nullptr));
}
