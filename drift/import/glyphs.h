// The VGA font's glyphs as the chooser sees them: how much of each part of
// the 9x16 cell each glyph inks, as drift's exports draw it (the ninth
// column repeating the eighth for line graphics).
#pragma once

#include <cstdint>
#include <vector>

#include "shared/font.h"

namespace drift {

// all: any glyph; blocks: space, the shades and the block elements.
enum class glyphchoice { all, blocks };

struct glyphshape {
    uint8_t ch = ' ';
    std::vector<float> cover;  // ink of each part, 0..1, rows of parts top to bottom
    std::vector<uint8_t> inked; // the same as pixels inked of the part's
    float s1 = 0, s2 = 0;      // sum of cover, sum of its squares
    bool letter = false;       // a letter or digit: reads as text, not as shape
    uint8_t ink[16][9] = {};   // the glyph's pixels, as drawn
};

struct glyphset {
    int cols = 3, rows = 4;  // parts of a cell across and down
    std::vector<glyphshape> glyphs;
};

// The glyphs of the choice, each shape once: where two glyphs ink the
// parts alike, the plainer one stays (blocks before shades before lines
// before symbols before letters). cols must divide 9 and rows 16.
glyphset glyphshapes(const font &f, glyphchoice which, int cols = 3, int rows = 4);

} // namespace drift
