// The ANSI.SYS screen over a canvas: the cursor, the attribute and the
// ESC [ sequences that ANSI, PCBoard, Avatar and UTF-8 text all share.
#pragma once

#include <cstdint>
#include <string_view>

#include "import/canvas.h"

namespace drift {

class ansiscreen {
public:
    // An immediate wrap (ANSI.SYS: writing the last column moves to the
    // next row at once) or a terminal's deferred one (the move waits for
    // the next character).
    enum wrapping { IMMEDIATE, DEFERRED };
    ansiscreen(canvas &c, wrapping how = IMMEDIATE) : cv(c), wrap(how) {}

    // Writes a glyph at the cursor and moves on.
    void glyph(uint8_t ch);
    // n copies of a glyph; cheap when they all fall below the canvas.
    void repeat(uint8_t ch, uint64_t n);
    // CR, LF, TAB (true), or nothing (false).
    bool control(uint8_t b);
    // The sequence at bytes[at] (an ESC followed by '['): applied, and the
    // bytes it took returned. 0 when bytes[at] starts no such sequence.
    size_t sequence(std::string_view bytes, size_t at);
    // One element of an ANSI byte stream: a sequence, a control or a glyph
    // (a lone ESC is the glyph 1Bh). Returns the bytes it took (at least 1).
    size_t feed(std::string_view bytes, size_t at);

    // Cursor moves, 0-based; rows clamp at 0 above and grow the canvas
    // below, columns clamp to the width.
    void moveto(int x, int y);
    void clearscreen(); // the whole canvas, cursor home
    void cleareol();
    void cleareos();

    void setattr(uint8_t a);
    uint8_t attr() const;
    int x = 0, y = 0;
    // 0: the canvas grows below as the art goes on (import). Else the
    // screen is this many rows of the canvas from row top, scrolling when
    // a glyph is written below it, and the cursor stays on it.
    int screenrows = 0;
    int top = 0;
    // what SGR 0, 39 and 49 go back to: 07h for art, a document's own
    // colour for its text
    uint8_t reset = 0x07;

    // Call once the stream ends: settles the iCE flag for bright
    // backgrounds and reports what was approximated.
    void finish();

private:
    void sgr(const int *p, int n);
    // The screen's top moved down to keep the cursor on it.
    void scroll();
    uint8_t nearest(int r, int g, int b, bool background);
    canvas &cv;
    wrapping wrap;
    bool pending = false; // a deferred wrap waiting for the next glyph
    int savex = 0, savey = 0;
    // the attribute as SGR builds it: colours before reverse and conceal
    uint8_t fg = 7, bg = 0;
    bool bright = false, blink = false, reverse = false, conceal = false;
    bool brightbg = false; // 100-107 seen: the art wants iCE
    bool blinked = false;  // 5 seen
};

} // namespace drift
