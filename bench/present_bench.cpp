// Bytes the presenter sends to the terminal: a full repaint of each demo
// picture, and each step of the column wipes, against a lower bound worked
// out here without the presenter's code. The bound is what the changed
// cells need at least: the UTF-8 of each character, the shortest SGR for
// each change of colours between cells written one after another, and the
// shortest cursor move (CUP, CHA, VPA, CUF, CUB, CR, LF, BS, or rewriting
// the cells in between) for each jump; the cursor and pen at the start
// are free. The brackets around a frame and the clear of a full repaint
// are not in it.
#include <benchmark/benchmark.h>

#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine.h"
#include "headless.h"
#include "host.h"
#include "tty.h"

namespace {

using con::tty::colours;
using con::tty::pen;

std::vector<std::vector<unsigned char>> pictures;
std::vector<std::string> picnames;

void loadpictures() {
    if (!pictures.empty()) return;
    std::vector<std::filesystem::path> paths;
    for (const auto &e : std::filesystem::directory_iterator(SAMPLES_DIR))
        if (e.path().extension() == ".DEB") paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const auto &p : paths) {
        std::ifstream in(p, std::ios::binary);
        std::vector<unsigned char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (all.size() < 7 + static_cast<size_t>(con::VIDBYTES)) continue;
        pictures.emplace_back(all.begin() + 7, all.begin() + 7 + con::VIDBYTES);
        picnames.push_back(p.filename().string());
    }
}

// The screen textmode leaves: spaces in 07h.
std::vector<unsigned char> textscreen() {
    std::vector<unsigned char> v(con::VIDBYTES);
    for (int i = 0; i < con::CELLS; i++) {
        v[2 * i] = ' ';
        v[2 * i + 1] = 0x07;
    }
    return v;
}

int digits(int v) { return v >= 100 ? 3 : v >= 10 ? 2 : 1; }

// SGR parameter text of a PC colour, worked out afresh.
std::string colourparam(int c, bool fg, colours mode) {
    static const unsigned rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    char t[32];
    if (mode == colours::rgb)
        snprintf(t, sizeof t, "%d;2;%u;%u;%u", fg ? 38 : 48, rgb[c] >> 16, (rgb[c] >> 8) & 255, rgb[c] & 255);
    else if (mode == colours::cube256)
        snprintf(t, sizeof t, "%d;5;%d", fg ? 38 : 48, con::tty::cubeindex(c));
    else {
        int ansi = ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2);
        snprintf(t, sizeof t, "%d", (fg ? 30 : 40) + (c >= 8 ? 60 : 0) + ansi);
    }
    return t;
}

size_t sgrcost(const pen &a, const pen &b, colours mode) {
    if (a == b) return 0;
    auto join = [](const std::vector<std::string> &ps) {
        size_t n = 3; // ESC [ ... m
        for (size_t i = 0; i < ps.size(); i++) n += ps[i].size() + (i ? 1 : 0);
        return n;
    };
    std::vector<std::string> inc, full;
    auto col = [&](std::vector<std::string> &v, int c, bool fg) {
        v.push_back(c < 0 ? (fg ? "39" : "49") : colourparam(c, fg, mode));
    };
    if (a.fg != b.fg) col(inc, b.fg, true);
    if (a.bg != b.bg) col(inc, b.bg, false);
    if (a.bold != b.bold) inc.push_back(b.bold ? "1" : "22");
    if (a.under != b.under) inc.push_back(b.under ? "4" : "24");
    if (a.blink != b.blink) inc.push_back(b.blink ? "5" : "25");
    if (a.rev != b.rev) inc.push_back(b.rev ? "7" : "27");
    if (b.fg >= 0) col(full, b.fg, true);
    if (b.bg >= 0) col(full, b.bg, false);
    if (b.bold) full.push_back("1");
    if (b.under) full.push_back("4");
    if (b.blink) full.push_back("5");
    if (b.rev) full.push_back("7");
    // ESC [ m alone resets; with parameters the reset costs "0;"
    size_t reset = full.empty() ? 3 : join(full) + 2;
    return std::min(join(inc), reset);
}

int utf8len(unsigned char code) {
    char32_t u = con::tty::cp437[code];
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

struct target {
    int r, c;
    pen p;
    unsigned char ch;
};

// The cheapest move from (r0, c0) to (r, c); rewriting the cells between
// counts only when they need no pen change.
size_t movecost(int r0, int c0, int r, int c, const pen &cur, const unsigned char *cells, bool blink,
                colours mode) {
    if (r0 == r && c0 == c) return 0;
    size_t best = 3 + (r > 1 || c > 1 ? digits(r) : 0) + (c > 1 ? 1 + digits(c) : 0); // CUP
    bool margin = c0 > con::COLS;
    if (r == r0) {
        best = std::min<size_t>(best, 3 + (c > 1 ? digits(c) : 0)); // CHA
        if (!margin && c > c0) {
            best = std::min<size_t>(best, 3 + (c - c0 > 1 ? digits(c - c0) : 0)); // CUF
            size_t rewrite = 0;
            bool same = true;
            for (int k = c0; k < c && same; k++) {
                const unsigned char *cell = cells + ((r - 1) * con::COLS + (k - 1)) * 2;
                auto l = con::tty::lookof(cell[0], cell[1], blink, false, mode);
                same = l.p == cur;
                rewrite += static_cast<size_t>(utf8len(l.ch));
            }
            if (same) best = std::min(best, rewrite);
        }
        if (!margin && c < c0) {
            best = std::min<size_t>(best, 3 + (c0 - c > 1 ? digits(c0 - c) : 0)); // CUB
            best = std::min<size_t>(best, static_cast<size_t>(c0 - c));           // BS
        }
        return best;
    }
    best = std::min<size_t>(best, 3 + (r > 1 ? digits(r) : 0) + (c == c0 ? 0 : 3 + digits(c))); // VPA (+CHA)
    if (r > r0) {
        size_t down = static_cast<size_t>(r - r0); // LF each
        size_t across = 0;
        if (c == c0 && !margin) across = 0;
        else if (c == 1) across = 1; // CR
        else if (!margin && c > c0) across = 3 + (c - c0 > 1 ? digits(c - c0) : 0);
        else if (!margin) across = std::min<size_t>(static_cast<size_t>(c0 - c), 3 + (c0 - c > 1 ? digits(c0 - c) : 0));
        else across = 1 + 3 + (c > 1 ? digits(c - 1) : 0); // CR then CUF
        best = std::min(best, down + across);
    }
    return best;
}

// The bound for bringing the terminal from before (null: a cleared
// terminal in its default colours) to after.
size_t lowerbound(const unsigned char *before, const unsigned char *after, bool blink, colours mode,
                  int *changed = nullptr) {
    std::vector<target> t;
    for (int i = 0; i < con::CELLS; i++) {
        const unsigned char *cell = after + 2 * i;
        auto l = con::tty::lookof(cell[0], cell[1], blink, false, mode);
        if (before) {
            if (cell[0] == before[2 * i] && cell[1] == before[2 * i + 1]) continue;
        } else if ((l.ch == ' ' || l.ch == 0 || l.ch == 0xFF) && l.p == pen{}) {
            continue;
        }
        t.push_back({i / con::COLS + 1, i % con::COLS + 1, l.p, l.ch});
    }
    if (changed) *changed = static_cast<int>(t.size());
    if (t.empty()) return 0;
    size_t n = 0;
    pen cur = t[0].p;
    int r = t[0].r, c = t[0].c;
    for (const target &x : t) {
        n += movecost(r, c, x.r, x.c, cur, after, blink, mode);
        n += sgrcost(cur, x.p, mode);
        n += static_cast<size_t>(utf8len(x.ch));
        cur = x.p;
        r = x.r;
        c = x.c + 1;
    }
    return n;
}

const colours modes[3] = {colours::ansi16, colours::cube256, colours::rgb};
const char *modenames[3] = {"ansi16", "256", "truecolor"};

con::frame frameof(const unsigned char *cells) {
    con::frame f{};
    f.cells = cells;
    f.curx = f.cury = 1;
    f.cursor = false;
    f.blink = true;
    f.mono = false;
    f.bells = 0;
    return f;
}

// A full repaint (the first frame, or after a resize or the shell): the
// presenter clears and sends every cell that is not a default blank.
void BM_fullrepaint(benchmark::State &state) {
    loadpictures();
    size_t pic = static_cast<size_t>(state.range(0));
    colours mode = modes[state.range(1)];
    if (pic >= pictures.size()) {
        state.SkipWithError("no such demo picture");
        return;
    }
    state.SetLabel(picnames[pic] + " " + modenames[state.range(1)]);
    con::tty::presenter pr(mode);
    con::frame f = frameof(pictures[pic].data());
    size_t bytes = 0;
    for (auto _ : state) {
        pr.invalidate();
        bytes = pr.render(f).size();
    }
    int changed = 0;
    size_t bound = lowerbound(nullptr, pictures[pic].data(), true, mode, &changed);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["bound"] = static_cast<double>(bound);
    state.counters["cells"] = changed;
    state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(bound);
}
BENCHMARK(BM_fullrepaint)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// One picture after another in a single frame (the text screen before the
// first): only the cells that differ.
void BM_picturechange(benchmark::State &state) {
    loadpictures();
    size_t pic = static_cast<size_t>(state.range(0));
    colours mode = modes[state.range(1)];
    if (pic >= pictures.size()) {
        state.SkipWithError("no such demo picture");
        return;
    }
    std::vector<unsigned char> before = pic == 0 ? textscreen() : pictures[pic - 1];
    state.SetLabel((pic == 0 ? std::string("text screen") : picnames[pic - 1]) + " > " + picnames[pic] + " " +
                   modenames[state.range(1)]);
    con::tty::presenter pr(mode);
    con::frame fb = frameof(before.data()), fa = frameof(pictures[pic].data());
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pr.invalidate();
        pr.render(fb);
        state.ResumeTiming();
        bytes = pr.render(fa).size();
    }
    int changed = 0;
    size_t bound = lowerbound(before.data(), pictures[pic].data(), true, mode, &changed);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["bound"] = static_cast<double>(bound);
    state.counters["cells"] = changed;
    state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(bound);
}
BENCHMARK(BM_picturechange)->ArgsProduct({{0, 1, 2, 3}, {1}})->Unit(benchmark::kMicrosecond);

// Renders every present of an effect through a presenter; the rest is the
// headless console.
class renderhost : public con::relay {
public:
    explicit renderhost(colours mode) : pr(mode) {}

    void present(const con::frame &f) override {
        std::string_view out = pr.render(f);
        if (!recording) return;
        if (out.empty()) {
            empty++;
            return;
        }
        steps.push_back(out.size());
        bounds.push_back(lowerbound(last.data(), f.cells, f.blink, pr.mode()));
        memcpy(last.data(), f.cells, con::VIDBYTES);
    }
    void start(const unsigned char *cells) {
        pr.invalidate();
        pr.render(frameof(cells));
        last.assign(cells, cells + con::VIDBYTES);
        recording = true;
    }
    void sleep(int64_t) override {}

    std::vector<size_t> steps, bounds;
    int empty = 0;

private:
    con::tty::presenter pr;
    std::vector<unsigned char> last;
    bool recording = false;
};

void setup() {
    static bool done = false;
    if (done) return;
    done = true;
    con::headless::install();
    textmode(C80);
    findvideo();
}

// The plainest wipe: one column of the new picture per step.
void columnwipe(const unsigned char *image) {
    for (int c = 0; c < con::COLS; c++) {
        for (int r = 0; r < con::ROWS; r++) {
            int o = (r * con::COLS + c) * 2;
            videobuf[o] = image[o];
            videobuf[o + 1] = image[o + 1];
        }
        delay(10);
    }
}

struct wipe {
    const char *name;
    void (*fx)(const unsigned char *);
};
const wipe wipes[] = {{"column wipe", columnwipe}, {"fxcharattr", fxcharattr}, {"fxweave", fxweave},
                      {"fxpushleft", fxpushleft}};

// Every step of a wipe over each pair of demo pictures in turn: the
// largest and the mean step, the largest against its bound, the worst
// ratio of any step to its bound, and how many steps took 600 bytes or more.
void BM_wipestep(benchmark::State &state) {
    setup();
    loadpictures();
    const wipe &w = wipes[state.range(0)];
    colours mode = modes[state.range(1)];
    state.SetLabel(std::string(w.name) + " " + modenames[state.range(1)]);
    size_t worst = 0, worstbound = 0, total = 0, count = 0, over = 0;
    double worstratio = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < pictures.size(); i++) {
            const unsigned char *from = pictures[i].data();
            const unsigned char *to = pictures[(i + 1) % pictures.size()].data();
            memcpy(videobuf, from, con::VIDBYTES);
            renderhost h(mode);
            h.start(from);
            w.fx(to);
            for (size_t k = 0; k < h.steps.size(); k++) {
                total += h.steps[k];
                count++;
                if (h.steps[k] >= 600) over++;
                if (h.steps[k] > worst) {
                    worst = h.steps[k];
                    worstbound = h.bounds[k];
                }
                if (h.bounds[k] > 0)
                    worstratio = std::max(worstratio, static_cast<double>(h.steps[k]) / static_cast<double>(h.bounds[k]));
            }
        }
    }
    state.counters["max_bytes"] = static_cast<double>(worst);
    state.counters["max_bound"] = static_cast<double>(worstbound);
    state.counters["mean_bytes"] = count ? static_cast<double>(total) / static_cast<double>(count) : 0;
    state.counters["worst_ratio"] = worstratio;
    state.counters["steps"] = static_cast<double>(count);
    state.counters["steps_600_up"] = static_cast<double>(over);
}
BENCHMARK(BM_wipestep)->ArgsProduct({{0, 1, 2, 3}, {1, 2}})->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// Held to the bound worked out above, over every picture and mode; a
// bound cell by cell, which runs of erased or repeated cells go under.
void report(const summary::runs &r) {
    double bytes = 0, bound = 0;
    for (const auto &[name, run] : r)
        if (name.rfind("BM_fullrepaint/", 0) == 0) {
            bytes += summary::counter(r, name, "bytes");
            bound += summary::counter(r, name, "bound");
        }
    summary::line("full repaints of the demo pictures, bytes", bytes, "target: the cell-by-cell bound", bound, "bytes");
}

int main(int argc, char **argv) { return summary::main(argc, argv, 180, report); }
