// Our presenter against ncurses drawing the very same frames: the eleven
// transitions from 1WELCOME to 2KEYS, paging through 2KEYS's document and
// a one-line scroll of it, each frame handed to ncurses whole with one
// refresh (hash-based line moves and character insert/delete allowed), in
// 256-colour (xterm-256color) and truecolor (xterm-direct) modes. Prints
// bytes per segment, the ratio, and ours against the glyph bytes of the
// changed cells alone; checks that both terminals end on the same screen.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "summary.h"
#include "peercurses.h"

#include "engine.h"
#include "headless.h"
#include "host.h"
#include "tty.h"

#include "../tests/platform/ttyvt.h"

namespace {

using con::tty::colours;
using frameset = std::vector<std::vector<unsigned char>>;

// Every present of the headless console, kept.
class recorder : public con::relay {
public:
    // Passes the frame on before keeping it, so the console underneath still sees each present.
    // The cells are copied because the frame holds just a pointer to them, and videobuf is
    // overwritten by the next step.
    void present(const con::frame &f) override {
        inner->present(f);
        // the cells, then whether bit 7 blinks
        frames.emplace_back(f.cells, f.cells + con::VIDBYTES);
        // Each kept frame is thus VIDBYTES + 1 long, with the blink flag at index VIDBYTES, where
        // frameof and run read it back.
        frames.back().push_back(f.blink);
    }
    frameset frames;
};

// A picture that can't be read ends the program, so callers use the result unchecked.
std::vector<unsigned char> image(const char *name) {
    std::vector<unsigned char> v(IMAGEBYTES);
    std::string path = std::string(SAMPLES_DIR) + "/" + name;
    if (!loadimage(path.c_str(), v.data())) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        exit(1);
    }
    return v;
}

// Both drawers first get frames[0], whose bytes are left out of the counts, so n frames make n - 1
// measured steps.
struct segment {
    std::string name;
    frameset frames; // frames[0] is the screen both start from
};

// Kept in step with effectnames by index. The count of 11 is repeated in makesegments and in main,
// which splits transitions from paging at that index.
void (*const effects[11])(const unsigned char *) = {fxcharattr, fxweave, fxpushleft, fxpushdown,
                                                    fxscatter,  fxvblinds, fxhblinds, fxdrop,
                                                    fxrings,    fxcomb,    fxclock};
const char *effectnames[11] = {"charattr", "weave", "pushleft", "pushdown", "scatter", "vblinds",
                               "hblinds",  "drop",  "rings",    "comb",     "clock"};

// Records the segments once, so that both colour modes replay identical frames. The transitions
// must come first, in the order of effects, since main tells them apart by position.
std::vector<segment> makesegments() {
    std::vector<segment> out;
    con::headless::install();
    textmode(C80);
    findvideo();
    std::vector<unsigned char> from = image("1WELCOME.DEB"), to = image("2KEYS.DEB");
    for (int e = 0; e < 11; e++) {
        // The start picture goes into videobuf before the recorder exists and is presented once
        // after it, which makes it frames[0].
        memcpy(videobuf, from.data(), con::VIDBYTES);
        recorder r;
        con::present();
        effects[e](to.data());
        out.push_back({effectnames[e], std::move(r.frames)});
    }
    // the document of 2KEYS in its window, as the viewer pages and scrolls it
    std::string pattern = std::string(SAMPLES_DIR) + "/2KEYS.DEB";
    char *patterns[] = {pattern.data()};
    collectfiles(1, patterns);
    curfile = 0;
    if (!loadpair()) {
        fprintf(stderr, "cannot load the 2KEYS pair\n");
        exit(1);
    }
    // Last top line that still fills the window; 0 when the document fits whole.
    int maxtop = std::max(0, linecount - winrows);
    {
        memcpy(videobuf, screen, IMAGEBYTES);
        drawpage(0);
        recorder r;
        con::present();
        int top = 0, dir = 1;
        for (int k = 0; k < 20; k++) {
            // Turns round where a full page would overshoot. With winrows 20 and maxtop 50, top
            // goes 0, 20, 40, then 60 is too far, so back to 20, 0 and up again. The clamp matters
            // for documents shorter than two pages, where the reversed move can overshoot as well.
            if (top + dir * winrows > maxtop || top + dir * winrows < 0) dir = -dir;
            top = std::clamp(top + dir * winrows, 0, maxtop);
            drawpage(static_cast<int16_t>(top));
            con::present();
        }
        out.push_back({"paging 20 moves", std::move(r.frames)});
    }
    {
        // Back to the first page, so the scroll doesn't start from wherever paging ended.
        memcpy(videobuf, screen, IMAGEBYTES);
        drawpage(0);
        recorder r;
        con::present();
        for (int k = 1; k <= 20; k++) {
            // Past the end the top stays at maxtop, so a short document still gives 20 steps, the
            // later ones without change.
            drawpage(static_cast<int16_t>(std::min(k, maxtop)));
            con::present();
        }
        out.push_back({"one-line scroll x20", std::move(r.frames)});
    }
    return out;
}

// The frame borrows v's storage, so v must outlive the render call. The cursor is hidden and no
// bell is asked for.
con::frame frameof(const std::vector<unsigned char> &v) {
    return con::frame{v.data(), 1, 1, false, v[con::VIDBYTES] != 0, false, 0};
}

// The UTF-8 of the cells that differ from the frame before: what no
// drawing can do without.
size_t glyphbytes(const unsigned char *before, const unsigned char *after) {
    // A cell counts if its character or its attribute changed, and then costs its character alone:
    // an 'A' that only changes colour adds 1 byte, colour codes and cursor moves nothing.
    size_t n = 0;
    for (int i = 0; i < con::CELLS; i++)
        if (memcmp(before + 2 * i, after + 2 * i, 2) != 0) n += con::tty::utf8(after[2 * i]).len;
    return n;
}

struct result {
    size_t ours = 0, peer = 0, glyphs = 0;
    bool same = true;
    std::string why;
};

// What a terminal shows after both streams, compared cell for cell.
std::string endscreens(const std::string &ours, const std::string &peer, bool direct) {
    // Replays each whole stream into a fresh screen. A fault in either stream is reported ahead of
    // any difference between cells; an empty string means the screens agree.
    vt::screen a, b;
    a.lenient = b.lenient = true;
    a.feed(ours);
    b.feed(peer);
    // xterm-direct sends RGB values below 8 as the ANSI colours: black
    if (direct)
        for (vt::cell &x : b.grid) {
            // Black is the one VGA colour below 8 (the next is 0000AAh), so index 0 is the only
            // value to translate before comparing.
            if (x.fg == 0) x.fg = 0x1000000;
            if (x.bg == 0) x.bg = 0x1000000;
        }
    if (!b.faults.empty()) return "ncurses stream: " + b.faults[0];
    if (!a.faults.empty()) return "our stream: " + a.faults[0];
    return vt::differ(a, b);
}

// Feeds the same frames to both drawers and counts from the second frame on, but keeps the full
// streams, since the end screens can only be rebuilt from the first byte.
result run(const segment &s, colours mode, const char *term) {
    result r;
    con::tty::presenter pr(mode);
    pr.setblink(con::tty::blinkstyle::sgr);
    pr.resize(80, 25);
    std::string oursall(pr.render(frameof(s.frames[0])));
    peercurses nc(mode == colours::rgb, term);
    std::vector<int> fg(con::CELLS), bg(con::CELLS);
    std::vector<wchar_t> ch(con::CELLS);
    std::vector<bool> blink(con::CELLS);
    auto draw = [&](const std::vector<unsigned char> &v) {
        const unsigned char *cells = v.data();
        for (int i = 0; i < con::CELLS; i++) {
            size_t k = static_cast<size_t>(i);
            con::tty::look l = con::tty::lookof(cells[2 * i], cells[2 * i + 1], v[con::VIDBYTES] != 0, false, mode);
            // Codes 0 and FFh show as blanks, so ncurses gets a plain space for them.
            ch[k] = l.ch == 0 || l.ch == 0xFF ? L' ' : static_cast<wchar_t>(con::tty::cp437[l.ch]);
            auto colour = [&](int pc) {
                // A negative colour is the terminal's default and goes through as -1; others
                // become RRGGBB or a 256-colour index, as the peercurses constructor was told.
                if (pc < 0) return -1;
                return mode == colours::rgb ? static_cast<int>(con::tty::vga[pc]) : con::tty::cubeindex(pc);
            };
            fg[k] = colour(l.p.fg);
            bg[k] = colour(l.p.bg);
            blink[k] = l.p.blink;
        }
        nc.draw(ch.data(), fg.data(), bg.data(), blink);
    };
    draw(s.frames[0]);
    // What ncurses has sent so far, its start-up and the first frame, is subtracted below.
    size_t base = nc.bytes();
    for (size_t k = 1; k < s.frames.size(); k++) {
        std::string_view o = pr.render(frameof(s.frames[k]));
        r.ours += o.size();
        // Appended before the next render, as the view owns no bytes.
        oursall += o;
        draw(s.frames[k]);
        r.glyphs += glyphbytes(s.frames[k - 1].data(), s.frames[k].data());
    }
    r.peer = nc.bytes() - base;
    if (getenv("PEER_DUMP")) {
        // Opened anew by each run, so the file ends up with the last segment of the last mode.
        FILE *f = fopen(getenv("PEER_DUMP"), "w");
        std::string a = nc.all();
        fwrite(a.data(), 1, a.size(), f);
        fclose(f);
    }
    r.why = endscreens(oursall, nc.all(), mode == colours::rgb);
    r.same = r.why.empty();
    return r;
}

} // namespace

int main() {
    summary::deadline(120);
    // Must precede ncurses, which encodes wide characters by the current locale.
    setlocale(LC_ALL, "C.UTF-8");
    std::vector<segment> segs = makesegments();
    struct modecase {
        colours mode;
        const char *name, *term;
    } modes[] = {{colours::cube256, "256-colour", "xterm-256color"}, {colours::rgb, "truecolor", "xterm-direct"}};
    bool allsame = true;
    for (const modecase &m : modes) {
        printf("\n%s (ncurses TERM=%s)\n", m.name, m.term);
        printf("| segment | frames | ours bytes | ncurses bytes | ours/ncurses | ours/glyph bytes | same end screen |\n");
        printf("|---|---|---|---|---|---|---|\n");
        result total;
        for (size_t i = 0; i < segs.size(); i++) {
            result r = run(segs[i], m.mode, m.term);
            printf("| %s | %zu | %zu | %zu | %.2f | %.2f | %s |\n", segs[i].name.c_str(), segs[i].frames.size() - 1,
                   r.ours, r.peer, static_cast<double>(r.ours) / static_cast<double>(r.peer),
                   r.glyphs ? static_cast<double>(r.ours) / static_cast<double>(r.glyphs) : 0.0,
                   r.same ? "yes" : r.why.c_str());
            // A mismatch doesn't stop the run: the remaining rows are still printed and the exit
            // status tells at the end.
            allsame = allsame && r.same;
            if (i >= 11)
                summary::line(segs[i].name + ", bytes to the terminal (" + m.name + ")", static_cast<double>(r.ours),
                              "ncurses", static_cast<double>(r.peer), "bytes");
            if (i < 11) {
                total.ours += r.ours;
                total.peer += r.peer;
                total.glyphs += r.glyphs;
            }
            // Index 10 is the last transition, already added to the total above, so the sums come
            // out before the paging rows.
            if (i == 10)
                summary::line(std::string("11 transitions, bytes to the terminal (") + m.name + ")",
                              static_cast<double>(total.ours), "ncurses", static_cast<double>(total.peer), "bytes");
            if (i == 10)
                printf("| **11 transitions together** | | %zu | %zu | %.2f | %.2f | |\n", total.ours, total.peer,
                       static_cast<double>(total.ours) / static_cast<double>(total.peer),
                       static_cast<double>(total.ours) / static_cast<double>(total.glyphs));
        }
    }
    con::shutdown();
    return allsame ? 0 : 1;
}
