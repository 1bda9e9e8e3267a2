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
void mark(unsigned char *v) {
    for (int k = 0; k < 2000; k++) {
        v[2 * k] = static_cast<unsigned char>(0xB0 + k % 3);
        v[2 * k + 1] = static_cast<unsigned char>(0x5A ^ k);
    }
}

bool inwindow(int row, int col) {
    return winrows >= 1 && wincols >= 1 && row >= wintop && row <= wintop + winrows && col >= winleft &&
           col <= winleft + wincols - 1;
}

void checkdraw(const unsigned char *before, int top) {
    for (int row = 1; row <= 25; row++)
        for (int col = 1; col <= 80; col++) {
            int k = (row - 1) * 80 + col - 1;
            const unsigned char *now = videobuf + 2 * k;
            if (!inwindow(row, col)) {
                FZ_CHECK(now[0] == before[2 * k] && now[1] == before[2 * k + 1],
                         "prog %d top %d: cell (%d,%d) outside the window %dx%d at (%d,%d) changed", prog, top, row,
                         col, winrows, wincols, wintop, winleft);
            } else if (prog == LUMORA && row < wintop + winrows) {
                // escapes are interpreted, tabs and line ends never shown
                FZ_CHECK(now[0] != 0x1B && now[0] != '\t' && now[0] != '\n' && now[0] != '\r',
                         "lumora top %d: cell (%d,%d) shows control byte %02x", top, row, col, now[0]);
            } else if (prog == VESPIN) {
                FZ_CHECK(now[0] != '\n' && now[0] != '\r', "vespin top %d: cell (%d,%d) shows a line end", top,
                         row, col);
            }
        }
}

// The entries the program's main releases hold buffers; none after them.
void checktable() {
    int used = prog == LUMORA ? linecount + 1 : linecount;
    FZ_CHECK(linecount >= 0 && used <= MAXLINES, "prog %d: linecount %d", prog, linecount);
    // an 80-character read, or a window's width of spaces, plus the NUL
    size_t longest = static_cast<size_t>(std::max<int>(80, wincols));
    for (int i = 0; i < MAXLINES; i++) {
        if (i < used) {
            FZ_CHECK(linetable[i], "prog %d: entry %d of %d has no buffer", prog, i, used);
            FZ_CHECK(strlen(linetable[i]) <= longest, "prog %d: entry %d is %zu long", prog, i,
                     strlen(linetable[i]));
        } else {
            FZ_CHECK(!linetable[i], "prog %d: entry %d past the %d used holds a buffer", prog, i, used);
        }
    }
}

void release() {
    freelines(static_cast<int16_t>(prog == LUMORA ? linecount : linecount - 1));
    for (int i = 0; i < MAXLINES; i++) FZ_CHECK(!linetable[i], "prog %d: entry %d not released", prog, i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *file = fz::put("doc.det", data, size);
    for (int p : {LUMORA, VESPIN}) {
        fz::console();
        prog = p;
        boldbit = blinkbit = 0;
        long long heap = fz::heapinuse();
        if (!loaddoc(file)) {
            for (int i = 0; i < MAXLINES; i++) FZ_CHECK(!linetable[i], "prog %d: failed load left entry %d", p, i);
            FZ_CHECK(fz::heapinuse() == heap, "prog %d: failed load kept %lld bytes", p, fz::heapinuse() - heap);
            fz::done();
            continue;
        }
        checktable();
        if (heap >= 0) FZ_CHECK(fz::heapinuse() - heap < (6 << 20), "prog %d: document takes %lld bytes", p,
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
