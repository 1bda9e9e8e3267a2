// Where a picture slide's window goes: on the picture's largest calm area,
// the text in that area's colour, so that the art keeps its frame; else on
// a band of the theme's own window at the edge that hides less of it.
#include <algorithm>

#include "slides/slides.h"

namespace drift {

namespace {

uint8_t charat(const page &p, int x, int y) { return p[static_cast<size_t>(y * PAGECOLS + x) * 2]; }
uint8_t attrat(const page &p, int x, int y) { return p[static_cast<size_t>(y * PAGECOLS + x) * 2 + 1]; }

// The one colour a cell shows, or -1: a blank shows its background, a
// full block its foreground. Without iCE colours a background is one of
// the eight dark ones.
int look(const page &p, int x, int y, bool ice) {
    uint8_t ch = charat(p, x, y), a = attrat(p, x, y);
    if (ch == ' ' || ch == 0 || ch == 0xFF) return ice ? a >> 4 : (a >> 4) & 7;
    if (ch == 0xDB) return a & 0x0F;
    return -1;
}

// What a rectangle of the picture would lose under a window: the cells
// that are neither calm nor the same as the one left of them.
int detail(const page &p, bool ice, int top, int rows) {
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(top + rows, int{PAGEROWS}); y++)
        for (int x = 0; x < PAGECOLS; x++) {
            int c = look(p, x, y, ice);
            if (c < 0 || (x > 0 && c != look(p, x - 1, y, ice))) n++;
        }
    return n;
}

} // namespace

calmarea largestcalm(const page &p, bool ice) {
    calmarea best;
    for (int c = 0; c < (ice ? 16 : 8); c++) {
        int height[PAGECOLS] = {};
        for (int y = 0; y < PAGEROWS; y++) {
            for (int x = 0; x < PAGECOLS; x++) height[x] = look(p, x, y, ice) == c ? height[x] + 1 : 0;
            for (int x0 = 0; x0 < PAGECOLS; x0++) {
                int h = PAGEROWS;
                for (int x1 = x0; x1 < PAGECOLS && height[x1]; x1++) {
                    h = std::min(h, height[x1]);
                    int w = x1 - x0 + 1;
                    if (h >= CALMROWS && w >= CALMCOLS && h * w > best.rows * best.cols)
                        best = {h, w, y - h + 1, x0, c};
                }
            }
        }
    }
    return best;
}

windowplace placewindow(const page &p, bool ice, const theme &t, int bodyrows, const slidebody::placement &byhand) {
    windowplace w;
    auto within = [&](const calmarea &a) {
        // a column of margin each side where the area has it, and a row
        // above; the page number row the area's last
        int margin = a.cols >= CALMCOLS + 2 ? 1 : 0, above = a.rows >= CALMROWS + 2 ? 1 : 0;
        w.l.cols = std::min(a.cols - 2 * margin, t.wincols);
        w.l.left = a.left + 1 + (a.cols - w.l.cols) / 2;
        w.l.top = a.top + 1 + above;
        w.l.rows = std::max(1, std::min(a.rows - above - 1, bodyrows));
    };
    if (byhand.rows) {
        w.l.rows = byhand.rows;
        w.l.cols = byhand.cols;
        w.l.top = byhand.top;
        w.l.left = byhand.left;
        // by hand on one colour of the picture: written in it, as on a calm area
        int c = look(p, byhand.left - 1, byhand.top - 1, ice);
        for (int y = byhand.top - 1; y < byhand.top + byhand.rows && c >= 0; y++)
            for (int x = byhand.left - 1; x < byhand.left - 1 + byhand.cols && c >= 0; x++)
                if (look(p, x, y, ice) != c) c = -1;
        w.colour = c;
        w.how = windowplace::BYHAND;
        return w;
    }
    calmarea a = largestcalm(p, ice);
    if (a.rows) {
        within(a);
        w.colour = a.colour;
        w.how = windowplace::CALM;
        return w;
    }
    // a band of the theme's window across the page, inside its frame
    // (two rows of it above the window, one below the page number)
    w.l.rows = std::max(1, std::min(bodyrows, int{BANDROWS}));
    w.l.cols = t.wincols;
    w.l.left = t.winleft;
    int top = 2, bottom = PAGEROWS - 1 - w.l.rows;
    bool attop = detail(p, ice, top - 2, w.l.rows + 3) < detail(p, ice, bottom - 2, w.l.rows + 3);
    w.l.top = attop ? top : bottom;
    w.how = attop ? windowplace::TOPBAND : windowplace::BOTTOMBAND;
    return w;
}

void paintband(page &p, const theme &t, int top, int rows) {
    // the theme's own panel, frame and all, as its design draws it
    page scratch{};
    t.paint(scratch, t, top, rows);
    int x0 = std::max(t.winleft - 3, 0), x1 = std::min(t.winleft + t.wincols, PAGECOLS - 1);
    int y0 = std::max(top - 2, 0), y1 = std::min(top + rows, PAGEROWS - 1);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            for (size_t k = 0; k < 2; k++) {
                size_t i = static_cast<size_t>(y * PAGECOLS + x) * 2 + k;
                p[i] = scratch[i];
            }
}

uint8_t oncalm(uint8_t attr, int colour, uint8_t text) {
    uint8_t fg = attr & 0x0F;
    if (fg == colour) fg = text & 0x0F;
    if (fg == colour) fg = colour == 0x0F || colour == 0x07 ? 0x00 : 0x0F;
    return static_cast<uint8_t>((colour << 4) | fg);
}

} // namespace drift
