/*
 * Holds the character grid that importers draw into and works out what a page-sized window of it
 * leaves out. Cells lie row after row in one vector that only grows downwards. A write first grows
 * the grid, then brings its row up to date with fresh, then changes cells; clearbelow only records
 * a clear, and readers ask covering whether it hides the stored row. Row stamps and clears are
 * numbered from the same counter, which decides which is newer. finish belongs after the last
 * write, when the dropped count is complete.
 */
#include "import/canvas.h"

#include <algorithm>
#include <cstring>

#include "shared/words.h"

namespace drift {

std::string loss::text() const {
    std::string s = count ? counted(count, what) : agreed(2, what);
    if (!hint.empty()) s += " (" + hint + ")";
    return s;
}

// A width of 1030 becomes 1024 with 6 columns reported lost; zero or less becomes 1 without a
// report.
canvas::canvas(int width) : w(std::clamp(width, 1, int{MAXWIDTH})) {
    if (width > MAXWIDTH)
        lose("column{s} beyond column " + std::to_string(MAXWIDTH) + " dropped",
             static_cast<uint64_t>(width - MAXWIDTH));
}

cell canvas::at(int x, int y) const {
    // The bounds come first because covering indexes stamps by row unchecked.
    if (x < 0 || y < 0 || x >= w || y >= h) return {};
    if (const clear *c = covering(y)) return c->fill;
    return cells[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
}

const canvas::clear *canvas::covering(int y) const {
    // the last clear starting at or above y is the newest that covers it
    auto after = std::upper_bound(clears.begin(), clears.end(), y,
                                  [](int row, const clear &c) { return row < c.from; });
    if (after == clears.begin()) return nullptr;
    const clear &c = *(after - 1);
    // A row stamped at or after this clear is newer than the earlier clears too, as their stamps
    // are lower, so one comparison settles it.
    return stamps[static_cast<size_t>(y)] < c.stamp ? &c : nullptr;
}

void canvas::grow(int rows) {
    rows = std::min(rows, int{MAXHEIGHT});
    if (rows <= h) return;
    cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(w));
    // rows no clear reached are blank, not the cleared cell
    stamps.resize(static_cast<size_t>(rows), now);
    h = rows;
}

// Must run before a row is partly written. Stamping the row ends the clear's hold on it, so
// without the fill its old cells would show again beside the new ones.
void canvas::fresh(int y) {
    const clear *c = covering(y);
    if (!c) return;
    std::fill_n(cells.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * static_cast<size_t>(w)), w,
                c->fill);
    stamps[static_cast<size_t>(y)] = now;
}

bool canvas::put(int x, int y, cell c) {
    if (x < 0 || x >= w || y < 0) return false;
    // Only rows past the bottom bound are counted; a column outside or a negative row just returns
    // false.
    if (y >= MAXHEIGHT) {
        dropped++;
        return false;
    }
    grow(y + 1);
    fresh(y);
    cells[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = c;
    return true;
}

void canvas::clearrow(int y, int x, cell c) {
    if (y < 0 || y >= MAXHEIGHT) return;
    x = std::max(x, 0);
    if (x >= w) return;
    grow(y + 1);
    fresh(y);
    std::fill(cells.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * static_cast<size_t>(w) +
                                                          static_cast<size_t>(x)),
              cells.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y + 1) * static_cast<size_t>(w)), c);
}

void canvas::clearbelow(int y, cell c) {
    y = std::max(y, 0);
    if (y >= h) return;
    while (!clears.empty() && clears.back().from >= y) clears.pop_back();
    // Raised before the clear is recorded, so every existing row is older than it, while rows
    // written afterwards get an equal stamp and escape it.
    now++;
    clears.push_back({y, now, c});
}

page canvas::pageat(int x, int y) const {
    page p{};
    size_t i = 0;
    for (int r = 0; r < PAGEROWS; r++)
        for (int col = 0; col < PAGECOLS; col++) {
            cell c = at(x + col, y + r);
            p[i++] = c.ch;
            p[i++] = c.attr;
        }
    return p;
}

// The foreground colour does not matter: a space with attribute 0x07 is blank, with 0x17 it shows
// a background. 0x87 is blank unless ice is set.
bool canvas::blank(cell c) const {
    bool glyphless = c.ch == ' ' || c.ch == 0 || c.ch == 0xFF;
    bool background = (c.attr & 0x70) != 0 || (ice && (c.attr & 0x80) != 0);
    return glyphless && !background;
}

const cell *canvas::row(int y, cell *fill) const {
    if (const clear *c = covering(y)) {
        *fill = c->fill;
        return nullptr;
    }
    return cells.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
}

// A row that matches holds only default cells, which blank accepts, so pageloss can skip it. The
// width never exceeds MAXWIDTH, which keeps the compare inside the buffer.
bool canvas::untouched(const cell *cs) const {
    // most rows of a large canvas were never written: one block compare
    static const std::vector<cell> fresh(MAXWIDTH);
    static_assert(sizeof(cell) == 2, "cells compared as bytes");
    return memcmp(cs, fresh.data(), static_cast<size_t>(w) * sizeof(cell)) == 0;
}

std::vector<loss> canvas::pageloss(int x, int y, bool splitting) const {
    // The box round the art starts inside out, so the first row with content sets every side;
    // bottom stays -1 if there is none.
    int top = h, bottom = -1, left = w, right = -1;
    for (int r = 0; r < h; r++) {
        cell fill;
        const cell *cs = row(r, &fill);
        int first = -1, last = -1;
        if (!cs) {
            if (!blank(fill)) first = 0, last = w - 1;
        } else if (!untouched(cs)) {
            for (int c = 0; c < w; c++)
                if (!blank(cs[c])) {
                    if (first < 0) first = c;
                    last = c;
                }
        }
        if (first < 0) continue;
        top = std::min(top, r);
        bottom = r;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    std::vector<loss> out;
    if (bottom < 0) return out;
    auto add = [&](int n, const std::string &what, const char *hint) {
        if (n > 0) out.push_back({what, static_cast<uint64_t>(n), hint});
    };
    // a page that holds none of the art is still written, but said
    if (y > bottom)
        out.push_back({"the page at row " + std::to_string(y + 1) + " is blank: the art has " + counted(static_cast<uint64_t>(bottom + 1), "row{s}"), 0, ""});
    else if (x > right)
        out.push_back({"the page at column " + std::to_string(x + 1) + " is blank: the art has " +
                       counted(static_cast<uint64_t>(right + 1), "column{s}"), 0, ""});
    // The cap keeps a page below the art from counting empty rows. With art in rows 3 to 9, a page
    // at 5 misses 5 - 3 = 2 rows, and one at 20 misses 10 - 3 = 7.
    add(std::min(y, bottom + 1) - top, "row{s} above row " + std::to_string(y + 1) + " not in the page", "use --at");
    if (!splitting)
        add(bottom - (y + PAGEROWS - 1), "row{s} below row " + std::to_string(y + PAGEROWS) + " not in the page",
            "use --split");
    add(std::min(x, right + 1) - left, "column{s} left of column " + std::to_string(x + 1) + " not in the page", "use --at");
    add(right - (x + PAGECOLS - 1), "column{s} right of column " + std::to_string(x + PAGECOLS) + " not in the page",
        "use --at");
    return out;
}

bool canvas::usesbit7() const {
    for (int r = 0; r < h; r++) {
        cell fill;
        const cell *cs = row(r, &fill);
        if (!cs) {
            if (fill.attr & 0x80) return true;
            continue;
        }
        for (int c = 0; c < w; c++)
            if (cs[c].attr & 0x80) return true;
    }
    return false;
}

// Repeated losses add up under the same text, and the first hint is kept.
void canvas::lose(std::string_view what, uint64_t n, std::string_view hint) {
    for (loss &l : losses)
        if (l.what == what) {
            l.count += n;
            return;
        }
    losses.push_back({std::string(what), n, std::string(hint)});
}

void canvas::finish() {
    if (dropped)
        lose("cell{s} below row " + std::to_string(MAXHEIGHT) + " dropped", dropped);
    // Reset so that a second call does not report the same cells again.
    dropped = 0;
}

} // namespace drift
