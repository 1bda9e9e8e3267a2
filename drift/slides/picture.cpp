// The pictures of slides: the themes' background designs, their window
// panels, and a title set in big letters over them.
#include <algorithm>
#include <cstdlib>

#include "slides/slides.h"

namespace drift {

namespace {

void put(page &p, int x, int y, uint8_t ch, uint8_t attr) {
    if (x < 0 || y < 0 || x >= PAGECOLS || y >= PAGEROWS) return;
    size_t i = static_cast<size_t>(y * PAGECOLS + x) * 2;
    p[i] = ch;
    p[i + 1] = attr;
}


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

// A calm night over a harbour: a deep blue sky with few stars, the window
// afloat on cyan water.
void harbour(page &p, const theme &t, int top, int rows) {
    int sea = rows < 1 ? PAGEROWS : top - 2;
    for (int y = 0; y < PAGEROWS; y++)
        for (int x = 0; x < PAGECOLS; x++) {
            if (y < sea) {
                bool star = (x * 7 + y * 13 + 9) % 41 == 0, bright = star && (x + y) % 3 == 0;
                put(p, x, y, star ? (bright ? '*' : 0xFA) : ' ', bright ? 0x1F : 0x17);
            } else {
                bool wave = (x * 5 + y * 3) % 11 < 2;
                put(p, x, y, wave ? 0xF7 : ' ', 0x31);
            }
        }
    panel(p, t, top, rows, doubleline, 0x1B);
}

// Embers: a black night with a few sparks over a bed of coals in the
// bottom rows, its edge rising and falling slowly across the page, hotter
// deeper down; calm wherever text goes.
void ember(page &p, const theme &t, int top, int rows) {
    for (int y = 0; y < PAGEROWS; y++)
        for (int x = 0; x < PAGECOLS; x++) {
            int hill = 2 - std::abs((x + 5) % 24 - 12) / 5, depth = y - 19 + hill; // <= 0 above the coals
            uint8_t ch = ' ', attr = 0x07;
            if (depth > 0) ch = depth <= 2 ? 0xB0 : depth <= 4 ? 0xB1 : 0xB2, attr = 0x04;
            if (depth > 5 && (x * 3 + y * 7) % 11 == 0) attr = 0x0C; // a glowing one
            if (depth > 3 && (x * 7 + y * 5) % 13 == 0) attr = 0x06;
            if (depth <= -2 && (x * 11 + y * 7) % 53 == 0) ch = 0xF9, attr = (x + y) % 2 ? 0x0C : 0x06; // a spark
            put(p, x, y, ch, attr);
        }
    panel(p, t, top, rows, singleline, 0x0C);
}

// A green phosphor screen with columns of characters raining down it.
void phosphor(page &p, const theme &t, int top, int rows) {
    static const char glyphs[] = "0123456789:+*<>=%#";
    for (int y = 0; y < PAGEROWS; y++)
        for (int x = 0; x < PAGECOLS; x++) {
            // two drops a column, a page apart; thicker beside the window,
            // where they show
            int head = (x * 37 + 11) % 17, tail = 4 + (x * 7) % 6, d = (y - head + 34) % 17;
            bool edge = x < t.winleft - 3 || x > t.winleft + t.wincols;
            bool column = (edge ? x % 2 == 0 : x % 3 == 1) && (d == 0 || d > 17 - tail);
            uint8_t ch = static_cast<uint8_t>(glyphs[static_cast<size_t>(x * 13 + y * 7) % (sizeof glyphs - 1)]);
            put(p, x, y, column ? ch : ' ', d == 0 ? 0x0A : 0x02);
        }
    panel(p, t, top, rows, roundish, 0x0A);
}

// Paper: a light page with a ruled margin, the window a ruled card on it.
void paper(page &p, const theme &t, int top, int rows) {
    for (int y = 0; y < PAGEROWS; y++)
        for (int x = 0; x < PAGECOLS; x++) put(p, x, y, x == 1 ? 0xB3 : ' ', x == 1 ? 0x74 : 0x70);
    panel(p, t, top, rows, singleline, 0x78);
}

// Dusk: a magenta sky darkening to a black sea with the sky's light on
// it, the window standing in the water.
void dusk(page &p, const theme &t, int top, int rows) {
    int sea = rows < 1 ? PAGEROWS - 4 : std::max(top - 2, 1);
    for (int y = 0; y < PAGEROWS; y++)
        for (int x = 0; x < PAGECOLS; x++) {
            if (y < sea - 2) {
                put(p, x, y, ' ', 0x50);
            } else if (y < sea) {
                put(p, x, y, y == sea - 2 ? 0xB0 : 0xB1, 0x05);
            } else {
                bool glint = (x * 7 + y * 11) % 9 == 0;
                put(p, x, y, glint ? 0xC4 : ' ', 0x05);
            }
        }
    panel(p, t, top, rows, doubleline, 0x0D);
}

// built on first use: other files' statics ask for themes too
const std::vector<theme> &allthemes() {
    // text strong emph code heading link quote bullet rule marker;
    // keyword type string comment number preproc; title titlealt subtitle
    // byline; wincols winleft titleleft; design; fonts; ramp shadow band
    static const std::vector<theme> all = {
        {"harbour", "white and cyan on a night harbour's blue (the default)", 0x17, 0x1F, 0x1B, 0x1E, 0x1F, 0x1A,
         0x13, 0x1B, 0x13, 0x1D, 0x1B, 0x1A, 0x1D, 0x13, 0x1E, 0x1A, 0x1F, 0x1E, 0x1B, 0x17, 72, 5, -1, harbour,
         "block", "blocksmall", {0x0F, 0x0B, 0x03}, 0x00, 0x1},
        {"ember", "yellow and grey on black over red coals", 0x07, 0x0F, 0x06, 0x0E, 0x0E, 0x0B, 0x06, 0x0C, 0x04,
         0x0C, 0x0C, 0x0E, 0x0A, 0x08, 0x0D, 0x0B, 0x0E, 0x0F, 0x0C, 0x07, 72, 5, -1, ember, "block",
         "blocksmall", {0x0F, 0x0E, 0x0E}, 0x04, 0x0},
        {"phosphor", "green on black, a terminal of the old kind", 0x02, 0x0A, 0x03, 0x0B, 0x0A, 0x0B, 0x03, 0x0A,
         0x02, 0x0F, 0x0A, 0x0B, 0x0F, 0x08, 0x0E, 0x03, 0x0A, 0x0F, 0x0B, 0x02, 68, 7, 2, phosphor, "block",
         "blocksmall", {0x0F, 0x0A, 0x02}, NOSHADOW, 0x0},
        {"paper", "blue and black on light paper", 0x70, 0x71, 0x75, 0x74, 0x71, 0x71, 0x78, 0x74, 0x78, 0x74,
         0x71, 0x75, 0x74, 0x78, 0x70, 0x75, 0x71, 0x70, 0x74, 0x70, 72, 5, -1, paper, "block", "blocksmall",
         {0x00, 0x01, 0x01}, NOSHADOW, 0x7},
        {"dusk", "yellow on a magenta sky, the window dark water", 0x07, 0x0F, 0x0D, 0x0E, 0x0D, 0x0B, 0x05, 0x0D,
         0x05, 0x0D, 0x0D, 0x0B, 0x0E, 0x08, 0x0C, 0x05, 0x0E, 0x0F, 0x0F, 0x0E, 72, 5, -1, dusk, "block",
         "blocksmall", {0x0E, 0x0F, 0x0B}, 0x01, 0x5},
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

// The ramp's colour for row r of a line: shaded over the rows its letters
// reach, so that capitals get all of it whatever blank rows a font keeps.
uint8_t rampat(const theme &t, const bigtext &b, int r) {
    int first = -1, last = -1;
    for (int y = 0; y < b.height; y++)
        for (int x = 0; x < b.width; x++)
            if (b.at(x, y).ink) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    if (first < 0) return t.ramp[0];
    int at = std::clamp(r - first, 0, last - first);
    return t.ramp[std::min(at * 3 / (last - first + 1), 2)];
}

// Where a set line goes: its first column and row.
struct placed {
    const bigtext *b;
    int x0, y;
};

int leftof(const theme &t, int width) {
    return t.titleleft >= 0 && t.titleleft + width <= PAGECOLS - 1 ? t.titleleft : (PAGECOLS - width) / 2;
}

// Whether a set line is drawn in half blocks only: two pixels a cell, so
// that its shadow can be cast a pixel down rather than a whole cell.
bool halfblocks(const bigtext &b) {
    for (const bigcell &k : b.cells)
        if (k.ink && (k.own || (k.ch != 0xDB && k.ch != 0xDC && k.ch != 0xDF))) return false;
    return true;
}

// A half-block line with its shadow one column right and one pixel down:
// a cell holding a letter's pixel and a shadow's has the shadow for its
// background, so the shadow's colour must be one of the eight a
// background can be.
void pixelshadow(page &p, const theme &t, const placed &l) {
    const bigtext &b = *l.b;
    auto pixel = [&](int c, int py) {
        if (c < 0 || py < 0 || c >= b.width || py >= 2 * b.height) return false;
        uint8_t ch = b.at(c, py / 2).ch;
        return b.at(c, py / 2).ink && (ch == 0xDB || ch == (py % 2 ? 0xDC : 0xDF));
    };
    uint8_t band = t.band & 0x07, shade = t.shadow & 0x07;
    for (int r = 0; r <= b.height; r++) {
        uint8_t fg = rampat(t, b, r);
        for (int c = 0; c <= b.width; c++) {
            // each half: 2 a letter's, 1 the shadow's, 0 the band's
            int half[2];
            for (int k = 0; k < 2; k++) {
                int py = 2 * r + k;
                half[k] = pixel(c, py) ? 2 : pixel(c - 1, py - 1) ? 1 : 0;
            }
            uint8_t ch, attr;
            if (half[0] == half[1]) {
                ch = half[0] == 2 ? 0xDB : ' ';
                attr = static_cast<uint8_t>((half[0] == 1 ? shade : band) << 4 | fg);
            } else {
                // the upper half drawn, the lower the background, or the other way
                bool upper = half[0] > half[1];
                int fore = std::max(half[0], half[1]), back = std::min(half[0], half[1]);
                ch = upper ? 0xDF : 0xDC;
                attr = static_cast<uint8_t>((back == 1 ? shade : band) << 4 | (fore == 2 ? fg : shade));
            }
            if (ch == ' ' && half[0] == 0) continue;
            put(p, l.x0 + c, l.y + r, ch, attr);
        }
    }
}

// The calm band under the lines, a row and two columns around them (the
// shadow's column and row inside it), then the shadows, then the letters
// shaded row by row.
void place(page &p, const theme &t, const std::vector<placed> &lines) {
    int left = PAGECOLS, right = 0, top = PAGEROWS, bottom = 0;
    for (const placed &l : lines) {
        left = std::min(left, l.x0);
        right = std::max(right, l.x0 + l.b->width);
        top = std::min(top, l.y);
        bottom = std::max(bottom, l.y + l.b->height);
    }
    for (int y = std::max(top - 1, 0); y <= bottom; y++)
        for (int x = left - 2; x <= right + 1; x++) put(p, x, y, ' ', static_cast<uint8_t>(t.band << 4 | t.band));
    uint8_t bg = static_cast<uint8_t>(t.band << 4);
    for (const placed &l : lines) {
        const bigtext &b = *l.b;
        // a small font's one-column gaps would fill with shadow
        if (t.shadow != NOSHADOW && b.height > 3 && halfblocks(b)) {
            pixelshadow(p, t, l);
            continue;
        }
        // other fonts' strokes cast no shadow: a copy of shades and lines a
        // cell away reads as a second, blurred letter
        for (int r = 0; r < b.height; r++) {
            uint8_t fg = rampat(t, b, r);
            for (int c = 0; c < b.width; c++) {
                const bigcell &k = b.at(c, r);
                if (!k.ink) continue;
                // a font's light shade is its ground (pagga's), not its
                // strokes: in the shadow's colour, or the ramp's darkest
                uint8_t ink = k.ch != 0xB0 ? fg : t.shadow != NOSHADOW ? t.shadow : t.ramp[2];
                uint8_t attr = k.own ? k.attr : static_cast<uint8_t>(bg | ink), ch = k.ch;
                // a glyph in its background's colour shows as a blank: say so
                if (k.own && (attr & 0x0F) == ((attr >> 4) & 0x07)) ch = ' ';
                put(p, l.x0 + c, l.y + r, ch, attr);
            }
        }
    }
}

// SETCOLS: a line is set no wider than this (past it the rest of the
// letters are left out); well past TITLECOLS, so that no line cut short
// and trimmed of its blank end can pass for one that fits
enum : int { TITLECOLS = 78, SETCOLS = 2 * TITLECOLS };

// A set line without the blank columns after its last letter (the gap a
// font keeps after each): they take no room on the page.
bigtext trimmed(bigtext b) {
    int keep = 0;
    for (int x = 0; x < b.width; x++)
        for (int y = 0; y < b.height; y++)
            if (b.at(x, y).ink) keep = x + 1;
    if (keep == b.width) return b;
    bigtext out;
    out.width = keep;
    out.height = b.height;
    for (int y = 0; y < b.height; y++)
        for (int x = 0; x < keep; x++) out.cells.push_back(b.at(x, y));
    return out;
}

// The title on two lines of the font, split at the space that makes the
// wider one narrowest; false when no split fits.
bool twolines(const bigfont &font, std::string_view title, int most, bigtext &first, bigtext &second) {
    if (font.height() * 2 > most) return false;
    std::vector<std::string> quiet;
    int best = -1;
    for (size_t at = title.find(' '); at != std::string::npos; at = title.find(' ', at + 1)) {
        bigtext a = trimmed(font.set(title.substr(0, at), quiet, SETCOLS));
        // a first line too wide stays too wide for every later space
        if (a.width > TITLECOLS) break;
        bigtext b = trimmed(font.set(title.substr(at + 1), quiet, SETCOLS));
        int wide = std::max(a.width, b.width);
        if (wide <= TITLECOLS && (best < 0 || wide < best)) {
            best = wide;
            first = std::move(a);
            second = std::move(b);
        }
    }
    return best >= 0;
}

} // namespace

std::string smallerfont(const theme &t, const std::string &fontname) {
    // the tall mono and ascii fonts (more than a title's rows) go to the
    // nine-point ones that fit
    static const char *const pairs[][2] = {
        {"block", "blocksmall"},   {"big", "small"},         {"standard", "small"},  {"slant", "smslant"},
        {"shadow", "smshadow"},    {"script", "smscript"},   {"mono12", "mono9"},    {"bigmono12", "mono9"},
        {"bigmono9", "mono9"},     {"smmono12", "smmono9"},  {"ascii12", "ascii9"},  {"bigascii12", "ascii9"},
        {"bigascii9", "ascii9"},   {"smascii12", "smascii9"},
    };
    for (const auto &pr : pairs)
        if (fontname == pr[0]) return pr[1];
    return t.smallfont;
}

titleset drawtitle(page &p, const theme &t, const bigfont *font, const std::string &whole, int top,
                   std::vector<std::string> &warnings, const bigfont *smaller, int most) {
    titleset out;
    // two lines show about two lines' worth of letters in any font (plain
    // text exactly that): letters past twice as many are never seen, and
    // setting them would cost time without end
    std::string_view title = std::string_view(whole).substr(0, 4 * TITLECOLS);
    // one line of the font, one of the smaller, two of the font, two of the
    // smaller: the first that fits the columns and the rows; with the room
    // of a page, two lines of the font before one of the smaller
    struct attempt {
        const bigfont *f;
        int lines;
    };
    std::vector<attempt> order = {{font, 1}, {smaller, 1}, {font, 2}, {smaller, 2}};
    if (most > TITLEROWS) std::swap(order[1], order[2]);
    // the letters missing and the shapes only near, of the font drawn
    auto tell = [&](const bigfont *f) { f->set(title, warnings, SETCOLS); };
    std::vector<std::string> quiet;
    for (const attempt &a : order) {
        const bigfont *f = a.f;
        if (!f) continue;
        if (a.lines == 1) {
            if (f->height() > most) continue;
            bigtext one = trimmed(f->set(title, quiet, SETCOLS));
            if (one.width > TITLECOLS) continue;
            tell(f);
            place(p, t, {{&one, leftof(t, one.width), top}});
            return {one.height, false, 1, f != font};
        }
        bigtext first, second;
        if (!twolines(*f, title, most, first, second)) continue;
        tell(f);
        place(p, t, {{&first, leftof(t, first.width), top}, {&second, leftof(t, second.width), top + first.height}});
        return {first.height + second.height, false, 2, f != font};
    }
    if (font) tell(font); // letters it lacks may be why
    // plain bright text, on as many rows as it needs (two at most)
    out.fellback = true;
    std::string rest(title);
    std::vector<bigtext> lines;
    for (int line = 0; line < 2 && !rest.empty(); line++) {
        std::string now = rest.substr(0, TITLECOLS);
        if (rest.size() > TITLECOLS && line == 0) {
            size_t space = now.rfind(' ');
            if (space != std::string::npos && space > 0) now.resize(space);
        }
        rest.erase(0, std::min(rest.size(), now.size() + (rest.size() > now.size() && rest[now.size()] == ' ' ? 1 : 0)));
        bigtext b;
        b.width = static_cast<int>(now.size());
        b.height = 1;
        for (char c : now) b.cells.push_back({static_cast<uint8_t>(c), 0x07, c != ' ', false});
        lines.push_back(std::move(b));
        out.rows = line + 1;
        out.lines = line + 1;
    }
    std::vector<placed> at;
    for (size_t k = 0; k < lines.size(); k++)
        at.push_back({&lines[k], t.titleleft >= 0 ? t.titleleft : (PAGECOLS - lines[k].width) / 2, top + static_cast<int>(k)});
    place(p, t, at);
    return out;
}

} // namespace drift
