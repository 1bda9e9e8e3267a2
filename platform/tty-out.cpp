// The terminal's bytes: what its name says it can do, the colours in each
// mode, the shortest SGR from one pen to another, the way back to the
// normal screen. The presenter (tty-plan.cpp) decides what a frame writes.
#include "tty.h"
#include "tty-out.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace con::tty {

// Turns PC character and attribute pairs into looks, and looks into escape bytes appended to a
// fixed-size outbuf. lookof chooses how a cell appears in a colour mode; setpen writes the change
// from the terminal's pen to the wanted one. The caller keeps that pen and its known flag between
// calls, and if they stop matching the terminal, later text gets wrong colours. The tables nearest
// and texts are filled from vga at startup, in that order.
const char ENTERSEQ[] = "\x1b[?1049h\x1b[?25l\x1b=\x1b[?2004h";
// also ends a frame a failed write may have left open, with the scroll
// region it may have set
const char LEAVESEQ[] = "\x1b[?2026l\x1b[r\x1b[?2004l\x1b>\x1b[0m\x1b[?25h\x1b[?1049l";
// LEAVESEQ does not turn these modes off, so MOUSEOFF has to be sent separately.
const char MOUSEON[] = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
const char MOUSEOFF[] = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";

namespace {
bool starts(const char *s, const char *prefix) { return s && strncmp(s, prefix, strlen(prefix)) == 0; }
bool contains(const char *s, const char *part) { return s && strstr(s, part); }
} // namespace

// A non-empty nocolor wins over everything, while an empty one counts as unset. colorterm is asked
// before term, so truecolor with xterm-256color gives rgb; a null or unrecognised term ends at
// ansi16.
colours colourmode(const char *term, const char *colorterm, const char *nocolor) {
    if (nocolor && *nocolor) return colours::mono;
    if (colorterm && (strcasecmp(colorterm, "truecolor") == 0 || strcasecmp(colorterm, "24bit") == 0))
        return colours::rgb;
    if (contains(term, "direct")) return colours::rgb;
    if (contains(term, "256")) return colours::cube256;
    return colours::ansi16;
}

bool mouseable(const char *term) {
    if (!term || !*term) return false;
    return strcmp(term, "dumb") != 0 && !starts(term, "linux");
}

// Indexed by PC colour: bit 0 is blue, bit 1 green, bit 2 red, bit 3 bright. Entry 6 has half the
// green its bits suggest, which makes it brown.
const uint32_t vga[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

// The fixed part of the 256-colour palette: the 6x6x6 cube and the grey ramp.
uint32_t xterm256(int i) {
    static constexpr int level[6] = {0, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
    if (i >= 232) {
        int g = 8 + 10 * (i - 232);
        return static_cast<uint32_t>(g << 16 | g << 8 | g);
    }
    // Needs i of at least 16. For 124, c is 108, which splits into levels 3, 0, 0 and gives
    // 0xAF0000.
    int c = i - 16;
    return static_cast<uint32_t>(level[c / 36] << 16 | level[c / 6 % 6] << 8 | level[c % 6]);
}

const std::array<int, 16> nearest = [] {
    std::array<int, 16> t{};
    for (int pcc = 0; pcc < 16; pcc++) {
        long best = -1;
        // Entries 0 to 15 are skipped because users can redefine them. The smallest squared
        // distance wins: 0x555555 goes to grey 240 (distance 27), not cube entry 59 (distance
        // 300).
        for (int i = 16; i < 256; i++) {
            uint32_t a = vga[pcc], b = xterm256(i);
            long dr = static_cast<long>((a >> 16) & 255) - static_cast<long>((b >> 16) & 255);
            long dg = static_cast<long>((a >> 8) & 255) - static_cast<long>((b >> 8) & 255);
            long db = static_cast<long>(a & 255) - static_cast<long>(b & 255);
            long d = dr * dr + dg * dg + db * db;
            if (best < 0 || d < best) {
                best = d;
                t[static_cast<size_t>(pcc)] = i;
            }
        }
    }
    return t;
}();

// SGR parameters for a PC colour, per mode: fg[c], bg[c].
struct colourtexts {
    char fg[16][20], bg[16][20];
};

colourtexts maketexts(colours mode) {
    colourtexts t{};
    for (int c = 0; c < 16; c++) {
        // PC colours count blue, green, red; ANSI red, green, blue
        int ansi = ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2);
        bool bright = c >= 8;
        uint32_t rgb = vga[c];
        switch (mode) {
        case colours::rgb:
            snprintf(t.fg[c], sizeof t.fg[c], "38;2;%u;%u;%u", (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
            snprintf(t.bg[c], sizeof t.bg[c], "48;2;%u;%u;%u", (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
            break;
        case colours::cube256:
            snprintf(t.fg[c], sizeof t.fg[c], "38;5;%d", nearest[static_cast<size_t>(c)]);
            snprintf(t.bg[c], sizeof t.bg[c], "48;5;%d", nearest[static_cast<size_t>(c)]);
            break;
        default:
            // Bright colours have their own codes and need no bold: colour 12 gives ansi 1 and the
            // text 91.
            snprintf(t.fg[c], sizeof t.fg[c], "%d", (bright ? 90 : 30) + ansi);
            snprintf(t.bg[c], sizeof t.bg[c], "%d", (bright ? 100 : 40) + ansi);
            break;
        }
    }
    return t;
}

// The order must match the indexes in textsof, and the definition must stay below nearest, which
// maketexts reads.
const colourtexts texts[3] = {maketexts(colours::ansi16), maketexts(colours::cube256),
                              maketexts(colours::rgb)};

const colourtexts &textsof(colours c) {
    return texts[c == colours::rgb ? 2 : c == colours::cube256 ? 1 : 0];
}

// Perceived brightness of a PC colour, for showing colours without colour.
int luma(int c) {
    // The weights add up to 100 and the sum stays undivided, as it is only compared: light grey is
    // 17000, blue 1870.
    uint32_t v = vga[c & 15];
    return static_cast<int>(((v >> 16) & 255) * 30 + ((v >> 8) & 255) * 59 + (v & 255) * 11);
}

} // namespace

int cubeindex(int pccolour) { return nearest[static_cast<size_t>(pccolour & 15)]; }

void outbuf::put(const char *s, size_t k) {
    // Relies on n never exceeding cap, or the subtraction would wrap. What does not fit is
    // dropped, perhaps in the middle of a sequence, and cut stays set so that render can send the
    // next frame whole.
    if (k > cap - n) {
        k = cap - n;
        cut = true;
    }
    memcpy(p + n, s, k);
    n += k;
}

void outbuf::num(int v) {
    char t[12];
    int k = 0;
    unsigned u = v < 0 ? 0u : static_cast<unsigned>(v);
    // Digits come lowest first and are written out backwards; a negative v prints as 0.
    do t[k++] = static_cast<char>('0' + u % 10);
    while ((u /= 10) && k < 11);
    while (k) put(t[--k]);
}

look lookof(unsigned char ch, unsigned char attr, bool blink, bool mono, colours c) {
    look l{{}, ch};
    int fg = attr & 15;
    // Bit 7 is either blink or the top bit of the background: 0x9E blinks on background 1 with
    // blink set, and is steady on background 9 without it.
    int bg = blink ? (attr >> 4) & 7 : attr >> 4;
    bool blinks = blink && (attr & 0x80);
    if (mono) {
        // the monochrome adapter's reading of an attribute
        int f = attr & 7, b = (attr >> 4) & 7;
        if (f == 0 && b == 0) {
            l.ch = ' ';
        } else if (b == 7 && f == 0) {
            l.p.rev = true;
        } else {
            // Underline needs foreground 1 on black, so 0x01 and 0x09 have it and 0x71 does not.
            l.p.under = f == 1 && b == 0;
            l.p.bold = (attr & 8) != 0;
        }
        l.p.blink = blinks;
        return l;
    }
    if (c == colours::mono) {
        // a colour picture without colours: dark on light becomes reverse
        if (fg == bg) {
            l.ch = ' ';
        } else if (luma(bg) > luma(fg)) {
            l.p.rev = true;
        } else {
            l.p.bold = fg >= 8;
        }
        l.p.blink = blinks;
        return l;
    }
    l.p.fg = static_cast<int8_t>(fg);
    l.p.bg = static_cast<int8_t>(bg);
    l.p.blink = blinks;
    return l;
}

void setpen(outbuf &o, pen &cur, bool &known, const pen &want, colours c) {
    if (known && cur == want) return;
    const colourtexts &t = textsof(c);
    char inc[96], full[96];
    outbuf a{inc, sizeof inc}, f{full, sizeof full};
    auto param = [](outbuf &b, const char *s) {
        if (b.n) b.put(';');
        b.put(s, strlen(s));
    };
    // from the terminal's defaults: reset, then what is set
    param(f, "0");
    if (want.fg >= 0) param(f, t.fg[want.fg]);
    if (want.bg >= 0) param(f, t.bg[want.bg]);
    if (want.bold) param(f, "1");
    if (want.under) param(f, "4");
    if (want.blink) param(f, "5");
    if (want.rev) param(f, "7");
    bool useinc = known;
    if (known) {
        if (want.fg != cur.fg) param(a, want.fg >= 0 ? t.fg[want.fg] : "39");
        if (want.bg != cur.bg) param(a, want.bg >= 0 ? t.bg[want.bg] : "49");
        if (want.bold != cur.bold) param(a, want.bold ? "1" : "22");
        if (want.under != cur.under) param(a, want.under ? "4" : "24");
        if (want.blink != cur.blink) param(a, want.blink ? "5" : "25");
        if (want.rev != cur.rev) param(a, want.rev ? "7" : "27");
        // The full list can win when much is dropped: going from a coloured pen to the defaults
        // takes 39;49 one way and a single 0 the other. With an unknown pen only the full list
        // will do, as it starts from a reset.
        useinc = a.n <= f.n;
    }
    o.put("\x1b[", 2);
    if (useinc)
        o.put(inc, a.n);
    else
        o.put(full, f.n);
    o.put('m');
    cur = want;
    known = true;
}

blinkstyle blinkmode(const char *env) {
    if (env && strcmp(env, "sgr") == 0) return blinkstyle::sgr;
    if (env && strcmp(env, "off") == 0) return blinkstyle::off;
    return blinkstyle::soft;
}

// Matches prefixes, so xterm-256color counts as xterm. For an unlisted name the presenter erases
// only in the terminal's default background.
bool backcolourerase(const char *term) {
    static const char *const kin[] = {"xterm", "tmux", "rxvt", "linux", "foot", "kitty", "alacritty",
                                      "wezterm", "ghostty", "vte", "konsole", "contour", "iterm"};
    if (!term) return false;
    for (const char *k : kin)
        if (starts(term, k)) return true;
    return false;
}
void reprint(outbuf &o, const frame &f, colours c) {
    int last = std::clamp(f.cury, 1, ROWS);
    pen cur;
    // No reset is sent first, so the terminal must already have its default pen, as after
    // LEAVESEQ.
    bool known = true;
    for (int r = 1; r <= last; r++) {
        const unsigned char *row = f.cells + (r - 1) * COLS * 2;
        // the cursor's row up to the cursor, which stays there, as the
        // shell's prompt came on the PC
        bool cursorrow = r == last;
        // trailing blanks on black need not be drawn
        int end = cursorrow ? std::clamp(f.curx - 1, 0, COLS) : COLS;
        // The cursor's row is not trimmed, or the space after a prompt would be lost: curx 5 draws
        // exactly four cells.
        while (end > 0 && !cursorrow) {
            look l = lookof(row[(end - 1) * 2], row[(end - 1) * 2 + 1], f.blink, f.mono, c);
            bool dark = (l.p.bg <= 0) && !l.p.rev && !l.p.under && !l.p.blink;
            if (!blank(l.ch) || !dark) break;
            end--;
        }
        for (int k = 0; k < end; k++) {
            look l = lookof(row[k * 2], row[k * 2 + 1], f.blink, f.mono, c);
            setpen(o, cur, known, l.p, c);
            const glyph &g = utf8(l.ch);
            o.put(g.bytes, g.len);
        }
        // Without this reset, a line feed that scrolls could fill the new line with the last
        // background.
        if (!(cur == pen{})) {
            o.put("\x1b[0m");
            cur = pen{};
        }
        if (!cursorrow) o.put("\r\n");
    }
}

} // namespace con::tty
