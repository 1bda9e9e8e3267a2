// The pictures of slides: the themes' background designs, their window
// panels, and a title set in big letters over them.
#include <algorithm>

#include "slides/slides.h"

namespace drift {

namespace {

void put(page &p, int x, int y, uint8_t ch, uint8_t attr) {
    if (x < 0 || y < 0 || x >= PAGECOLS || y >= PAGEROWS) return;
    size_t i = static_cast<size_t>(y * PAGECOLS + x) * 2;
    p[i] = ch;
    p[i + 1] = attr;
}

uint8_t attrat(const page &p, int x, int y) { return p[static_cast<size_t>(y * PAGECOLS + x) * 2 + 1]; }

// The frame and the blank panel the window is drawn in: its rows top..
// top+rows (from 1, the page number row the last) inside a frame one cell
// around, two columns of margin each side.
void panel(page &p, const theme &t, int top, int rows, const uint8_t (&set6)[6], uint8_t line) {
    if (rows < 1) return;
    int x0 = t.winleft - 3, x1 = t.winleft + t.wincols, y0 = top - 2, y1 = std::min(top + rows, PAGEROWS - 1);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            bool h = y == y0 || y == y1, v = x == x0 || x == x1;
            uint8_t ch = h && v ? set6[(y == y1 ? 2 : 0) + (x == x1 ? 1 : 0)] : h ? set6[4] : v ? set6[5] : ' ';
            put(p, x, y, ch, h || v ? line : t.text);
        }
}

const uint8_t doubleline[6] = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
const uint8_t singleline[6] = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
const uint8_t roundish[6] = {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};

// Blue water: a calm sky over light shade, darker towards the bottom.
void harbour(page &p, const theme &t, int top, int rows) {
    int sky = rows < 1 ? 12 : top - 2; // the title's rows
    for (int y = 0; y < PAGEROWS; y++)
        for (int x = 0; x < PAGECOLS; x++) {
            uint8_t ch = y < sky ? (((x + y) % 7 == 0 && y % 3 == 0) ? 0xFA : ' ') : y < sky + 6 ? 0xB0 : 0xB1;
            put(p, x, y, ch, y < sky ? 0x13 : 0x19);
        }
    panel(p, t, top, rows, doubleline, 0x1B);
}

// Embers: black above, shades of red and brown rising from the bottom.
void ember(page &p, const theme &t, int top, int rows) {
    const uint8_t shade[4] = {' ', 0xB0, 0xB1, 0xB2};
    for (int y = 0; y < PAGEROWS; y++)
        for (int x = 0; x < PAGECOLS; x++) {
            int heat = (y * 5 + (x * 7 + y * 3) % 5) / 32; // 0..3, hotter lower
            put(p, x, y, shade[std::clamp(heat, 0, 3)], (x + y) % 2 ? 0x04 : 0x06);
        }
    panel(p, t, top, rows, singleline, 0x0C);
}

// A green phosphor screen with falling columns.
void phosphor(page &p, const theme &t, int top, int rows) {
    int clear = rows < 1 ? 0 : top - 2; // the title's rows stay dark
    for (int y = 0; y < PAGEROWS; y++)
        for (int x = 0; x < PAGECOLS; x++) {
            int fall = (x * 37 + 11) % 23;
            bool column = x % 3 == 1 && y <= fall && y > fall - 6 && y >= clear;
            put(p, x, y, column ? (y == fall ? 0xB2 : 0xB0) : ' ', 0x02);
        }
    panel(p, t, top, rows, roundish, 0x0A);
}

// built on first use: other files' statics ask for themes too
const std::vector<theme> &allthemes() {
    static const std::vector<theme> all = {
    {"harbour", "white and cyan on blue water (the default)", 0x17, 0x1F, 0x1B, 0x1E, 0x1F, 0x1A, 0x13, 0x1B, 0x13,
     0x1D, 0x1B, 0x1A, 0x1D, 0x13, 0x1E, 0x1A, 0x1F, 0x1E, 0x1B, 0x17, 72, 5, -1, harbour},
    {"ember", "yellow and grey on black over red coals", 0x07, 0x0F, 0x06, 0x0E, 0x0E, 0x0B, 0x06, 0x0C, 0x04, 0x0C,
     0x0C, 0x0E, 0x0A, 0x08, 0x0D, 0x0B, 0x0E, 0x0F, 0x0C, 0x07, 72, 5, -1, ember},
    {"phosphor", "green on black, a terminal of the old kind", 0x02, 0x0A, 0x03, 0x0B, 0x0A, 0x0B, 0x03, 0x0A, 0x02,
     0x0F, 0x0A, 0x0B, 0x0F, 0x08, 0x0E, 0x03, 0x0A, 0x0F, 0x0B, 0x02, 72, 5, 2, phosphor},
    };
    return all;
}

} // namespace

const std::vector<theme> &themes() { return allthemes(); }

const theme *themenamed(std::string_view name) {
    for (const theme &t : allthemes())
        if (name == t.name) return &t;
    return nullptr;
}

namespace {

// One set line of the title, centred, from row y.
void place(page &p, const theme &t, const bigtext &b, int y) {
    int x0 = t.titleleft >= 0 && t.titleleft + b.width <= PAGECOLS - 1 ? t.titleleft : (PAGECOLS - b.width) / 2;
    for (int r = 0; r < b.height; r++)
        for (int c = 0; c < b.width; c++) {
            const bigcell &k = b.at(c, r);
            int x = x0 + c, row = y + r;
            if (!k.ink || x < 0 || x >= PAGECOLS || row < 0 || row >= PAGEROWS) continue;
            uint8_t attr = k.attr, ch = k.ch;
            if (k.own && (attr & 0x0F) == ((attr >> 4) & 0x07)) {
                ch = ' '; // a glyph in its background's colour shows as a blank: say so
            } else if (!k.own) {
                // the theme's colour over the design's background, another
                // where the two would be one
                uint8_t bg = attrat(p, x, row) & 0x70;
                attr = static_cast<uint8_t>(bg | (t.title & 0x0F));
                if ((t.title & 0x0F) == bg >> 4) attr = static_cast<uint8_t>(bg | (t.titlealt & 0x0F));
            }
            put(p, x, row, ch, attr);
        }
}

// two lines of a font 8 rows high still leave the window four rows
enum : int { TITLECOLS = 78, TITLEROWS = 16 };

} // namespace

titleset drawtitle(page &p, const theme &t, const bigfont *font, const std::string &whole, int top,
                   std::vector<std::string> &warnings) {
    titleset out;
    // two lines show about two lines' worth of letters in any font (plain
    // text exactly that): letters past twice as many are never seen, and
    // setting them would cost time without end
    std::string_view title = std::string_view(whole).substr(0, 4 * TITLECOLS);
    if (font) {
        bigtext one = font->set(title, warnings, TITLECOLS);
        if (one.width <= TITLECOLS && one.height <= TITLEROWS) {
            place(p, t, one, top);
            return {one.height, false, 1};
        }
        // two lines, split at the space that makes the wider one narrowest;
        // a first line too wide stays too wide for every later space
        std::vector<std::string> quiet;
        int best = -1;
        bigtext first, second;
        for (size_t at = title.find(' '); at != std::string::npos; at = title.find(' ', at + 1)) {
            bigtext a = font->set(title.substr(0, at), quiet, TITLECOLS);
            if (a.width > TITLECOLS) break;
            bigtext b = font->set(title.substr(at + 1), quiet, TITLECOLS);
            int wide = std::max(a.width, b.width);
            if (wide <= TITLECOLS && a.height + b.height <= TITLEROWS && (best < 0 || wide < best)) {
                best = wide;
                first = std::move(a);
                second = std::move(b);
            }
        }
        if (best >= 0) {
            place(p, t, first, top);
            place(p, t, second, top + first.height);
            return {first.height + second.height, false, 2};
        }
    }
    // plain bright text, on as many rows as it needs (two at most)
    out.fellback = true;
    std::string rest(title);
    for (int line = 0; line < 2 && !rest.empty(); line++) {
        std::string now = rest.substr(0, TITLECOLS);
        if (rest.size() > TITLECOLS && line == 0) {
            size_t space = now.rfind(' ');
            if (space != std::string::npos && space > 0) now.resize(space);
        }
        rest.erase(0, std::min(rest.size(), now.size() + (rest.size() > now.size() && rest[now.size()] == ' ' ? 1 : 0)));
        int x0 = t.titleleft >= 0 ? t.titleleft : (PAGECOLS - static_cast<int>(now.size())) / 2;
        for (size_t i = 0; i < now.size(); i++) {
            int x = x0 + static_cast<int>(i);
            uint8_t bg = attrat(p, x, top + line) & 0x70;
            uint8_t fg = (t.title & 0x0F) == bg >> 4 ? t.titlealt & 0x0F : t.title & 0x0F;
            put(p, x, top + line, static_cast<uint8_t>(now[i]), static_cast<uint8_t>(bg | fg | 0x08));
        }
        out.rows = line + 1;
        out.lines = line + 1;
    }
    return out;
}

} // namespace drift
