// A screen as VGA pixels: one palette index per pixel, the way the card
// draws text mode.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/font.h"
#include "shared/screens.h"

namespace drift {

// The VGA text palette, RGB.
extern const uint8_t vgapalette[16][3];

struct look {
    bool blinkon = true;  // blinking cells in their on phase, else the off phase
    int scale = 1;
    bool aspectvga = false;  // rows stretched to the 4:3 shape
};

struct bitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // palette indexes, rows top to bottom
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// The smallest rectangle holding every pixel of now that differs from
// before (the whole picture when there is no before; its first pixel when
// nothing differs), corners inclusive.
struct box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
box changedbox(const bitmap &now, const bitmap &before);

// The colours a cell is drawn in and whether its glyph shows.
struct cellcolours {
    uint8_t fg, bg;
    bool blinking;  // bit 7 means blink here (not iCE)
};
cellcolours colours(unsigned char attr, bool ice);

// The screen at 1:1 (720x400 or 640x400).
bitmap draw(const screen &s, const font &f, bool blinkon);
// That, stretched as look asks.
bitmap render(const screen &s, const font &f, const look &l);

} // namespace drift
