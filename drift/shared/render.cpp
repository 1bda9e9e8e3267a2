/*
 * Turns a text screen into palette-indexed pixels and finds what changed between two such
 * pictures. draw paints the 80x25 cells at 1:1, with colours splitting up each attribute byte, and
 * render stretches draw's result by repeating source pixels, so no palette index is ever blended.
 * changedbox then compares two finished bitmaps. Nothing is remembered between calls.
 */
#include "shared/render.h"

#include <algorithm>
#include <cstring>

namespace drift {

const uint8_t vgapalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Attribute 9Fh gives foreground 15 either way; with ice the background is 9 and steady, without
// it the background is 1 and the cell blinks.
cellcolours colours(unsigned char attr, bool ice) {
    cellcolours c;
    c.fg = attr & 0x0F;
    c.bg = static_cast<uint8_t>((attr >> 4) & (ice ? 0x0F : 0x07));
    c.blinking = !ice && (attr & 0x80);
    return c;
}

bitmap draw(const screen &s, const font &f, bool blinkon) {
    bitmap b;
    int cw = f.cellwidth();
    b.width = 80 * cw;
    b.height = 400;
    b.pixels.resize(static_cast<size_t>(b.width * b.height));
    for (int row = 0; row < 25; row++) {
        for (int col = 0; col < 80; col++) {
            size_t at = static_cast<size_t>((row * 80 + col) * 2);
            unsigned char ch = s.cells[at];
            cellcolours c = colours(s.cells[at + 1], s.ice);
            // A blinking cell in its off phase is filled with its background alone.
            bool shows = !c.blinking || blinkon;
            for (int y = 0; y < 16; y++) {
                uint8_t *p = &b.pixels[static_cast<size_t>((row * 16 + y) * b.width + col * cw)];
                for (int x = 0; x < cw; x++) p[x] = shows && f.pixel(ch, x, y) ? c.fg : c.bg;
            }
        }
    }
    return b;
}

bitmap render(const screen &s, const font &f, const look &l) {
    bitmap one = draw(s, f, l.blinkon);
    // 720 pixels across give 540 rows and 640 give 480, in place of 400.
    int height = l.aspectvga ? one.width * 3 / 4 : one.height;
    if (l.scale == 1 && height == one.height) return one;
    bitmap b;
    b.width = one.width * l.scale;
    b.height = height * l.scale;
    b.pixels.resize(static_cast<size_t>(b.width) * static_cast<size_t>(b.height));
    for (int y = 0; y < b.height; y++) {
        // the nearest source row to this row's centre
        int sy = static_cast<int>((static_cast<int64_t>(2 * y + 1) * one.height) / (2 * b.height));
        // From 400 rows to 540, y = 539 gives 1079 * 400 / 1080 = 399, so the last row stays
        // inside the source.
        const uint8_t *src = &one.pixels[static_cast<size_t>(sy * one.width)];
        uint8_t *dst = &b.pixels[static_cast<size_t>(y) * static_cast<size_t>(b.width)];
        for (int x = 0; x < b.width; x++) dst[x] = src[x / l.scale];
    }
    return b;
}

// Both bitmaps must have the same size: before is indexed with now's width and height.
box changedbox(const bitmap &now, const bitmap &before) {
    if (before.pixels.empty()) return {0, 0, now.width - 1, now.height - 1};
    // Starts inside out, so the first differing pixel sets all four sides; x1 still at -1
    // afterwards means that nothing differed.
    box c{now.width, now.height, -1, -1};
    for (int y = 0; y < now.height; y++) {
        const uint8_t *row = &now.pixels[static_cast<size_t>(y * now.width)];
        const uint8_t *was = &before.pixels[static_cast<size_t>(y * now.width)];
        if (memcmp(row, was, static_cast<size_t>(now.width)) == 0) continue;
        c.y0 = std::min(c.y0, y);
        c.y1 = y;
        for (int x = 0; x < now.width; x++)
            if (row[x] != was[x]) {
                c.x0 = std::min(c.x0, x);
                c.x1 = std::max(c.x1, x);
            }
    }
    if (c.x1 < 0) return {};
    return c;
}

} // namespace drift
