// Each cell's glyph, foreground and background for the picture of a
// screen of light.
#pragma once

#include "import/canvas.h"
#include "import/glyphs.h"
#include "import/resample.h"

namespace drift {

struct chooseoptions {
    bool ice = true;  // 16 backgrounds (bit 7 bright), else 8
    // The yardstick: each cell's glyph and two colours of least squared
    // error in light against every pixel, nothing carried between cells.
    bool plain = false;
    int threads = 0; // 0: one a processor (up to 16); the picture is the same whatever the number
};

// The 80x25 cells as a .DEB body. The glyph set's parts are what the
// chooser compares: the set glyphshapes() makes.
page choosecells(const lightscreen &s, const glyphset &g, const chooseoptions &o);

} // namespace drift
