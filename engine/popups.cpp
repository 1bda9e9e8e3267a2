// The help box and the one-line message: both save what they cover, draw,
// wait for one key (or, in lumora, a mouse action) and put the screen back.
#include <array>

#include "engine.h"

#include "dosnames.h"

namespace {

enum { BOXCOLS = 61 };

// One box row as it looks on the screen, and under it one letter per cell
// for its attribute (see attrcode).
struct boxrow {
    const char *text;
    const char *attrs;
};

constexpr unsigned char attrcode(char letter) {
    switch (letter) {
    case 'y': return 0x1E; // yellow on blue: labels, spaces of the upper panel
    case 'c': return 0x13; // cyan on blue: double frame, dashes
    case 'g': return 0x1A; // light green on blue: title
    case 'l': return 0x17; // light grey on blue: the prompt
    case 'W': return 0x1F; // bright white on blue: descriptions
    case 'b': return 0x19; // light blue on blue: the lower panel
    default: throw "unknown attribute letter";
    }
}

struct glyph {
    char32_t uni;
    unsigned char cp;
};

// The code page 437 characters the box uses beyond ASCII.
constexpr glyph glyphs[] = {
    {U'\u2554', 0xC9}, {U'\u2550', 0xCD}, {U'\u2557', 0xBB}, {U'\u2551', 0xBA}, // ╔ ═ ╗ ║
    {U'\u2560', 0xCC}, {U'\u2566', 0xCB}, {U'\u2563', 0xB9}, {U'\u255A', 0xC8}, // ╠ ╦ ╣ ╚
    {U'\u2569', 0xCA}, {U'\u255D', 0xBC}, {U'\u250C', 0xDA}, {U'\u2500', 0xC4}, // ╩ ╝ ┌ ─
    {U'\u252C', 0xC2}, {U'\u2510', 0xBF}, {U'\u2502', 0xB3}, {U'\u2534', 0xC1}, // ┬ ┐ │ ┴
    {U'\u2518', 0xD9}, {U'\u2514', 0xC0}, {U'\u2191', 0x18}, {U'\u2193', 0x19}, // ┘ └ ↑ ↓
    {U'\u25BA', 0x10}, {U'\u25C4', 0x11},                                       // ► ◄
};

constexpr unsigned char cp437(char32_t u) {
    if (u < 0x80) return static_cast<unsigned char>(u);
    for (const glyph &g : glyphs)
        if (g.uni == u) return g.cp;
    throw "glyph missing from the table";
}

// The rows above, turned into cells at compile time; a row of the wrong
// width or an unknown glyph stops the build.
template <size_t R>
constexpr std::array<unsigned char, R * BOXCOLS * 2> cellimage(const boxrow (&rows)[R]) {
    std::array<unsigned char, R * BOXCOLS * 2> out{};
    for (size_t t = 0; t < R; t++) {
        const char *p = rows[t].text;
        size_t b = 0;
        while (*p) {
            auto c = static_cast<unsigned char>(*p);
            char32_t u;
            int more;
            if (c < 0x80) { u = c; more = 0; }
            else if ((c & 0xE0) == 0xC0) { u = c & 0x1F; more = 1; }
            else if ((c & 0xF0) == 0xE0) { u = c & 0x0F; more = 2; }
            else throw "bad UTF-8";
            p++;
            for (; more > 0; more--, p++) u = (u << 6) | (static_cast<unsigned char>(*p) & 0x3F);
            if (b >= BOXCOLS) throw "row too wide";
            out[(t * BOXCOLS + b) * 2] = cp437(u);
            b++;
        }
        if (b != BOXCOLS) throw "row too narrow";
        for (b = 0; b < BOXCOLS; b++) {
            if (!rows[t].attrs[b]) throw "attribute row too short";
            out[(t * BOXCOLS + b) * 2 + 1] = attrcode(rows[t].attrs[b]);
        }
        if (rows[t].attrs[BOXCOLS]) throw "attribute row too long";
    }
    return out;
}

// lumora's box has always spelt its last key "F1O", with a letter O.
constexpr boxrow lumorarows[15] = {
    {" ╔═════════════════════════════════════════════════════════╗ ",
     "ycccccccccccccccccccccccccccccccccccccccccccccccccccccccccccy"},
    {" ║  LUMORA DriftPager V.2.4        Press ANY KEY to go on  ║ ",
     "yccggggggggggggggggggggggggggggcccgllllllllllllllllllllllcccy"},
    {" ╠════════════════════════════╦════════════════════════════╣ ",
     "ycccccccccccccccccccccccccccccccccccccccccccccccccccccccccccy"},
    {" ║ PgDn - Ahead 1 Page        ║ F1  - This Help Box        ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║ PgUp - Back 1 Page         ║ F2  - DOS Shell            ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║ ↑ ─► - Scroll Up 1 line    ║ F5  - Previous File        ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║ ↓ ◄─ - Scroll Down 1 line  ║ F6  - Next File            ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║   +  - Faster DriftPager   ║ F7  - HIDE (Blank Screen)  ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║   -  - Slower DriftPager   ║ F8  - PRINT Text           ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║   *  - Resume Scroll Rate  ║ F9  - DriftPager ON/OFF    ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║  ESC - Exit Program        ║ F1O - Hi-Intensity ON/OFF  ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ╚════════════════════════════╩════════════════════════════╝ ",
     "ycccccccccccccccccccccccccccccccccccccccccccccccccccccccccccy"},
    {" ┌────────────────────────────┬────────────────────────────┐ ",
     "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
    {" │ Mouse: move=line L/R=F5/F6 │ Version 2.4, lumora --help │ ",
     "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
    {" └────────────────────────────┴────────────────────────────┘ ",
     "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
};

constexpr boxrow vespinrows[16] = {
    {" ╔═════════════════════════════════════════════════════════╗ ",
     "ycccccccccccccccccccccccccccccccccccccccccccccccccccccccccccy"},
    {" ║ VESPIN DriftPager Displayer     Press ANY KEY to go on  ║ ",
     "yccgggggggggggggggggggggggggggccccgllllllllllllllllllllllcccy"},
    {" ╠════════════════════════════╦════════════════════════════╣ ",
     "ycccccccccccccccccccccccccccccccccccccccccccccccccccccccccccy"},
    {" ║ PgDn - Ahead 1 Page        ║ F1  - This Help Box        ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║ PgUp - Back 1 Page         ║ F2  - DOS Shell            ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║ ↑ ↓  - Scroll line-by-line ║ F5  - Previous File        ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║  ─►  - Text Color Increment║ F6  - Next File            ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║  ◄─  - Text Color Decrement║ F7  - HIDE (Blank Screen)  ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║ Spc  - Resume Initial Color║ F8  - PRINT Text           ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║   +  - Faster DriftPager   ║ F9  - DriftPager ON/OFF    ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║   -  - Slower DriftPager   ║ F10 - Hi-Intensity ON/OFF  ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ║   *  - Resume Scroll Rate  ║ ESC - Exit Program         ║ ",
     "ycyyyyyycyWWWWWWWWWWWWWWWWWWWWcyyyyycyWWWWWWWWWWWWWWWWWWWWycy"},
    {" ╚════════════════════════════╩════════════════════════════╝ ",
     "ycccccccccccccccccccccccccccccccccccccccccccccccccccccccccccy"},
    {" ┌────────────────────────────┬────────────────────────────┐ ",
     "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
    {" │ Version 2.5, vespin --help │ Files shown once, in order │ ",
     "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
    {" └────────────────────────────┴────────────────────────────┘ ",
     "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbg"},
};

constexpr auto lumorahelp = cellimage(lumorarows);
constexpr auto vespinhelp = cellimage(vespinrows);

// 49 cells and a zero byte: no cell byte is zero, so the width is the
// string length halved. Bit 7 of the attributes makes it blink, or gives
// a light red ground when bright backgrounds are on.
constexpr std::array<unsigned char, 99> messageline(const char *text) {
    std::array<unsigned char, 99> out{};
    for (size_t i = 0; i < 49; i++) {
        out[2 * i] = static_cast<unsigned char>(text[i]);
        out[2 * i + 1] = i == 0 || i == 48 ? 0xCF : 0xCE;
    }
    out[98] = 0;
    return out;
}

constexpr auto nofuncmsg = messageline(" Key pressed has no function, press F1 for help. ");

// The key (or mouse action) that ends a pop-up is used up here.
void popupwait() {
    if (prog == LUMORA) {
        while (getinput() == 0) {
        }
    } else {
        bioskey(0);
    }
}

} // namespace

void showhelp(void) {
    const unsigned char *helpbox = prog == LUMORA ? lumorahelp.data() : vespinhelp.data();
    int top = prog == LUMORA ? 6 : 5;
    // 64 x 18 cells: the box, its shadow, and one column and row beyond
    unsigned char saved[64 * 18 * 2];

    gettext(11, top, 74, 22, saved);
    puttext(11, top, 71, 20, helpbox);
    for (int c = 13; c <= 73; c++) videobuf[20 * 160 + (c - 1) * 2 + 1] = 0x08;
    for (int r = top + 1; r <= 20; r++) {
        videobuf[(r - 1) * 160 + 71 * 2 + 1] = 0x08;
        videobuf[(r - 1) * 160 + 72 * 2 + 1] = 0x08;
    }
    popupwait();
    puttext(11, top, 74, 22, saved);
}

void nofunction(void) {
    const char *msg = reinterpret_cast<const char *>(nofuncmsg.data());
    int w = static_cast<int>(strlen(msg)) / 2;
    int left = (80 - w) / 2 + 1;
    int right = left + w - 1;
    unsigned char saved[80 * 2];

    gettext(left, 25, right, 25, saved);
    puttext(left, 25, right, 25, msg);
    popupwait();
    puttext(left, 25, right, 25, saved);
}
