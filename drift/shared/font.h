// The VGA text font: the 256 code page 437 glyphs of Debian's fonts-pc
// (Px_IBM_VGA9.ttf or Px_IBM_VGA8.ttf) as 8x16 bitmaps, read with FreeType
// when asked. The font files stay where the package put them.
#pragma once

#include <cstdint>
#include <string>

namespace drift {

enum class fontface { vga9, vga8 };

struct font {
    fontface face = fontface::vga9;
    // rows[ch][y]: bit 7 is the leftmost pixel
    uint8_t rows[256][16] = {};

    bool ink(unsigned char ch, int x, int y) const { return (rows[ch][y] >> (7 - x)) & 1; }
    // Cells are 9 pixels wide in vga9, 8 in vga8.
    int cellwidth() const { return face == fontface::vga9 ? 9 : 8; }
    // The ninth column: the eighth again for line graphics (C0h-DFh),
    // else blank, as the VGA draws it.
    bool ninth(unsigned char ch, int y) const { return ch >= 0xC0 && ch <= 0xDF && ink(ch, 7, y); }
    // Ink at pixel x (0..cellwidth()-1) of row y.
    bool pixel(unsigned char ch, int x, int y) const { return x < 8 ? ink(ch, x, y) : ninth(ch, y); }
};

// The directory the fonts are read from: DRIFT_FONTDIR when set, else
// /usr/share/fonts/pc.
std::string fontdir();
// The font file's full path.
std::string fontfile(fontface face);
// The notice every file that embeds the font carries: its author, its
// licence and where the package keeps the licence's text.
std::string fontnotice(fontface face);

// Reads the face's 256 glyphs; false with a message (naming the package
// to install when the file is missing) on failure.
bool loadfont(fontface face, font &out, std::string &error);

} // namespace drift
