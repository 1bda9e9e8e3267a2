/*
 * Plays a stream of text bytes and ESC [ sequences onto a canvas of character cells. feed hands an
 * ESC to sequence and other bytes to control, and what neither takes is drawn by glyph. The
 * cursor, the colours and the screen's top row are shared state, and attr folds the colours into
 * one byte whenever cells are written or cleared. finish belongs after the last byte, since only
 * then is it known whether blink and bright backgrounds clash.
 */
#include "import/formats/ansiscreen.h"

#include <algorithm>

namespace drift {

namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan,
// white) to VGA's.
const uint8_t ansivga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

const uint8_t vgargb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The 256-colour palette's RGB.
void xterm256(int n, int &r, int &g, int &b) {
    if (n < 16) {
        // Bit 3 means bright in both orders, so only the low three bits are remapped: 9 becomes 4
        // | 8 = 12, light red.
        int vga = ansivga[n & 7] | (n & 8);
        r = vgargb[vga][0];
        g = vgargb[vga][1];
        b = vgargb[vga][2];
    } else if (n < 232) {
        static const int level[6] = {0, 95, 135, 175, 215, 255};
        // The 6x6x6 cube, red slowest: 208 - 16 = 192 gives levels 5, 2 and 0, so RGB 255, 135, 0.
        n -= 16;
        r = level[n / 36];
        g = level[n / 6 % 6];
        b = level[n % 6];
    } else {
        r = g = b = 8 + 10 * (n - 232);
    }
}

} // namespace

uint8_t ansiscreen::attr() const {
    uint8_t f = fg, b = bg;
    // Only the three-bit colours swap; bright stays with the foreground and blink with the
    // background. Bright 7 on 1 is 1Fh, reversed 79h.
    if (reverse) std::swap(f, b);
    uint8_t a = static_cast<uint8_t>(f | b << 4 | (bright ? 0x08 : 0) | (blink ? 0x80 : 0));
    if (conceal) a = static_cast<uint8_t>((a & 0xF0) | b);
    return a;
}

void ansiscreen::setattr(uint8_t a) {
    fg = a & 7;
    bg = (a >> 4) & 7;
    bright = (a & 0x08) != 0;
    blink = (a & 0x80) != 0;
    // Both flags must go, or attr() would not give back the byte just set.
    reverse = conceal = false;
}

void ansiscreen::glyph(uint8_t ch) {
    // The deferred wrap happens only now, so a CR, LF or cursor move after a full row cancels it
    // and no blank row appears.
    if (pending) {
        pending = false;
        x = 0;
        y++;
    }
    if (screenrows > 0 && y >= top + screenrows) scroll();
    cv.put(x, y, {ch, attr()});
    if (x + 1 < cv.width()) {
        x++;
    } else if (wrap == IMMEDIATE) {
        x = 0;
        y++;
    } else {
        pending = true;
    }
}

void ansiscreen::scroll() {
    top = y - screenrows + 1;
    // A screen that scrolls for ever would meet the canvas's foot: once it
    // is well down, its rows move back to the top, and the cursor with them.
    if (top < MAXHEIGHT / 2) return;
    // Copying upwards in ascending order is sound because each source row lies below its target.
    // The rows under the screen are cleared afterwards, and y is rebased before top is zeroed,
    // since it needs the old value.
    for (int r = 0; r < screenrows; r++)
        for (int c = 0; c < cv.width(); c++) cv.put(c, r, cv.at(c, top + r));
    cv.clearbelow(screenrows, cell{});
    y -= top;
    top = 0;
}

void ansiscreen::repeat(uint8_t ch, uint64_t n) {
    for (; n > 0; n--) {
        // Past the canvas's foot the remaining copies are counted in one step, so a huge count
        // costs no loop.
        if (y >= MAXHEIGHT) {
            cv.dropped += n;
            return;
        }
        glyph(ch);
    }
}

bool ansiscreen::control(uint8_t b) {
    switch (b) {
    case '\r':
        x = 0;
        pending = false;
        return true;
    case '\n':
        x = 0;
        pending = false;
        if (y < MAXHEIGHT) y++;
        if (screenrows > 0 && y >= top + screenrows) scroll();
        return true;
    case '\t':
        if (pending) return true;
        // A tab moves without drawing, to the next multiple of 8 or the last column: from 10 to
        // 16, but from 75 to 79 on 80 columns.
        x = std::min((x / 8 + 1) * 8, cv.width() - 1);
        return true;
    default:
        return false;
    }
}

void ansiscreen::moveto(int nx, int ny) {
    pending = false;
    x = std::clamp(nx, 0, cv.width() - 1);
    y = screenrows > 0 ? std::clamp(ny, top, top + screenrows - 1) : std::clamp(ny, 0, int{MAXHEIGHT} - 1);
    cv.grow(y + 1);
}

void ansiscreen::clearscreen() {
    // Blanks take the current attribute, so a colour set before the clear fills the screen.
    cv.clearbelow(top, {' ', attr()});
    moveto(0, top);
}

void ansiscreen::cleareol() { cv.clearrow(y, x, {' ', attr()}); }

void ansiscreen::cleareos() {
    cv.clearrow(y, x, {' ', attr()});
    cv.clearbelow(y + 1, {' ', attr()});
}

size_t ansiscreen::sequence(std::string_view b, size_t at) {
    if (at + 1 >= b.size() || b[at] != '\x1b' || b[at + 1] != '[') return 0;
    enum { MAXPARAMS = 32 };
    int p[MAXPARAMS];
    int n = 0;
    bool digits = false, priv = false;
    int value = 0;
    size_t i = at + 2;
    for (;; i++) {
        if (i >= b.size()) return i - at; // cut off: nothing applied
        uint8_t c = static_cast<uint8_t>(b[i]);
        if (c >= '0' && c <= '9') {
            // The cap keeps a long run of digits from overflowing int.
            value = std::min(value * 10 + (c - '0'), 99999);
            digits = true;
        } else if (c == ';' || c == ':') {
            // An empty parameter is stored as -1, to tell it from a written 0. Parameters beyond
            // the 32nd are parsed but not kept.
            if (n < MAXPARAMS) p[n++] = digits ? value : -1;
            value = 0;
            digits = false;
        } else if (c >= 0x3C && c <= 0x3F) {
            priv = true; // ?7h, =7l and the like
        } else if (c >= 0x20 && c <= 0x2F) {
            // intermediates: consumed
        } else if (c >= 0x40 && c <= 0x7E) {
            break;
        } else {
            // a byte no sequence holds ends it unapplied; it is drawn
            return i - at;
        }
    }
    // A trailing separator counts as one more empty parameter: "1;m" yields 1 and -1, which sgr
    // takes as bright, then reset.
    if (digits || n > 0)
        if (n < MAXPARAMS) p[n++] = digits ? value : -1;
    char final = b[i];
    size_t took = i + 1 - at;
    if (priv) return took;
    // Missing, empty and zero parameters all give the default, so both "H" and "0;0H" go home.
    auto arg = [&](int k, int def) { return k < n && p[k] > 0 ? p[k] : def; };
    switch (final) {
    case 'H':
    case 'f':
        moveto(arg(1, 1) - 1, top + arg(0, 1) - 1);
        break;
    case 'A':
        moveto(x, y - arg(0, 1));
        break;
    case 'B':
        moveto(x, y + std::min(arg(0, 1), int{MAXHEIGHT}));
        break;
    case 'C':
        moveto(x + std::min(arg(0, 1), int{MAXWIDTH}), y);
        break;
    case 'D':
        moveto(x - arg(0, 1), y);
        break;
    case 's':
        savex = x;
        // Saved relative to top, so a restore after scrolling lands on the same line of the
        // screen.
        savey = y - top;
        break;
    case 'u':
        moveto(savex, top + savey);
        break;
    case 'J':
        if (arg(0, 0) == 2)
            clearscreen();
        else if (n == 0 || p[0] <= 0)
            cleareos();
        break;
    case 'K':
        if (n == 0 || p[0] <= 0) cleareol();
        break;
    case 'm':
        if (n == 0) {
            int zero = 0;
            sgr(&zero, 1);
        } else {
            sgr(p, n);
        }
        break;
    default:
        break;
    }
    return took;
}

uint8_t ansiscreen::nearest(int r, int g, int b, bool background) {
    int best = 0;
    long bestd = -1;
    // backgrounds keep to the eight that need no iCE, unless the art has it
    int count = background && !cv.ice ? 8 : 16;
    for (int i = 0; i < count; i++) {
        long dr = r - vgargb[i][0], dg = g - vgargb[i][1], db = b - vgargb[i][2];
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison gives a tie to the lower index: 255, 135, 0 is 9725 from both 6
        // and 12, and 6 wins.
        if (bestd < 0 || d < bestd) {
            bestd = d;
            best = i;
        }
    }
    if (bestd > 0) cv.lose("colour{s} quantised to the nearest VGA colour", 1);
    return static_cast<uint8_t>(best);
}

// Parameters apply left to right, so later ones override earlier ones. An extended colour also
// consumes the parameters after its 38 or 48, which must not be read as attributes of their own.
void ansiscreen::sgr(const int *p, int n) {
    for (int k = 0; k < n; k++) {
        int v = p[k] < 0 ? 0 : p[k];
        if (v == 0) {
            setattr(reset);
        } else if (v == 1) {
            bright = true;
        } else if (v == 2 || v == 21 || v == 22) {
            bright = false;
        } else if (v == 5 || v == 6) {
            blink = true;
            // Unlike blink, this is not undone by 25 or a reset, because finish asks about the
            // whole stream.
            blinked = true;
        } else if (v == 25) {
            blink = false;
        } else if (v == 7) {
            reverse = true;
        } else if (v == 27) {
            reverse = false;
        } else if (v == 8) {
            conceal = true;
        } else if (v == 28) {
            conceal = false;
        } else if (v >= 30 && v <= 37) {
            fg = ansivga[v - 30];
        } else if (v >= 40 && v <= 47) {
            bg = ansivga[v - 40];
        } else if (v == 39) {
            fg = reset & 7;
        } else if (v == 49) {
            bg = (reset >> 4) & 7;
        } else if (v >= 90 && v <= 97) {
            fg = ansivga[v - 90];
            bright = true;
        } else if (v >= 100 && v <= 107) {
            bg = ansivga[v - 100];
            // A bright background shares bit 7 with blink; brightbg records which was meant.
            blink = true;
            brightbg = true;
        } else if ((v == 38 || v == 48) && k + 1 < n) {
            int r = 0, g = 0, b = 0;
            int mode = p[k + 1];
            if (mode == 5 && k + 2 < n) {
                xterm256(std::clamp(p[k + 2], 0, 255), r, g, b);
                k += 2;
            } else if (mode == 2 && k + 4 < n) {
                r = std::clamp(p[k + 2], 0, 255);
                g = std::clamp(p[k + 3], 0, 255);
                b = std::clamp(p[k + 4], 0, 255);
                k += 4;
            } else {
                k = n; // a malformed colour: the rest cannot be told apart
                continue;
            }
            uint8_t c = nearest(r, g, b, v == 48);
            if (v == 38) {
                // The palette index splits into three colour bits and the bright flag: 12 becomes
                // fg 4 with bright set.
                fg = c & 7;
                bright = (c & 8) != 0;
            } else {
                bg = c & 7;
                blink = (c & 8) != 0;
                if (blink) brightbg = true;
            }
        }
    }
}

size_t ansiscreen::feed(std::string_view b, size_t at) {
    uint8_t c = static_cast<uint8_t>(b[at]);
    if (c == 0x1B) {
        if (size_t took = sequence(b, at)) return took;
    } else if (control(c)) {
        return 1;
    }
    glyph(c);
    return 1;
}

void ansiscreen::finish() {
    // One canvas-wide flag decides how bit 7 is shown. Without real blinking it can turn to iCE;
    // with both in use, blink is kept and the loss reported.
    if (brightbg && !cv.ice) {
        if (!blinked)
            cv.ice = true;
        else
            cv.lose("bright backgrounds shown as blink where the art also blinks", 0, "use --ice");
    }
    cv.finish();
}

} // namespace drift
