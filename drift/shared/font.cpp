// Glyphs through FreeType at the fonts' own 16-pixel size, unhinted and
// one bit deep: the outlines lie on the pixel grid, so each pixel is the
// ROM font's.
#include "shared/font.h"

#include <cstdlib>
#include <sys/stat.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tty.h"

namespace drift {

std::string fontdir() {
    const char *dir = getenv("DRIFT_FONTDIR");
    return dir && *dir ? dir : "/usr/share/fonts/pc";
}

std::string fontfile(fontface face) {
    return fontdir() + (face == fontface::vga9 ? "/Px_IBM_VGA9.ttf" : "/Px_IBM_VGA8.ttf");
}

std::string fontnotice(fontface face) {
    return std::string("Px IBM ") + (face == fontface::vga9 ? "VGA9" : "VGA8") +
           " font (c) 2015-2016 VileR, from Debian's fonts-pc package; licensed CC BY-SA 4.0 "
           "(https://creativecommons.org/licenses/by-sa/4.0/), see /usr/share/doc/fonts-pc/copyright.";
}

namespace {

// The fonts put their baseline 12 pixels below the cell's top.
constexpr int BASELINE = 12;

struct library {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~library() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

bool glyph(FT_Face face, char32_t u, uint8_t *rows) {
    FT_UInt index = FT_Get_Char_Index(face, u);
    if (index == 0) return u == 0x20;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO) != 0) return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return false;
    const FT_Bitmap &b = face->glyph->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_MONO && b.rows > 0) return false;
    for (unsigned y = 0; y < b.rows; y++) {
        int row = BASELINE - face->glyph->bitmap_top + static_cast<int>(y);
        if (row < 0 || row >= 16) continue;
        for (unsigned x = 0; x < b.width; x++) {
            int col = face->glyph->bitmap_left + static_cast<int>(x);
            if (col < 0 || col >= 8) continue;
            const unsigned char *line = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
            if (line[x / 8] & (0x80 >> (x % 8))) rows[row] = static_cast<uint8_t>(rows[row] | (0x80 >> col));
        }
    }
    return true;
}

} // namespace

bool loadfont(fontface face, font &out, std::string &error) {
    std::string path = fontfile(face);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = path + ": font not found (install Debian's fonts-pc package: apt-get install fonts-pc)";
        return false;
    }
    library ft;
    if (FT_Init_FreeType(&ft.lib) != 0) {
        error = "FreeType could not start";
        return false;
    }
    if (FT_New_Face(ft.lib, path.c_str(), 0, &ft.face) != 0 || FT_Set_Pixel_Sizes(ft.face, 0, 16) != 0) {
        error = path + ": not a font FreeType can read (reinstall fonts-pc)";
        return false;
    }
    out = font();
    out.face = face;
    for (int c = 0; c < 256; c++) {
        if (!glyph(ft.face, con::tty::cp437[c], out.rows[c])) {
            error = path + ": glyph for character " + std::to_string(c) + " unreadable (reinstall fonts-pc)";
            return false;
        }
    }
    // a full block fills the cell: anything else is not the VGA font at
    // the size it is drawn for
    for (int y = 0; y < 16; y++) {
        if (out.rows[0xDB][y] != 0xFF) {
            error = path + ": not the 8x16 VGA font (reinstall fonts-pc)";
            return false;
        }
    }
    return true;
}

} // namespace drift
