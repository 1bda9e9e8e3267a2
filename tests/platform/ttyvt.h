// A tiny terminal for the presenter's tests: it understands exactly the
// sequences a frame may hold (with xterm's scroll regions, line and
// character insertion and deletion, and erases in the current background)
// and flags anything a real terminal could read differently (moving or
// erasing at the right margin, scrolling the whole screen, unknown bytes).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// Colours as the terminal keeps them: -1 default, 0-15 ANSI, 256 + n
// palette, 0x1000000 + RGB.
struct cell {
    char32_t ch = U' ';
    int fg = -1, bg = -1;
    bool bold = false, under = false, blink = false, rev = false;
};

// feed() parses bytes and applies them to grid, pen and cursor. A fault is recorded as text and
// parsing goes on, except where the input ends inside an escape sequence. The cursor, pen and
// region persist between feed() calls but parser state does not, so each sequence must arrive
// whole in one call.
struct screen {
    int cols, rows;
    std::vector<cell> grid;
    int r = 1, c = 1;     // cursor, 1-based
    // Set once a character lands in the last column: c stays at cols and the wrap waits for the
    // next printed character. With 80 columns the 80th character leaves c at 80, and the 81st goes
    // to column 1 of the row below.
    bool wrapnext = false;
    bool cursor = true;
    int sync = 0;          // 2026 depth
    int bells = 0;
    // Both ends are inclusive and 1-based; the constructor sets bottom to the height, so the
    // region starts as the whole screen.
    int top = 1, bottom;   // scroll region
    bool bce = true;       // erased cells take the current background
    // Also reads what other programs send (a benchmark's peer): cursor
    // moves by row or column alone, repeats, character sets, saved cursor,
    // modes it need not model, and scrolling the whole screen.
    bool lenient = false;
    // Only the position is saved by ESC 7 and restored by ESC 8; the pen is not part of it.
    int savedr = 1, savedc = 1;
    char32_t last = U' ';
    cell pen;
    std::vector<std::string> faults;

    screen(int w = 80, int h = 25) : cols(w), rows(h), grid(static_cast<size_t>(w * h)), bottom(h) {}

    // An erased cell takes at most the pen's background; bold, underline, blink and reverse are
    // never carried into it.
    cell blankcell() const {
        cell x;
        if (bce) x.bg = pen.bg;
        return x;
    }
    // Rows from..to move by n (down when positive) inside them; the rows
    // left behind are blank.
    void shiftrows(int from, int to, int n) {
        // Works from the far end so that each source row is read before it is overwritten. For
        // rows 2 to 5 and n = 1, row 5 takes 4, 4 takes 3, 3 takes 2, and row 2 becomes blank. An
        // n beyond the height of the range blanks all of it.
        if (n > 0) {
            for (int row = to; row >= from; row--)
                for (int col = 1; col <= cols; col++) at(row, col) = row - n >= from ? at(row - n, col) : blankcell();
        } else {
            // Moving up needs the opposite order: with n = -1 each row takes the one below it, and
            // the last row, having no source inside the range, becomes blank.
            for (int row = from; row <= to; row++)
                for (int col = 1; col <= cols; col++) at(row, col) = row - n <= to ? at(row - n, col) : blankcell();
        }
    }
    // Scrolling happens only on the region's last row, and the cursor then stays put. Below the
    // region the cursor just steps down and stops at the last row of the screen.
    void index() {
        if (r == bottom) {
            if (top == 1 && bottom == rows && !lenient) fault("LF scrolled");
            shiftrows(top, bottom, -1);
        } else if (r < rows) {
            r++;
        }
    }
    void reverseindex() {
        if (r == top) shiftrows(top, bottom, 1);
        else if (r > 1) r--;
    }

    // Rows are stored one after another, so with 80 columns row 2, column 1 is index 80. Nothing
    // is checked here: row and col must already lie within the screen.
    cell &at(int row, int col) { return grid[static_cast<size_t>((row - 1) * cols + (col - 1))]; }

    void fault(const std::string &what) { faults.push_back(what); }

    // Parameters apply from left to right, so 0;1;31 clears the pen before setting bold and red.
    // An empty list counts as a reset.
    void sgr(const std::vector<int> &p) {
        if (p.empty()) {
            pen = cell{};
            return;
        }
        for (size_t i = 0; i < p.size(); i++) {
            int v = p[i];
            if (v == 0) {
                pen = cell{};
            } else if (v == 1) pen.bold = true;
            else if (v == 22) pen.bold = false;
            else if (v == 4) pen.under = true;
            else if (v == 24) pen.under = false;
            else if (v == 5) pen.blink = true;
            else if (v == 25) pen.blink = false;
            else if (v == 7) pen.rev = true;
            else if (v == 27) pen.rev = false;
            else if (v >= 30 && v <= 37) pen.fg = v - 30;
            else if (v >= 90 && v <= 97) pen.fg = v - 90 + 8;
            else if (v >= 40 && v <= 47) pen.bg = v - 40;
            else if (v >= 100 && v <= 107) pen.bg = v - 100 + 8;
            else if (v == 39) pen.fg = -1;
            else if (v == 49) pen.bg = -1;
            else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
                (v == 38 ? pen.fg : pen.bg) = 256 + p[i + 2];
                // Steps over the 5 and the index, and the loop's own increment passes the 38 or
                // 48. For 38;5;196 the foreground becomes 256 + 196 = 452; without the skip, 5
                // would be read again as blink.
                i += 2;
            } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
                (v == 38 ? pen.fg : pen.bg) = 0x1000000 | (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];
                // Steps over the 2 and the three components: 38;2;255;128;0 is stored as
                // 0x1FF8000. The high bit keeps RGB black apart from ANSI colour 0.
                i += 4;
            } else fault("SGR " + std::to_string(v));
        }
    }

    void print(char32_t u) {
        // The pending wrap is carried out only now, before the new character is placed.
        if (wrapnext) {
            wrapnext = false;
            c = 1;
            if (r == rows || r == bottom) fault("scrolled by wrapping");
            else r++;
        }
        cell &x = at(r, c);
        x = pen;
        x.ch = u;
        last = u;
        if (c == cols) wrapnext = true;
        else c++;
    }

    void feed(std::string_view s) {
        size_t i = 0;
        while (i < s.size()) {
            unsigned char b = static_cast<unsigned char>(s[i]);
            if (b == 0x1B) {
                if (i + 1 >= s.size()) {
                    fault("ESC at the end");
                    return;
                }
                // These sequences are three bytes long: ESC, the bracket and the byte that names
                // the character set.
                if (lenient && (s[i + 1] == '(' || s[i + 1] == ')')) {
                    i += 3;
                    continue;
                }
                if (lenient && (s[i + 1] == '=' || s[i + 1] == '>' || s[i + 1] == '7' || s[i + 1] == '8')) {
                    if (s[i + 1] == '7') {
                        savedr = r;
                        savedc = c;
                    } else if (s[i + 1] == '8') {
                        r = savedr;
                        c = savedc;
                        wrapnext = false;
                    }
                    i += 2;
                    continue;
                }
                if (s[i + 1] != '[') {
                    if (wrapnext && (s[i + 1] == 'M' || s[i + 1] == 'D')) fault("index at the margin");
                    if (s[i + 1] == 'M') reverseindex();
                    else if (s[i + 1] == 'D') index();
                    else fault(std::string("ESC ") + s[i + 1]);
                    i += 2;
                    continue;
                }
                size_t j = i + 2;
                bool priv = j < s.size() && s[j] == '?';
                if (priv) j++;
                std::vector<int> p;
                int cur = -1;
                // cur is -1 until a digit is seen, which tells an omitted number from a typed 0.
                // Thus ";5" gives 0 and 5, while a sequence with no numbers leaves p empty.
                while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || (lenient && s[j] == ':'))) {
                    // 38:2::r:g:b, the colour space left empty
                    if (s[j] == ':' && j + 1 < s.size() && s[j + 1] == ':' && cur == 2) {
                        // Drops one of the two colons, so 38:2::10:20:30 yields 38, 2, 10, 20, 30,
                        // the same list sgr() reads from the semicolon form.
                        j++;
                        continue;
                    }
                    if (s[j] == ';' || s[j] == ':') {
                        p.push_back(cur < 0 ? 0 : cur);
                        cur = -1;
                    } else {
                        cur = (cur < 0 ? 0 : cur) * 10 + (s[j] - '0');
                    }
                    j++;
                }
                // The last number has no separator after it to push it.
                if (cur >= 0) p.push_back(cur);
                if (j >= s.size()) {
                    fault("sequence cut short");
                    return;
                }
                char f = s[j];
                // Moved past the final byte before anything is carried out, so every continue
                // below resumes at the next unread byte.
                i = j + 1;
                // A missing parameter and a 0 both give the default, so CSI C and CSI 0 C each
                // move by one.
                auto arg = [&](size_t k, int d) { return k < p.size() && p[k] > 0 ? p[k] : d; };
                if (priv) {
                    int m = arg(0, 0);
                    // Begin and end marks cancel out, so sync is back at 0 when they are balanced.
                    if (m == 2026) sync += f == 'h' ? 1 : -1;
                    else if (m == 25) cursor = f == 'h';
                    else if (!lenient) fault("private mode " + std::to_string(m));
                    continue;
                }
                // Run before each edit of lines or characters. After the fault the pending wrap is
                // dropped, and the edit acts on the last column.
                auto edit = [&] {
                    if (wrapnext) fault(std::string("CSI ") + f + " at the margin");
                    wrapnext = false;
                };
                // Tried before the strict switch; whatever leaves done false, such as H or m, goes
                // on to the strict one below.
                if (lenient) {
                    bool done = true;
                    switch (f) {
                    case 'G': c = std::min(arg(0, 1), cols); wrapnext = false; break;
                    case 'd': r = std::min(arg(0, 1), rows); wrapnext = false; break;
                    case 'A': r = std::max(r - arg(0, 1), 1); wrapnext = false; break;
                    case 'B': r = std::min(r + arg(0, 1), rows); wrapnext = false; break;
                    case 'D': c = std::max(c - arg(0, 1), 1); wrapnext = false; break;
                    case 'b':
                        // Goes through print(), so repeats use the current pen and wrap like typed
                        // text.
                        for (int k = arg(0, 1); k > 0; k--) print(last);
                        break;
                    case 'S': shiftrows(top, bottom, -arg(0, 1)); break;
                    case 'T': shiftrows(top, bottom, arg(0, 1)); break;
                    case 'h':
                    case 'l':
                    case 't': break;
                    case 'J':
                        if (arg(0, 0) == 0) {
                            for (int k = c; k <= cols; k++) at(r, k) = blankcell();
                            for (int row = r + 1; row <= rows; row++)
                                for (int k = 1; k <= cols; k++) at(row, k) = blankcell();
                        } else if (arg(0, 0) == 2) {
                            for (cell &x : grid) x = blankcell();
                        } else {
                            done = false;
                        }
                        break;
                    default: done = false;
                    }
                    if (done) continue;
                }
                switch (f) {
                case 'L':
                case 'M': {
                    edit();
                    if (r < top || r > bottom) break; // outside the region: ignored
                    // Clipped to the rows from the cursor to the region's end: at row 10 with
                    // bottom 24, at most 15.
                    int n = std::min(arg(0, 1), bottom - r + 1);
                    shiftrows(r, bottom, f == 'L' ? n : -n);
                    c = 1;
                    break;
                }
                case '@': {
                    edit();
                    int n = std::min(arg(0, 1), cols - c + 1);
                    // Runs from the right so sources are read before they are overwritten:
                    // inserting 1 at column 78 of 80 moves 79 to 80 and 78 to 79, then blanks 78.
                    for (int k = cols; k >= c; k--) at(r, k) = k - n >= c ? at(r, k - n) : blankcell();
                    break;
                }
                case 'P': {
                    edit();
                    int n = std::min(arg(0, 1), cols - c + 1);
                    // Runs from the left for the same reason: cells close up towards the cursor
                    // and blanks enter at the right margin.
                    for (int k = c; k <= cols; k++) at(r, k) = k + n <= cols ? at(r, k + n) : blankcell();
                    break;
                }
                case 'X': {
                    edit();
                    int n = std::min(arg(0, 1), cols - c + 1);
                    for (int k = c; k < c + n; k++) at(r, k) = blankcell();
                    break;
                }
                case 'K': {
                    edit();
                    int how = arg(0, 0);
                    if (how != 0 && !lenient) fault("K other than 0");
                    // 0 erases from the cursor to the margin, 1 from column 1 through the cursor,
                    // and other values the whole row.
                    for (int k = how == 0 ? c : 1; k <= (how == 1 ? c : cols); k++) at(r, k) = blankcell();
                    break;
                }
                case 'H':
                    r = arg(0, 1);
                    c = arg(1, 1);
                    if (r > rows || c > cols) fault("CUP off screen");
                    wrapnext = false;
                    break;
                case 'C':
                    if (wrapnext) fault("CUF at the margin");
                    c += arg(0, 1);
                    if (c > cols) fault("CUF off screen");
                    break;
                case 'm': sgr(p); break;
                case 'J':
                    if (arg(0, 0) != 2) fault("J other than 2");
                    for (cell &x : grid) x = blankcell();
                    break;
                case 'r':
                    // Without parameters the region is the whole screen again. A region needs at
                    // least two rows, since top must be less than bottom.
                    top = arg(0, 1);
                    bottom = arg(1, rows);
                    if (top >= bottom || bottom > rows) {
                        fault("bad scroll region");
                        top = 1;
                        bottom = rows;
                    }
                    // Setting a region also sends the cursor home, so the sender must position it
                    // again before drawing.
                    r = c = 1;
                    wrapnext = false;
                    break;
                default: fault(std::string("CSI ") + f);
                }
                continue;
            }
            if (b == '\r') {
                c = 1;
                wrapnext = false;
                i++;
                continue;
            }
            if (b == '\n') {
                if (wrapnext) fault("LF at the margin");
                // A line feed keeps the column; only a carriage return goes back to column 1.
                index();
                i++;
                continue;
            }
            if (b == '\b') {
                if (wrapnext) fault("BS at the margin");
                if (c > 1) c--;
                i++;
                continue;
            }
            if (b == '\a') {
                bells++;
                i++;
                continue;
            }
            if (b < 0x20 || b == 0x7F) {
                fault("control byte " + std::to_string(b));
                i++;
                continue;
            }
            // UTF-8
            char32_t u = b;
            size_t len = 1;
            // The lead byte gives the length and the top bits, and each following byte adds six.
            // E2 96 88 goes 2, 0x96, 0x2588, the full block.
            if (b >= 0xF0) {
                u = b & 7;
                len = 4;
            } else if (b >= 0xE0) {
                u = b & 15;
                len = 3;
            } else if (b >= 0xC0) {
                u = b & 31;
                len = 2;
            } else if (b >= 0x80) {
                // A continuation byte without a lead is skipped alone, so decoding picks up at the
                // next byte.
                fault("bad UTF-8");
                i++;
                continue;
            }
            for (size_t k = 1; k < len; k++) u = (u << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            print(u);
            i += len;
        }
    }
};

// Whether two cells look the same: a blank's foreground and a full
// block's background do not show.
inline bool lookalike(const cell &a, const cell &b) {
    if (a.ch != b.ch || a.under != b.under || a.rev != b.rev) return false;
    // Underline and reverse are known to be equal here, so testing a covers both. Either would
    // make the foreground visible on a blank.
    if (a.ch == U' ' && !a.under && !a.rev) return a.bg == b.bg;
    // A blinking or reversed block can show its background, so those cells go on to the full
    // comparison.
    if (a.ch == 0x2588 && !a.blink && !b.blink && !a.rev) return a.fg == b.fg && a.bold == b.bold;
    return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.blink == b.blink;
}

inline std::string describe(const cell &x) {
    return "char " + std::to_string(static_cast<uint32_t>(x.ch)) + " fg " + std::to_string(x.fg) + " bg " +
           std::to_string(x.bg) + " blink " + std::to_string(x.blink);
}

// Empty when two terminals look the same, cell for cell, over all their
// cells; else where they first differ.
inline std::string celldiffer(const screen &a, const screen &b) {
    // Checked first, because the loop uses one row and column to index both grids.
    if (a.cols != b.cols || a.rows != b.rows) return "sizes";
    for (int r = 1; r <= a.rows; r++)
        for (int c = 1; c <= a.cols; c++) {
            const cell &x = a.grid[static_cast<size_t>((r - 1) * a.cols + c - 1)];
            const cell &y = b.grid[static_cast<size_t>((r - 1) * b.cols + c - 1)];
            if (!lookalike(x, y))
                return "cell " + std::to_string(r) + "," + std::to_string(c) + ": " + describe(x) + " against " +
                       describe(y);
        }
    return {};
}

// That, with the cursor.
inline std::string differ(const screen &a, const screen &b) {
    std::string cells = celldiffer(a, b);
    if (!cells.empty()) return cells;
    // The position counts only while the cursor is visible. The pen, the region and a pending wrap
    // are not compared.
    if (a.cursor != b.cursor || (a.cursor && (a.r != b.r || a.c != b.c))) return "cursor";
    return {};
}

} // namespace vt
