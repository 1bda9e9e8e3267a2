// Arbitrary .DET bytes through loaddoc and drawpage, in both programs'
// variants: no read or write outside the buffers, drawing stays inside the
// window and its page line, the line table is what the programs free, and
// memory stays a few MB whatever the layout line says.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine.h"
#include "fuzzsupport.h"

namespace {

// Every cell different from its neighbours and none a character that a
// drawn row may never show.
FZ_UNTRACED void mark(unsigned char *v) {
    static unsigned char pattern[4000];
    if (!pattern[0])
        for (int k = 0; k < 2000; k++) {
            pattern[2 * k] = static_cast<unsigned char>(0xB0 + k % 3);
            pattern[2 * k + 1] = static_cast<unsigned char>(0x5A ^ k);
        }
    memcpy(v, pattern, sizeof pattern);
}

// The window's columns on the screen in a row, [*from, *to]; false when the
// row holds none (the page line is the row below the last window row).
FZ_UNTRACED bool windowcols(int row, int *from, int *to) {
    if (winrows < 1 || wincols < 1 || row < wintop || row > wintop + winrows) return false;
    *from = std::max(1, static_cast<int>(winleft));
    *to = std::min(80, winleft + wincols - 1);
    return *from <= *to;
}

// Bytes that a drawn row may never show: lumora's window rows interpret
// escapes and end at tabs and line ends, vespin's turn line ends to spaces.
struct shown {
    bool never[2][256] = {};
    shown() {
        for (unsigned char c : {'\x1b', '\t', '\n', '\r'}) never[0][c] = true;
        for (unsigned char c : {'\n', '\r'}) never[1][c] = true;
    }
};

// n bytes alike, compared here rather than by memcmp: libFuzzer watches
// every memcmp for the bytes it might try next.
FZ_UNTRACED bool equal(const unsigned char *a, const unsigned char *b, int n) {
    unsigned char diff = 0;
    for (int k = 0; k < n; k++) diff |= static_cast<unsigned char>(a[k] ^ b[k]);
    return diff == 0;
}

FZ_UNTRACED void checkdraw(const unsigned char *before, int top) {
    static const shown table;
    for (int row = 1; row <= 25; row++) {
        const unsigned char *now = videobuf + (row - 1) * 160, *was = before + (row - 1) * 160;
        int from = 81, to = 80;
        bool inside = windowcols(row, &from, &to);
        // cells outside the window: unchanged, compared in two runs
        if (!inside) from = 81;
        bool same = equal(now, was, (from - 1) * 2) && (!inside || equal(now + to * 2, was + to * 2, (80 - to) * 2));
        if (!same)
            for (int col = 1; col <= 80; col++)
                if (!inside || col < from || col > to)
                    FZ_CHECK(now[(col - 1) * 2] == was[(col - 1) * 2] && now[(col - 1) * 2 + 1] == was[(col - 1) * 2 + 1],
                             "prog %d top %d: cell (%d,%d) outside the window %dx%d at (%d,%d) changed", prog, top,
                             row, col, winrows, wincols, wintop, winleft);
        if (!inside) continue;
        // lumora's page line is plain text and may show anything
        if (prog == LUMORA && row == wintop + winrows) continue;
        const bool *never = table.never[prog == LUMORA ? 0 : 1];
        bool bad = false;
        for (int col = from; col <= to; col++) bad |= never[now[(col - 1) * 2]];
        if (bad)
            for (int col = from; col <= to; col++)
                FZ_CHECK(!never[now[(col - 1) * 2]], "prog %d top %d: cell (%d,%d) shows control byte %02x", prog,
                         top, row, col, now[(col - 1) * 2]);
    }
}

// No table entry from entry from on holds a buffer.
FZ_UNTRACED void unused(int from, const char *what) {
    for (int i = from; i < MAXLINES; i++)
        FZ_CHECK(!linetable[i], "prog %d: entry %d %s", prog, i, what);
}

// The entries the program's main releases hold buffers; none after them.
FZ_UNTRACED void checktable() {
    int used = prog == LUMORA ? linecount + 1 : linecount;
    FZ_CHECK(linecount >= 0 && used <= MAXLINES, "prog %d: linecount %d", prog, linecount);
    // an 80-character read, or a window's width of spaces, plus the NUL
    size_t longest = static_cast<size_t>(std::max<int>(80, wincols));
    // the rows past a document share a buffer: measured once
    const char *measured = nullptr;
    for (int i = 0; i < used; i++) {
        const char *line = linetable[i];
        FZ_CHECK(line, "prog %d: entry %d of %d has no buffer", prog, i, used);
        if (line == measured) continue;
        size_t len = strnlen(line, longest + 1);
        FZ_CHECK(len <= longest, "prog %d: entry %d is %zu long", prog, i, strlen(line));
        measured = line;
    }
    unused(used, "holds a buffer past the ones used");
}

FZ_UNTRACED void release() {
    freelines(static_cast<int16_t>(prog == LUMORA ? linecount : linecount - 1));
    unused(0, "not released");
}

} // namespace

// The C library sets up some of its own state on a process's first open,
// read and failed load, which is not the load's to give back: one
// unmeasured load of each kind first, so that only the document's
// allocations are counted.
static void warmup() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const char *text : {"", "1,1,1,1,7,0,0\r\nline\r\n"}) {
        const char *file = fz::put("doc.det", reinterpret_cast<const uint8_t *>(text), strlen(text));
        for (int p : {LUMORA, VESPIN}) {
            fz::console();
            prog = p;
            if (loaddoc(file)) release();
            fz::done();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    warmup();
    const char *file = fz::put("doc.det", data, size);
    for (int p : {LUMORA, VESPIN}) {
        fz::console();
        prog = p;
        boldbit = blinkbit = 0;
        long long heap = fz::heapinuse();
        if (!loaddoc(file)) {
            unused(0, "left by a failed load");
            FZ_CHECK(fz::heapinuse() == heap, "prog %d: failed load kept %lld bytes", p, fz::heapinuse() - heap);
            fz::done();
            continue;
        }
        checktable();
        FZ_CHECK(fz::heapinuse() - heap < (6 << 20), "prog %d: document takes %lld bytes", p,
                                fz::heapinuse() - heap);

        // the first and last pages, one past each end, and pages in between;
        // few when every page is long
        int maxtop = std::max(0, linecount - winrows);
        std::vector<int> tops = {0, maxtop, -1, linecount, 1, maxtop - 1, maxtop + 1};
        int step = std::max<int>(1, winrows);
        int budget = winrows > 100 ? 0 : 40;
        for (int t = step; t < linecount && budget > 0; t += step, budget--) tops.push_back(t);

        unsigned char before[4000];
        for (int top : tops) {
            mark(videobuf);
            memcpy(before, videobuf, sizeof before);
            drawpage(static_cast<int16_t>(top));
            checkdraw(before, top);
        }
        checktable();
        release();
        fz::done();
    }
    return 0;
}
