// A tiny terminal for the presenter's tests: it understands exactly the
// sequences a frame may hold and flags anything a real terminal could
// read differently (moving at the right margin, scrolling, unknown bytes).
#pragma once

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

struct screen {
    int cols, rows;
    std::vector<cell> grid;
    int r = 1, c = 1;     // cursor, 1-based
    bool wrapnext = false;
    bool cursor = true;
    int sync = 0;          // 2026 depth
    int bells = 0;
    cell pen;
    std::vector<std::string> faults;

    screen(int w = 80, int h = 25) : cols(w), rows(h), grid(static_cast<size_t>(w * h)) {}

    cell &at(int row, int col) { return grid[static_cast<size_t>((row - 1) * cols + (col - 1))]; }

    void fault(const std::string &what) { faults.push_back(what); }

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
                i += 2;
            } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
                (v == 38 ? pen.fg : pen.bg) = 0x1000000 | (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];
                i += 4;
            } else fault("SGR " + std::to_string(v));
        }
    }

    void print(char32_t u) {
        if (wrapnext) {
            wrapnext = false;
            c = 1;
            if (r == rows) fault("scrolled by wrapping");
            else r++;
        }
        cell &x = at(r, c);
        x = pen;
        x.ch = u;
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
                if (s[i + 1] != '[') {
                    fault(std::string("ESC ") + s[i + 1]);
                    i += 2;
                    continue;
                }
                size_t j = i + 2;
                bool priv = j < s.size() && s[j] == '?';
                if (priv) j++;
                std::vector<int> p;
                int cur = -1;
                while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
                    if (s[j] == ';') {
                        p.push_back(cur < 0 ? 0 : cur);
                        cur = -1;
                    } else {
                        cur = (cur < 0 ? 0 : cur) * 10 + (s[j] - '0');
                    }
                    j++;
                }
                if (cur >= 0) p.push_back(cur);
                if (j >= s.size()) {
                    fault("sequence cut short");
                    return;
                }
                char f = s[j];
                i = j + 1;
                auto arg = [&](size_t k, int d) { return k < p.size() && p[k] > 0 ? p[k] : d; };
                if (priv) {
                    int m = arg(0, 0);
                    if (m == 2026) sync += f == 'h' ? 1 : -1;
                    else if (m == 25) cursor = f == 'h';
                    else fault("private mode " + std::to_string(m));
                    continue;
                }
                switch (f) {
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
                    for (cell &x : grid) {
                        x = cell{};
                        x.bg = pen.bg;
                    }
                    break;
                case 'r':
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
                if (r == rows) fault("LF scrolled");
                else r++;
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

} // namespace vt
