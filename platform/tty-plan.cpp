// Video memory to terminal bytes, the frame's plan. Each frame is
// compared with the last one sent and only the cells that differ are
// written, with the cursor moved the cheapest way, rows that moved moved
// by the terminal, runs of blanks erased and cells grouped by colour where
// that is shorter; the bytes of a pen come from tty-out.cpp.
#include "tty.h"
#include "tty-out.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace con::tty {

namespace {

constexpr char BEGINSYNC[] = "\x1b[?2026h";
constexpr char ENDSYNC[] = "\x1b[?2026l";

constexpr int8_t ANY = -2; // a colour nobody can see

// The form of a cell that compares equal to every cell that looks the
// same: blanks are spaces, and a colour that does not show is ANY.
look canon(look l) {
    if (blank(l.ch)) {
        l.ch = ' ';
        if (!l.p.under && !l.p.rev) {
            l.p.fg = ANY;
            l.p.bold = l.p.blink = false;
        }
    } else if (l.ch == 0xDB && !l.p.blink && !l.p.rev) {
        l.p.bg = ANY;
    }
    return l;
}


// A pen that gives a cell looking like want: the current one where the
// colour it would change does not show.
pen penfor(const look &want, const pen &cur, bool known) {
    pen p = want.p;
    if (!known) {
        if (p.fg == ANY) p.fg = -1;
        if (p.bg == ANY) p.bg = -1;
        return p;
    }
    if (p.fg == ANY) {
        p.fg = cur.fg;
        p.bold = cur.bold;
        p.blink = cur.blink;
    }
    if (p.bg == ANY) p.bg = cur.bg;
    return p;
}

int digits(int v) { return v >= 100 ? 3 : v >= 10 ? 2 : 1; }

uint64_t rowhash(const look *row) {
    uint64_t h = 1469598103934665603ull;
    for (int c = 0; c < COLS; c++) {
        const look &l = row[c];
        uint64_t v = static_cast<uint64_t>(l.ch) | static_cast<uint64_t>(static_cast<uint8_t>(l.p.fg)) << 8 |
                     static_cast<uint64_t>(static_cast<uint8_t>(l.p.bg)) << 16 |
                     static_cast<uint64_t>(l.p.bold | l.p.under << 1 | l.p.rev << 2 | l.p.blink << 3) << 24;
        h = (h ^ v) * 1099511628211ull;
    }
    return h;
}

bool samerow(const look *a, const look *b) {
    for (int c = 0; c < COLS; c++)
        if (!(a[c] == b[c])) return false;
    return true;
}

} // namespace

presenter::presenter(colours c, features f, bool backerase)
    : cmode(c), use(f), bce(backerase), buf(static_cast<size_t>(CELLS) * CELLBYTES + 4096),
      scratch(f.grouping ? buf.size() : 0), want(CELLS), have(CELLS), saved(f.grouping ? CELLS : 0) {
    items.reserve(CELLS);
    if (f.grouping) {
        ordered.reserve(CELLS);
        itemgroup.reserve(CELLS);
    }
}

look presenter::norm(const look &l) const { return use.freecolours ? canon(l) : l; }

look presenter::erased(int bg) const {
    look l{{}, ' '};
    l.p.bg = static_cast<int8_t>(bg);
    return norm(l);
}

void presenter::resize(int c, int r) {
    if (c != cols || r != rows) notice = false;
    cols = c;
    rows = r;
    valid = false;
}

int64_t presenter::nextblink(int64_t nowus) const {
    if (!anyblink || blinks != blinkstyle::soft || !valid) return -1;
    return (nowus / BLINKHALF + 1) * BLINKHALF;
}

void presenter::shownotice(outbuf &o) {
    o.put("\x1b[0m\x1b[2J\x1b[?25l");
    char sized[80];
    snprintf(sized, sizeof sized, "Please make the terminal at least 80x25 (it is %dx%d)", cols, rows);
    const char *choices[] = {sized, "Please enlarge the terminal to 80x25", "Needs 80x25", "80x25"};
    const char *text = choices[3];
    for (const char *t : choices)
        if (static_cast<int>(strlen(t)) <= cols) {
            text = t;
            break;
        }
    int len = std::min(static_cast<int>(strlen(text)), std::max(cols, 1));
    o.put("\x1b[", 2);
    o.num(std::max(1, (rows + 1) / 2));
    o.put(';');
    o.num(std::max(1, (cols - len) / 2 + 1));
    o.put('H');
    o.put(text, static_cast<size_t>(len));
}

// Moves the terminal's cursor to row r, column c (1-based), the shortest
// way: CUP, CR LF, LF, BS, CUF, or rewriting the cells in between.
void presenter::moveto(outbuf &o, int r, int c) {
    if (tr == r && tc == c) return;
    char best[16];
    size_t bestlen = 0;
    {
        outbuf b{best, sizeof best};
        b.put("\x1b[", 2);
        if (r > 1 || c > 1) b.num(r);
        if (c > 1) {
            b.put(';');
            b.num(c);
        }
        b.put('H');
        bestlen = b.n;
    }
    char alt[16];
    outbuf a{alt, sizeof alt};
    bool known = tr >= 1 && tc >= 1;
    // after the last column a terminal may hold a pending wrap; only CR is sure there
    bool margin = tc > COLS;
    if (known && r == tr && c > tc && !margin) {
        int gap = c - tc;
        // rewriting cells that look right in the current pen can be cheaper
        size_t cost = 0;
        bool same = penknown;
        for (int k = tc; k < c && same; k++) {
            const look &w = want[static_cast<size_t>((r - 1) * COLS + k - 1)];
            same = norm({cur, w.ch}) == w;
            cost += utf8(w.ch).len;
        }
        size_t cuf = gap == 1 ? 3 : 3 + (gap >= 10 ? 2 : 1);
        if (same && cost <= cuf && cost < bestlen) {
            for (int k = tc; k < c; k++) {
                size_t i = static_cast<size_t>((r - 1) * COLS + k - 1);
                const glyph &g = utf8(want[i].ch);
                o.put(g.bytes, g.len);
                have[i] = want[i];
            }
            tc = c;
            return;
        }
        a.put("\x1b[", 2);
        if (gap > 1) a.num(gap);
        a.put('C');
    } else if (known && r >= tr) {
        int down = r - tr;
        if (c == 1 && (tc != 1 || margin)) {
            a.put('\r');
        } else if (c < tc && !margin && tc - c <= 4) {
            for (int k = c; k < tc; k++) a.put('\b');
        } else if (c > tc && !margin) {
            a.put("\x1b[", 2);
            if (c - tc > 1) a.num(c - tc);
            a.put('C');
        } else if (c != tc) {
            a.n = sizeof alt; // no relative way
        }
        // LF goes down without a CR as output processing is off; rows
        // below 25 exist and no scroll region is set here, so it never scrolls
        for (int k = 0; k < down && a.n < sizeof alt; k++) a.put('\n');
    } else {
        a.n = sizeof alt;
    }
    if (a.n < bestlen) {
        o.put(alt, a.n);
    } else {
        o.put(best, bestlen);
    }
    tr = r;
    tc = c;
}

// Sets a pen that erases in background bg (ANY: the current one) and
// gives the background the terminal will fill with. An erase that reaches
// past the last column fills the terminal's own columns there, which keep
// its default colours.
int presenter::erasebg(outbuf &o, int bg, bool pastedge) {
    pen p = penknown ? cur : pen{};
    p.rev = p.under = false;
    if (bg != ANY) p.bg = static_cast<int8_t>(bg);
    if ((pastedge && cols > COLS) || !bce) p.bg = -1;
    pento(o, p);
    return bce ? cur.bg : -1;
}

// A guess of what the cells of a row that differ cost to write.
size_t presenter::rowcost(const look *w, const look *h) const {
    size_t colour = cmode == colours::rgb ? 16 : cmode == colours::cube256 ? 9 : 4;
    size_t n = 0;
    int last = -100;
    const look *prev = nullptr;
    for (int c = 0; c < COLS; c++) {
        if (w[c] == h[c]) continue;
        n += utf8(w[c].ch).len;
        int gap = c - last - 1;
        if (gap) n += last < 0 ? 6 : gap <= 2 ? static_cast<size_t>(gap) : 4;
        if (!prev) {
            n += colour;
        } else {
            if (w[c].p.fg != ANY && prev->p.fg != ANY && w[c].p.fg != prev->p.fg) n += colour;
            if (w[c].p.bg != ANY && prev->p.bg != ANY && w[c].p.bg != prev->p.bg) n += colour;
            if (w[c].p.bold != prev->p.bold || w[c].p.under != prev->p.under || w[c].p.rev != prev->p.rev ||
                w[c].p.blink != prev->p.blink)
                n += 3;
        }
        prev = &w[c];
        last = c;
    }
    return n;
}

// Rows of the new frame that the terminal shows elsewhere are moved there
// with insert or delete line inside a scroll region around them, where
// that is cheaper than writing them again.
void presenter::moverows(outbuf &o) {
    uint64_t hw[ROWS], hh[ROWS];
    bool differs[ROWS];
    int ndiff = 0;
    for (int r = 0; r < ROWS; r++) {
        hw[r] = rowhash(&want[static_cast<size_t>(r * COLS)]);
        hh[r] = rowhash(&have[static_cast<size_t>(r * COLS)]);
        differs[r] = hw[r] != hh[r] || !samerow(&want[static_cast<size_t>(r * COLS)], &have[static_cast<size_t>(r * COLS)]);
        ndiff += differs[r];
    }
    if (ndiff == 0) return;
    auto wrow = [&](int r) { return &want[static_cast<size_t>(r * COLS)]; };
    auto hrow = [&](int r) { return &have[static_cast<size_t>(r * COLS)]; };
    auto match = [&](int r, int s) { return s >= 0 && s < ROWS && hw[r] == hh[s] && samerow(wrow(r), hrow(s)); };
    size_t cost[ROWS];
    for (int r = 0; r < ROWS; r++) cost[r] = differs[r] ? rowcost(wrow(r), hrow(r)) : 0;
    for (int round = 0; round < 4; round++) {
        long bestgain = 0;
        int bestlo = 0, besthi = 0, bestd = 0;
        int tried = 0;
        // rows a..b taking the content d rows above them (below when d < 0)
        auto consider = [&](int a, int b, int d) {
            // the region: from the first row the content leaves to the last it reaches
            int lo = d > 0 ? a - d : a, hi = d > 0 ? b : b - d;
            if (lo < 0 || hi >= ROWS) return;
            tried++;
            long before = 0, after = 0;
            int k = d > 0 ? d : -d;
            look e = erased(bce && cols == COLS && penknown ? cur.bg : -1);
            for (int x = lo; x <= hi; x++) {
                before += static_cast<long>(cost[x]);
                bool fresh = d > 0 ? x < lo + k : x > hi - k;
                if (fresh) {
                    look row[COLS];
                    for (look &l : row) l = e;
                    after += static_cast<long>(rowcost(wrow(x), row));
                } else {
                    after += static_cast<long>(rowcost(wrow(x), hrow(x - d)));
                }
            }
            long op = 8 + digits(lo + 1) + digits(hi + 1) + 6 + digits(k) + 3;
            long gain = before - after - op;
            if (gain > bestgain) {
                bestgain = gain;
                bestlo = lo;
                besthi = hi;
                bestd = d;
            }
        };
        // rows found whole elsewhere
        for (int r = 0; r < ROWS && tried < 64; r++) {
            if (!differs[r] || cost[r] < 24) continue;
            for (int s = 0; s < ROWS && tried < 64; s++) {
                if (s == r || !match(r, s)) continue;
                int d = r - s; // the content moves down by d
                int a = r, b = r;
                while (a > 0 && match(a - 1, a - 1 - d)) a--;
                while (b < ROWS - 1 && match(b + 1, b + 1 - d)) b++;
                consider(a, b, d);
            }
        }
        // a window narrower than the screen scrolled: its rows moved, the
        // columns around it did not, and those are written again
        for (int d = -3; d <= 3; d++) {
            if (d == 0) continue;
            int a = -1;
            for (int x = 0; x <= ROWS; x++) {
                bool good = x < ROWS && differs[x] && x - d >= 0 && x - d < ROWS &&
                            rowcost(wrow(x), hrow(x - d)) + 8 < cost[x];
                if (good && a < 0) a = x;
                if (!good && a >= 0) {
                    if (x - a >= 2) consider(a, x - 1, d);
                    a = -1;
                }
            }
        }
        if (bestgain <= 0) break;
        int k = bestd > 0 ? bestd : -bestd;
        int bg = erasebg(o, ANY, true);
        o.put("\x1b[", 2);
        o.num(bestlo + 1);
        o.put(';');
        o.num(besthi + 1);
        o.put('r');
        tr = tc = 1; // setting the region homes the cursor
        moveto(o, bestlo + 1, 1);
        o.put("\x1b[", 2);
        if (k > 1) o.num(k);
        o.put(bestd > 0 ? 'L' : 'M');
        o.put("\x1b[r", 3);
        tr = tc = 1;
        // the model of the screen follows
        look e = erased(bg);
        if (bestd > 0) {
            for (int x = besthi; x >= bestlo; x--) {
                if (x - k >= bestlo)
                    std::copy_n(hrow(x - k), COLS, hrow(x));
                else
                    std::fill_n(hrow(x), COLS, e);
            }
        } else {
            for (int x = bestlo; x <= besthi; x++) {
                if (x + k <= besthi)
                    std::copy_n(hrow(x + k), COLS, hrow(x));
                else
                    std::fill_n(hrow(x), COLS, e);
            }
        }
        for (int x = bestlo; x <= besthi; x++) {
            hh[x] = rowhash(hrow(x));
            differs[x] = hw[x] != hh[x] || !samerow(wrow(x), hrow(x));
            cost[x] = differs[x] ? rowcost(wrow(x), hrow(x)) : 0;
        }
    }
}

// A row whose content moved sideways within it is shifted with delete
// and insert character before its cells are compared.
void presenter::shiftrows(outbuf &o) {
    constexpr int MAXSHIFT = 8;
    for (int r = 0; r < ROWS; r++) {
        look *w = &want[static_cast<size_t>(r * COLS)];
        look *h = &have[static_cast<size_t>(r * COLS)];
        size_t now = rowcost(w, h);
        if (now < 24) continue;
        look e = erased(bce && penknown ? cur.bg : -1);
        size_t best = now;
        int bk = 0, bx = 0, by = 0; // shift, first and last column of the segment (0-based)
        look trial[COLS], keep[COLS];
        for (int k = -MAXSHIFT; k <= MAXSHIFT; k++) {
            if (k == 0) continue;
            // the segment of targets that gain most: content from c + k lands on c
            int lo = k > 0 ? 0 : -k, hi = k > 0 ? COLS - 1 - k : COLS - 1;
            int sum = 0, from = lo, bsum = 0, ba = -1, bb = -1;
            for (int c = lo; c <= hi; c++) {
                int v = (w[c] == h[c + k]) - (w[c] == h[c]);
                if (sum <= 0) {
                    sum = 0;
                    from = c;
                }
                sum += v;
                if (sum > bsum) {
                    bsum = sum;
                    ba = from;
                    bb = c;
                }
            }
            if (bsum < 4) continue;
            // x..y: the cells the shift touches
            int x = k > 0 ? ba : ba + k, y = k > 0 ? bb + k : bb;
            std::copy_n(h, COLS, trial);
            int m = k > 0 ? k : -k;
            auto dch = [&](int at) {
                for (int c = at; c < COLS; c++) trial[c] = c + m < COLS ? trial[c + m] : e;
            };
            auto ich = [&](int at) {
                for (int c = COLS - 1; c >= at; c--) trial[c] = c - m >= at ? trial[c - m] : e;
            };
            size_t op = 0;
            if (k > 0) {
                dch(x);
                op += 10;
                if (y < COLS - 1) {
                    ich(y - m + 1);
                    op += 10;
                }
            } else {
                if (y < COLS - 1) {
                    dch(y - m + 1);
                    op += 10;
                }
                ich(x);
                op += 10;
            }
            size_t cost = rowcost(w, trial) + op;
            if (cost < best) {
                best = cost;
                bk = k;
                bx = x;
                by = y;
                std::copy_n(trial, COLS, keep);
            }
        }
        if (!bk) continue;
        int m = bk > 0 ? bk : -bk;
        erasebg(o, ANY, true);
        auto op = [&](int col, char f) {
            moveto(o, r + 1, col + 1);
            o.put("\x1b[", 2);
            if (m > 1) o.num(m);
            o.put(f);
        };
        if (bk > 0) {
            op(bx, 'P');
            if (by < COLS - 1) op(by - m + 1, '@');
        } else {
            if (by < COLS - 1) op(by - m + 1, 'P');
            op(bx, '@');
        }
        std::copy_n(keep, COLS, h);
    }
}

// What the cells phase writes, in row order: single cells, and runs of
// blanks in one background that an erase makes cheaper.
void presenter::collect() {
    items.clear();
    for (int r = 0; r < ROWS; r++) {
        const look *w = &want[static_cast<size_t>(r * COLS)];
        const look *h = &have[static_cast<size_t>(r * COLS)];
        for (int c = 0; c < COLS; c++) {
            if (w[c] == h[c]) continue;
            bool erasable = use.erase && w[c].ch == ' ' && w[c].p.fg == ANY && (bce || w[c].p.bg == -1);
            if (erasable) {
                int e = c, last = c;
                while (e + 1 < COLS && w[e + 1] == w[c]) {
                    e++;
                    if (!(w[e] == h[e])) last = e;
                }
                int span = last - c + 1;
                // erasing to the end of the line reaches the terminal's own columns
                bool toeol = e == COLS - 1 && (cols == COLS || w[c].p.bg == -1);
                size_t ech = 3 + static_cast<size_t>(span > 1 ? digits(span) : 0);
                // the cursor stays put, so what follows on the row needs a move
                bool el = toeol && 3 < span;
                if (el || (span >= 4 && ech + 4 < static_cast<size_t>(span))) {
                    items.push_back({static_cast<int16_t>(r + 1), static_cast<int16_t>(c + 1),
                                     static_cast<int16_t>(el ? COLS : last + 1), true, el});
                    c = el ? COLS : last;
                    continue;
                }
            }
            items.push_back({static_cast<int16_t>(r + 1), static_cast<int16_t>(c + 1), static_cast<int16_t>(c + 1),
                             false, false});
        }
    }
}

void presenter::emit(outbuf &o, const std::vector<item> &list) {
    for (const item &it : list) {
        size_t i = static_cast<size_t>((it.r - 1) * COLS + it.c - 1);
        if (it.erase) {
            moveto(o, it.r, it.c);
            int bg = erasebg(o, want[i].p.bg, it.toeol);
            int n = it.last - it.c + 1;
            o.put("\x1b[", 2);
            if (!it.toeol && n > 1) o.num(n);
            o.put(it.toeol ? 'K' : 'X');
            std::fill_n(&have[i], n, erased(bg));
            continue;
        }
        // grouped orders may reach a cell a move has already rewritten
        if (have[i] == want[i]) continue;
        moveto(o, it.r, it.c);
        pento(o, penfor(want[i], cur, penknown));
        const glyph &g = utf8(want[i].ch);
        o.put(g.bytes, g.len);
        have[i] = norm({cur, want[i].ch});
        tc++;
    }
}

// The same items grouped by the colours they need, each group in row
// order, the groups chained so that each needs the least change of pen.
void presenter::group() {
    constexpr size_t MAXGROUPS = 64;
    pen gp[MAXGROUPS];
    size_t ng = 0;
    auto fits = [](const pen &a, const pen &b) {
        bool fg = a.fg == ANY || b.fg == ANY || (a.fg == b.fg && a.bold == b.bold && a.blink == b.blink);
        bool bg = a.bg == ANY || b.bg == ANY || a.bg == b.bg;
        return fg && bg && a.under == b.under && a.rev == b.rev;
    };
    itemgroup.clear();
    for (const item &it : items) {
        const look &w = want[static_cast<size_t>((it.r - 1) * COLS + it.c - 1)];
        pen p = w.p;
        if (it.erase) p = pen{ANY, w.p.bg};
        size_t g = 0;
        while (g < ng && !fits(gp[g], p)) g++;
        if (g == ng) {
            if (ng < MAXGROUPS) gp[ng++] = p;
            else g = ng - 1; // a mixed last group is still drawn right, only longer
        }
        if (gp[g].fg == ANY && p.fg != ANY) {
            gp[g].fg = p.fg;
            gp[g].bold = p.bold;
            gp[g].blink = p.blink;
        }
        if (gp[g].bg == ANY) gp[g].bg = p.bg;
        itemgroup.push_back(static_cast<uint8_t>(g));
    }
    bool done[MAXGROUPS] = {};
    pen at = cur;
    ordered.clear();
    for (size_t n = 0; n < ng; n++) {
        size_t pick = 0;
        int score = -1;
        for (size_t g = 0; g < ng; g++) {
            if (done[g]) continue;
            int s = (gp[g].fg == ANY || gp[g].fg == at.fg) + (gp[g].bg == ANY || gp[g].bg == at.bg);
            if (s > score) {
                score = s;
                pick = g;
            }
        }
        done[pick] = true;
        for (size_t k = 0; k < items.size(); k++)
            if (itemgroup[k] == pick) ordered.push_back(items[k]);
        if (gp[pick].fg != ANY) at.fg = gp[pick].fg;
        if (gp[pick].bg != ANY) at.bg = gp[pick].bg;
    }
}

std::string_view presenter::render(const frame &f, int64_t nowus) {
    outbuf o{buf.data(), buf.size()};
    if (toosmall()) {
        if (!notice) {
            o.put(BEGINSYNC);
            shownotice(o);
            o.put(ENDSYNC);
            notice = true;
            cursoron = false;
        }
        valid = false;
        if (f.bells > 0) o.put('\a');
        return {buf.data(), o.n};
    }
    notice = false;
    bool full = !valid || f.blink != shownblink || f.mono != shownmono;
    bool offphase = (nowus / BLINKHALF) % 2 == 1;
    anyblink = false;
    for (int i = 0; i < CELLS; i++) {
        look l = lookof(f.cells[2 * i], f.cells[2 * i + 1], f.blink, f.mono, cmode);
        if (l.p.blink && blinks != blinkstyle::sgr) {
            l.p.blink = false;
            if (blinks == blinkstyle::soft) {
                anyblink = true;
                // the off phase shows the background alone
                if (offphase) {
                    l.ch = ' ';
                    l.p.under = false;
                }
            }
        }
        want[static_cast<size_t>(i)] = norm(l);
    }
    o.put(BEGINSYNC);
    size_t start = o.n;
    if (full) {
        // the area right of and below the 80x25 screen is the terminal's own;
        // when there is none, the clear paints the commonest background
        int fill = -1;
        if (use.erase && bce && cols == COLS && rows == ROWS) {
            int count[17] = {};
            for (const look &w : want)
                if (w.ch == ' ' && w.p.fg == ANY && w.p.bg >= -1) count[w.p.bg + 1]++;
            fill = static_cast<int>(std::max_element(count, count + 17) - count) - 1;
        }
        o.put("\x1b[0m", 4);
        cur = pen{};
        penknown = true;
        if (fill >= 0) pento(o, pen{-1, static_cast<int8_t>(fill)});
        o.put("\x1b[r\x1b[2J", 7);
        std::fill(have.begin(), have.end(), erased(fill));
        tr = tc = 0;
    } else {
        if (use.moves) moverows(o);
        if (use.shifts && cols == COLS) shiftrows(o);
    }
    collect();
    if (use.grouping && items.size() >= 8) {
        // both orders from the same state; the shorter one is kept
        std::copy(have.begin(), have.end(), saved.begin());
        int r0 = tr, c0 = tc;
        pen p0 = cur;
        bool k0 = penknown;
        outbuf a{scratch.data(), scratch.size()};
        emit(a, items);
        have.swap(saved);
        int r1 = tr, c1 = tc;
        pen p1 = cur;
        bool k1 = penknown;
        tr = r0;
        tc = c0;
        cur = p0;
        penknown = k0;
        group();
        size_t mark = o.n;
        emit(o, ordered);
        if (a.n <= o.n - mark) {
            o.n = mark;
            o.put(scratch.data(), a.n);
            o.cut = o.cut || a.cut;
            have.swap(saved);
            tr = r1;
            tc = c1;
            cur = p1;
            penknown = k1;
        }
    } else {
        emit(o, items);
    }
    bool wantcursor = f.cursor && f.curx >= 1 && f.curx <= COLS && f.cury >= 1 && f.cury <= ROWS;
    if (wantcursor) {
        bool moved = o.n > start;
        if (moved || !cursoron || cursorx != f.curx || cursory != f.cury) moveto(o, f.cury, f.curx);
        if (!cursoron || full) o.put("\x1b[?25h");
    } else if (cursoron || full) {
        o.put("\x1b[?25l");
    }
    cursoron = wantcursor;
    cursorx = f.curx;
    cursory = f.cury;
    if (f.bells > 0) o.put('\a');
    shownblink = f.blink;
    shownmono = f.mono;
    valid = true;
    if (o.n == start) return {};
    // a frame this small cannot tear
    if (!use.tinysync && o.n - start < 100) {
        memmove(buf.data(), buf.data() + start, o.n - start);
        return {buf.data(), o.n - start};
    }
    o.put(ENDSYNC);
    if (o.cut) {
        // the terminal got part of it: counted, and the next frame goes whole
        cutframes++;
        valid = false;
    }
    return {buf.data(), o.n};
}

} // namespace con::tty
