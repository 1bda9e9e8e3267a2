#!/usr/bin/env python3
"""Build the DriftPager demo presentation: the .DEB pictures, .DET texts and
the presenter's .NOTES.

    python3 samples/makepics.py [OUTDIR]

Writes every pair into OUTDIR (default: the folder of this script).  The
output depends on nothing but this file, so running it twice gives the same
bytes.  Standard library only.
"""
import os
import sys

# A BSAVE screen header: FDh, segment B800h, offset 0, length 4000 (all
# little-endian), as drift writes it; the displayers skip these 7 bytes.
HEADER = b"\xfd\x00\xb8\x00\x00\xa0\x0f"
ESC = "\x1b"

# PC colour numbers
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)


def A(fg, bg=BLACK, hi=False):
    """Attribute byte; hi sets bit 7 (blink, or bright background)."""
    return (fg & 15) | ((bg & 7) << 4) | (0x80 if hi else 0)


def enc(s):
    return s.encode("latin-1") if isinstance(s, str) else bytes(s)


class Screen:
    """80x25 cells, addressed by 1-based row and column."""

    def __init__(self, ch=0x20, attr=0x07):
        self.ch = [[ch] * 81 for _ in range(26)]
        self.at = [[attr] * 81 for _ in range(26)]

    def put(self, r, c, ch=None, attr=None):
        if 1 <= r <= 25 and 1 <= c <= 80:
            if ch is not None:
                self.ch[r][c] = ch
            if attr is not None:
                self.at[r][c] = attr

    def bg(self, r, c):
        return (self.at[r][c] >> 4) & 7

    def text(self, r, c, s, attr=None):
        for i, b in enumerate(enc(s)):
            self.put(r, c + i, b, attr)
        return c + len(enc(s))

    def centre(self, r, s, attr=None, c1=1, c2=80):
        n = len(enc(s))
        return self.text(r, c1 + (c2 - c1 + 1 - n) // 2, s, attr)

    def fill(self, r1, c1, r2, c2, ch=None, attr=None):
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                self.put(r, c, ch, attr)

    def box(self, r1, c1, r2, c2, kind, attr, inner=None):
        tl, h, tr, v, bl, br = BOXES[kind]
        for c in range(c1 + 1, c2):
            self.put(r1, c, h, attr)
            self.put(r2, c, h, attr)
        for r in range(r1 + 1, r2):
            self.put(r, c1, v, attr)
            self.put(r, c2, v, attr)
        self.put(r1, c1, tl, attr)
        self.put(r1, c2, tr, attr)
        self.put(r2, c1, bl, attr)
        self.put(r2, c2, br, attr)
        if inner is not None:
            self.fill(r1 + 1, c1 + 1, r2 - 1, c2 - 1, 0x20, inner)

    def shadow(self, r1, c1, r2, c2, attr=A(DGREY)):
        """Darken the cells one row below and two columns right of a box,
        keeping their characters, as the help box's shadow does."""
        for c in range(c1 + 2, c2 + 3):
            self.put(r2 + 1, c, None, attr)
        for r in range(r1 + 1, r2 + 1):
            self.put(r, c2 + 1, None, attr)
            self.put(r, c2 + 2, None, attr)

    def data(self):
        out = bytearray(HEADER)
        for r in range(1, 26):
            for c in range(1, 81):
                out += bytes((self.ch[r][c], self.at[r][c]))
        return bytes(out)


BOXES = {   # top-left, horizontal, top-right, vertical, bottom-left, bottom-right
    "single": (0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9),
    "double": (0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC),
    "dtop": (0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE),      # double across, single down
}


# ------------------------------------------------------ half-block pixels
#
# A cell holds two stacked pixels: its upper half and lower half.  A bright
# colour (8-15) can only be a foreground, so a cell may hold at most one,
# unless the picture runs with bit 7 as bright background.

def pixcell(top, bot):
    if top == bot:
        return (0x20, top << 4) if top < 8 else (0xDB, top)
    if top >= 8 and bot >= 8:
        raise ValueError("two bright pixels in one cell")
    if bot >= 8:
        return 0xDC, bot | (top << 4)
    return 0xDF, top | (bot << 4)


def brightcell(top, bot):
    """Both halves may be any of the 16 colours.  Bright colours go into the
    background (bit 7) wherever they can, so that with bit 7 as blink the
    whole scene falls back to its dim colours."""
    if top == bot:
        return (0x20, ((top & 7) << 4) | (0x80 if top >= 8 else 0))
    if top >= 8 and bot < 8:
        return 0xDC, bot | ((top & 7) << 4) | 0x80
    return 0xDF, top | ((bot & 7) << 4) | (0x80 if bot >= 8 else 0)


def paintpixels(scr, row, col, grid, brightbg=False):
    """grid: list of pixel rows (even count) of colours, None = keep cell."""
    for k in range(0, len(grid), 2):
        for x, (t, b) in enumerate(zip(grid[k], grid[k + 1])):
            if t is None and b is None:
                continue
            r, c = row + k // 2, col + x
            if not (1 <= r <= 25 and 1 <= c <= 80):
                continue
            under = scr.bg(r, c)
            t = under if t is None else t
            b = under if b is None else b
            scr.put(r, c, *(brightcell(t, b) if brightbg else pixcell(t, b)))


FONT = {   # 7 pixel rows; '#' set
    "A": ".###. #...# #...# ##### #...# #...# #...#".split(),
    "B": "####. #...# #...# ####. #...# #...# ####.".split(),
    "C": ".###. #...# #.... #.... #.... #...# .###.".split(),
    "D": "####. #...# #...# #...# #...# #...# ####.".split(),
    "E": "##### #.... #.... ####. #.... #.... #####".split(),
    "F": "##### #.... #.... ####. #.... #.... #....".split(),
    "G": ".###. #...# #.... #.### #...# #...# .###.".split(),
    "H": "#...# #...# #...# ##### #...# #...# #...#".split(),
    "I": "### .#. .#. .#. .#. .#. ###".split(),
    "L": "#.... #.... #.... #.... #.... #.... #####".split(),
    "O": ".###. #...# #...# #...# #...# #...# .###.".split(),
    "P": "####. #...# #...# ####. #.... #.... #....".split(),
    "R": "####. #...# #...# ####. #.#.. #..#. #...#".split(),
    "S": ".###. #...# #.... .###. ....# #...# .###.".split(),
    "T": "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..".split(),
    "U": "#...# #...# #...# #...# #...# #...# .###.".split(),
}


def bannergrid(text, colours, shade=None, back=None):
    """Pixel rows (8) for text in the 7-row font, each letter in the next
    colour of colours, with an optional drop shadow one pixel down-right."""
    width = sum(len(FONT[ch][0]) + 1 for ch in text) + (1 if shade is not None else 0)
    grid = [[back] * width for _ in range(8)]
    x = 0
    for i, ch in enumerate(text):
        glyph = FONT[ch]
        col = colours[i % len(colours)]
        for y, line in enumerate(glyph):
            for dx, p in enumerate(line):
                if p == "#":
                    if shade is not None and grid[y + 1][x + dx + 1] in (back, None):
                        grid[y + 1][x + dx + 1] = shade
        for y, line in enumerate(glyph):
            for dx, p in enumerate(line):
                if p == "#":
                    grid[y][x + dx] = col
        x += len(glyph[0]) + 1
    return grid


def banner(scr, row, text, colours, shade=None, back=None, c1=1, c2=80, brightbg=False):
    grid = bannergrid(text, colours, shade, back)
    col = c1 + (c2 - c1 + 1 - len(grid[0])) // 2
    paintpixels(scr, row, col, grid, brightbg)
    return col, col + len(grid[0]) - 1


class Layout:
    def __init__(self, rows, cols, top, left, docattr, blinkflag):
        assert rows >= 1 and cols >= 5 and top >= 1 and left >= 1
        assert top + rows <= 25 and left + cols - 1 <= 80
        self.rows, self.cols, self.top, self.left = rows, cols, top, left
        self.docattr, self.blinkflag = docattr, blinkflag
        self.right = left + cols - 1
        self.pagerow = top + rows

    def line(self):
        return "%d,%d,%d,%d,%d,%d,0" % (self.rows, self.cols, self.top, self.left,
                                        self.docattr, self.blinkflag)

    def clear(self, scr):
        """The window and its page line, in the text's own background."""
        scr.fill(self.top, self.left, self.pagerow, self.right, 0x20, self.docattr & 0xFF)


class Rand:
    """A small fixed generator so the pictures never change between runs."""

    def __init__(self, seed):
        self.x = seed

    def next(self, n):
        self.x = (self.x * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.x >> 16) % n


# ------------------------------------------------------------- pictures

def pic_welcome(lay):
    s = Screen(0x20, A(GREY, BLACK))
    # night sky over a sea: stars, then blue deepening through the shades
    rnd = Rand(7)
    for r in range(1, 10):
        for _ in range(6):
            c = 1 + rnd.next(80)
            ch = (0xFA, 0xF9, 0x2A, 0xFA)[rnd.next(4)]
            at = (A(DGREY), A(GREY), A(WHITE), A(LCYAN))[rnd.next(4)]
            if r in (6, 8) or (r <= 5 and 10 <= c <= 70):
                continue            # keep the title clear
            s.put(r, c, ch, at)
    for r in range(10, 23):
        ch = 0xB0 if r < 13 else 0xB1 if r < 16 else 0xB2 if r < 19 else 0xDB
        s.fill(r, 1, r, 80, ch, A(BLUE, BLACK))
    for r in range(19, 26):
        s.fill(r, 1, r, 80, 0x20, A(GREY, BLUE))
    # waves along the bottom: a light crest over a darker swell
    swell = [2, 1, 1, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 2]
    grid = [[None] * 80 for _ in range(6)]
    for x in range(80):
        h1 = swell[x % 16]
        h2 = 2 + swell[(x + 9) % 16]
        for y in range(6):
            if y >= h2:
                grid[y][x] = CYAN
            elif y >= h1:
                grid[y][x] = LBLUE
    paintpixels(s, 23, 1, grid)

    # title
    banner(s, 2, "DRIFTPAGER", [YELLOW], shade=BROWN, back=BLACK)
    s.centre(6, "\xcd" * 5 + " presentations for the text screen " + "\xcd" * 5, A(LCYAN))
    s.fill(6, 1, 6, 80, None, A(LCYAN))
    s.centre(8, "lumora 2.4  \xf9  vespin 2.5", A(GREY))

    # the panel around the text window
    t, b = lay.top - 2, lay.pagerow + 1
    l, r = lay.left - 2, lay.right + 2
    s.shadow(t, l, b, r)
    s.box(t, l, b, r, "double", A(LCYAN, BLUE), inner=A(WHITE, BLUE))
    s.centre(t, "\xb5 Welcome \xc6", A(YELLOW, BLUE), l, r)
    s.text(t, l + 2, "\xb5\xfe\xc6", A(LCYAN, BLUE))
    lay.clear(s)

    # key hints on the sea floor
    hint = " F1 Help \xb3 F6 Next \xb3 F5 Previous \xb3 Esc Exit "
    s.centre(25, hint, A(BLACK, CYAN))
    return s


def visible(line):
    """Characters lumora draws: escape sequences take no cells."""
    n, i = 0, 0
    while i < len(line):
        if line[i] == ESC:
            i += 1
            while i < len(line) and line[i] not in "mM":
                i += 1
            i += 1
        else:
            n += 1
            i += 1
    return n


def document(lay, text):
    lines = text.replace("{layout}", lay.line()).split("\n")
    for ln in lines:
        raw = enc(ln)
        # a line as wide as the window would touch its frame
        if len(raw) > 80 or visible(ln) >= lay.cols:
            raise ValueError("line does not fit the window: %r" % ln)
        # a colour left set would run on into the rows and pages after it
        if ESC in ln and not ln[ln.rindex(ESC):].startswith(ESC + "[0m"):
            raise ValueError("coloured run not reset: %r" % ln)
    return b"".join(enc(ln) + b"\r\n" for ln in [lay.line()] + lines)



class Canvas:
    """80 x 50 square pixels, two to a cell, for scenes drawn as a whole."""

    def __init__(self, colour=None):
        self.px = [[colour] * 80 for _ in range(50)]

    def set(self, x, y, colour):
        if 0 <= x < 80 and 0 <= y < 50:
            self.px[y][x] = colour

    def hline(self, x1, x2, y, colour):
        for x in range(x1, x2 + 1):
            self.set(x, y, colour)

    def line(self, x1, y1, x2, y2, colour):
        n = max(abs(x2 - x1), abs(y2 - y1), 1)
        for k in range(n + 1):
            self.set(x1 + (x2 - x1) * k // n, y1 + (y2 - y1) * k // n, colour)

    def paint(self, scr, brightbg=False):
        paintpixels(scr, 1, 1, self.px, brightbg)


def pic_keys(lay):
    s = Screen(0xB0, A(GREEN, BLACK))
    # title plate
    s.shadow(1, 15, 3, 66)
    s.box(1, 15, 3, 66, "dtop", A(LGREEN, GREEN), inner=A(WHITE, GREEN))
    title = "DriftPager \xfa keys, mouse and auto-scroll"
    end = s.centre(2, title, A(WHITE, GREEN), 16, 65)
    s.text(2, end - len(title), "DriftPager", A(YELLOW, GREEN))

    # keycaps down both sides
    def key(r, c, label, face):
        s.fill(r, c, r, c + 5, 0x20, face)
        s.centre(r, label, face, c, c + 5)
        s.fill(r + 1, c, r + 1, c + 5, 0xDF, A(DGREY, BLACK))

    left = ["PgUp", "PgDn", "Home", "End", "\x18", "\x19", "+", "-", "*"]
    right = ["F1", "F2", "F5", "F6", "F7", "F8", "F9", "F10", "Esc"]
    keyrows = [5 + 2 * i for i in range(len(left))]
    for r, a, b in zip(keyrows, left, right):
        key(r, 2, a, A(BLACK, GREY))
        key(r, 75, b, A(BLACK, RED) if b == "Esc" else A(BLACK, CYAN))

    # the panel
    t, b = lay.top - 1, lay.pagerow + 1
    l, r = lay.left - 1, lay.right + 1
    s.box(t, l, b, r, "double", A(LGREEN, BLACK))
    s.centre(t, "\xb5 Keys \xc6", A(YELLOW, BLACK), l, r)
    s.text(b, r - 16, "\xb5 PgDn \x19 End \xc6", A(LGREEN, BLACK))
    # each key wired to the panel
    for k in keyrows:
        if t < k < b:
            s.text(k, 8, "\xc4\xc4", A(GREEN))
            s.put(k, l, 0xB6, A(LGREEN))
            s.text(k, r + 1, "\xc4\xc4\xc4", A(GREEN))
            s.put(k, r, 0xC7, A(LGREEN))
    s.shadow(t, l, b, r)
    lay.clear(s)

    s.fill(25, 1, 25, 80, 0x20, A(BLACK, GREEN))
    s.centre(25, "Mouse:  move = scroll  \xb3  left = F5  \xb3  right = F6"
             "  \xb3  middle = PgDn", A(BLACK, GREEN))
    return s


ANSINAMES = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"]
ANSIPC = [BLACK, RED, GREEN, BROWN, BLUE, MAGENTA, CYAN, GREY]


def pic_colours(lay):
    s = Screen(0x20, A(GREY))
    s.fill(1, 1, 25, 80, 0xB0, A(DGREY, BLACK))
    s.fill(1, 1, 5, 80, 0x20, A(GREY, BLACK))
    banner(s, 1, "COLOURS", [LRED, YELLOW, LGREEN, LCYAN, LBLUE, LMAGENTA, WHITE],
           shade=BLACK, back=BLACK)
    s.centre(5, " ANSI escapes:  ESC[1;33m  \xfa  ESC[44m  \xfa  ESC[0m ", A(GREY))
    for i, x in enumerate((2, 4, 6, 74, 76, 78)):
        s.fill(1, x, 4, x, 0xDB, A(ANSIPC[1 + i]))

    # text panel
    t, b = lay.top - 1, lay.pagerow + 1
    l, r = lay.left - 1, lay.right + 1
    s.shadow(t, l, b, r)
    s.box(t, l, b, r, "double", A(YELLOW, BLACK))
    s.centre(t, "\xb5 Colour in the text \xc6", A(WHITE, BLACK), l, r)
    lay.clear(s)

    # palette card
    pl, pr = r + 4, 79
    s.shadow(t, pl, b, pr)
    s.box(t, pl, b, pr, "single", A(GREY, BLACK), inner=A(GREY, BLACK))
    s.centre(t, "\xb4 palette \xc3", A(WHITE, BLACK), pl, pr)
    s.text(t + 1, pl + 2, "n", A(LCYAN))
    s.text(t + 1, pl + 12, "fg hi bg", A(LCYAN))
    s.fill(t + 2, pl + 1, t + 2, pr - 1, 0xC4, A(DGREY))
    for n in range(8):
        rr = t + 3 + n
        pc = ANSIPC[n]
        s.text(rr, pl + 2, str(n), A(YELLOW))
        s.text(rr, pl + 4, ANSINAMES[n], A(GREY))
        if n == 0:
            s.text(rr, pl + 12, "\xb0\xb0", A(DGREY))
        else:
            s.text(rr, pl + 12, "\xdb\xdb", A(pc))
        s.text(rr, pl + 15, "\xdb\xdb", A(pc + 8))
        if n == 0:
            s.text(rr, pl + 18, "\xb0\xb0", A(DGREY))
        else:
            s.text(rr, pl + 18, "  ", A(GREY, pc))
    s.fill(t + 11, pl + 1, t + 11, pr - 1, 0xC4, A(DGREY))
    notes = [("0", "reset"), ("1", "bright"), ("5", "blink"), ("7", "reverse")]
    for i, (code, what) in enumerate(notes):
        rr = t + 12 + i
        s.text(rr, pl + 2, "ESC[" + code + "m", A(YELLOW))
        s.text(rr, pl + 10, what, A(GREY))

    # colour bars along the bottom
    for n in range(16):
        s.fill(24, 1 + 5 * n, 25, 5 + 5 * n, 0xDB, A(n))
    s.fill(24, 1, 25, 5, 0xB0, A(DGREY))
    return s


def pic_bright(lay):
    s = Screen(0x20, A(WHITE, BLACK))
    cv = Canvas(BLACK)
    horizon = 33
    # sunset sky: each step of colour meets the next in a band of stripes
    steps = [(BLUE, 5), (MAGENTA, 6), (LMAGENTA, 7), (LRED, 7), (YELLOW, 8)]
    y = 0
    for i, (colour, n) in enumerate(steps):
        for k in range(n):
            nxt = steps[i + 1][0] if i + 1 < len(steps) else colour
            cv.hline(0, 79, y, nxt if k >= n - 2 and k % 2 == n % 2 else colour)
            y += 1
    # the sun, cut by stripes where it sinks
    cx, cy, rad = 12, 27, 10
    for y in range(cy - rad, horizon):
        for x in range(cx - rad, cx + rad + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad + rad:
                if y > cy - 3 and (y - cy) % 3 == 2:
                    continue
                cv.set(x, y, WHITE if y < cy - 6 else YELLOW if y < cy else LRED)
    # the ground: a grid running to the horizon
    for y in range(horizon, 50):
        cv.hline(0, 79, y, BLUE if y < horizon + 4 else BLACK)
    y, step = horizon, 2
    while y < 50:
        cv.hline(0, 79, y, MAGENTA if y > horizon else LMAGENTA)
        y += step
        step += 2
    for k in range(-3, 4):
        cv.line(40 + 6 * k, horizon, 40 + 15 * k, 49, MAGENTA)

    # the title over the sky
    grid = bannergrid("BRIGHT", [WHITE])
    for yy, row in enumerate(grid):
        for xx, p in enumerate(row):
            if p is not None:
                cv.set(3 + xx, 2 + yy, p)
    cv.paint(s, brightbg=True)
    s.text(7, 3, " backgrounds ", A(BLUE, GREY, hi=True))

    # the panel: dark, so the text reads whatever the sky does
    t, b = lay.top - 1, lay.pagerow + 1
    l, r = lay.left - 1, lay.right + 1
    s.shadow(t, l, b, r)
    s.box(t, l, b, r, "double", A(LMAGENTA, BLACK))
    s.centre(t, "\xb5 F10 \xc6", A(YELLOW, BLACK), l, r)
    lay.clear(s)

    # the key that turns it all over, above the panel
    s.fill(3, 46, 3, 56, 0x20, A(BLACK, GREY, hi=True))
    s.centre(3, "F10", A(BLACK, GREY, hi=True), 46, 56)
    s.fill(4, 46, 4, 56, 0xDF, A(GREY, MAGENTA))
    s.fill(4, 57, 4, 57, 0x20, A(GREY, MAGENTA))
    s.text(6, 38, " bright ", A(BLACK, BROWN, hi=True))
    s.text(6, 47, "or", A(WHITE, MAGENTA, hi=True))
    s.text(6, 50, " blinking ", A(WHITE, RED, hi=True))

    s.fill(25, 1, 25, 80, 0x20, A(WHITE, MAGENTA, hi=True))
    s.centre(25, "F10 switches bit 7:  bright backgrounds  \x1d  blinking cells",
             A(WHITE, MAGENTA, hi=True))
    return s


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    for name, lay, pic, text in PAIRS:
        scr = pic(lay)
        with open(os.path.join(out, name + ".DEB"), "wb") as f:
            f.write(scr.data())
        with open(os.path.join(out, name + ".DET"), "wb") as f:
            f.write(document(lay, text))
        with open(os.path.join(out, name + ".NOTES"), "w", encoding="utf-8", newline="\n") as f:
            f.write(NOTES[name])


# What the presenter's page shows beside each pair during a shared show
# (lumora --share): UTF-8 text, as drift slides writes it.
NOTES = {
    "1WELCOME": """\
Welcome everyone; this is the DriftPager demo, four pairs.
- A pair is two files: a picture (.DEB, one 80x25 text screen) and a text (.DET) shown in the window.
- Two viewers: lumora draws the colours in the text and takes the mouse; vespin shows the text in one colour, which Left and Right change.
- Keys to mention now: PgDn/PgUp page, F5/F6 pair, F1 help, Esc ends.
Next: the keys pair, a long text over several pages.
""",
    "2KEYS": """\
The long one: sixteen rows of a text that runs over many pages.
- Show the page number under the window, then PgDn a couple of times and End.
- Press F9: the text drifts by itself; + and - change the pace, * resets it.
- F1 shows the help box; any key closes it (even Esc only closes it).
- A stray key shows the red message line; the next key only clears it.
- F7 blanks the screen if you want the room's attention.
Next: colour escapes in the text.
""",
    "3COLOURS": """\
Colour escapes: ESC[...m in the text, drawn by lumora.
- Walk down the table: foreground, bright, background, together, reverse, blink.
- Point out that a colour carries on until ESC[0m, into the next rows.
- In vespin the same text shows the escapes as they are: a good moment to compare.
Next: bright backgrounds and F10.
""",
    "4BRIGHT": """\
Bright backgrounds: this pair's layout line ends in 1,0.
- The sunset is made of the sixteen background colours.
- Press F10: the same bit makes cells blink and the sunset fades to dusk; F10 again brings it back.
- PgDn for the second page (the tabs).
Close: in lumora F6 goes round to the first pair again; Esc ends the show.
"""
}


# ------------------------------------------------------------- documents

WELCOME = """\
            Welcome to DriftPager!

 A DriftPager show is a row of document
 pairs: a picture (.DEB) and a text (.DET).

 lumora 2.4 shows ANSI colours and follows
 the mouse; in vespin 2.5 Left and Right
 recolour the text.  On the next pair, F9
 scrolls a long text by itself."""

KEYS = """\
                  KEYS, MOUSE AND THE DRIFT
                  =========================

 This document is longer than its window, so it runs over
 several pages.  The number under the window is the page
 on which the window's bottom line lies.  Try each key as
 you read about it; nothing here can harm the show.

 MOVING THROUGH THE TEXT
 -----------------------
   PgDn ........... ahead one page (a window of lines)
   PgUp ........... back one page
   Down arrow ..... down one line
   Up arrow ....... up one line
   Home ........... the first page
   End ............ the last page

 In lumora the Right and Left arrows move one line down
 and up as well.  In vespin they recolour the text
 instead; see "Only in vespin" further on.

 Moves stop at both ends of the text.  PgDn on the last
 page, or Up on the first, shows the same page again.

 DRIFT: THE TEXT SCROLLS BY ITSELF
 ---------------------------------
   F9 ............. auto-scroll on or off
   +  or  = ....... faster
   -  or  _ ....... slower
   *  or  8 ....... back to the rate this text began with

 After F9 the window drifts down one line at a time.  The
 pause between two lines is counted in ticks of the PC
 clock, about 18 to the second, and starts at two thirds
 of the window's width: this window is 60 columns wide,
 so it waits 40 ticks and moves on the 41st, a little
 over two seconds a line.

 Each + takes two ticks off the pause and each - adds
 two.  The pause never drops below nothing, which moves
 one line on every tick.  * gives back the rate the text
 started with; every document starts afresh.

 The drift stops by itself when the last line comes into
 the window.  It never runs on into the next document.
 All the other keys keep working while the text drifts;
 Down, PgDn and End that reach the end stop it too.

 FROM ONE DOCUMENT TO THE NEXT
 -----------------------------
   F6 ............. next document pair
   F5 ............. previous document pair
   Esc ............ leave the show

 The pairs are shown in the order of their names: that is
 why the files of this demo start with 1, 2, 3 and 4.
 Each picture comes in with one of eleven wipes, pushes
 and dissolves, never the same one twice running.

 lumora goes round and round: after the last pair comes
 the first again, and F5 on the first goes to the last.
 Only Esc ends it.

 vespin shows each pair once, in order, and stops after
 the last one.  F5 on the very first pair does nothing.
 Esc ends the show early.

 THE SERVICES
 ------------
   F1 ............. help box
   F2 ............. command shell
   F7 ............. hide: blank screen
   F8 ............. print the text
   F10 ............ blinking or bright backgrounds

 F1 lays a framed help box, with its shadow, over the
 middle of the screen.  The next key closes it and does
 nothing else, so even Esc there only closes the box.

 F2 opens a command shell for a while.  Type exit to
 come back: the picture returns with a fresh transition
 and the text where you left it.

 F7 blanks the whole screen, for a pause in a talk.  Only
 F7 again brings the picture back; every other key waits.

 F8 sends the whole text to the printer, 55 lines to a
 sheet.  lumora keeps its colour codes off the paper.

 F10 decides what the top bit of a colour means: a cell
 that blinks, or a brighter background.  Each pair asks
 for one of the two when it loads (the fourth pair asks
 for bright backgrounds), and F10 turns it over.

 A key that does nothing here shows a red line at the
 bottom of the screen:
   "Key pressed has no function, press F1 for help."
 Any key takes it away again.

 THE MOUSE (lumora only)
 -----------------------
   move down ...... scroll down, like the Down arrow
   move up ........ scroll up, like the Up arrow
   left button .... previous pair, like F5
   right button ... next pair, like F6
   middle button .. ahead one page, like PgDn

 The mouse pointer stays hidden.  A slow, gentle movement
 is ignored, so a mouse knocked on the table does not jog
 the text; a firm push scrolls a line each time the
 program looks.  Sideways movement does nothing.

 A click or a movement also closes the help box and the
 red message line, just as a key does.

 ONLY IN VESPIN
 --------------
   Right arrow .... next text colour
   Left arrow ..... previous text colour
   Space .......... the colour the text began with

 vespin draws all of a text in one colour, taken from the
 document's first line.  Right and Left run the letters
 through all sixteen colours in turn; the background
 stays as it is.  The colour lasts until the next pair.

 Colour codes in a text are not read by vespin: they show
 as they are, a small arrow followed by [ and numbers.
 The plus, minus and star keys of the number pad work in
 vespin as well as the ones of the main keyboard.

 HOW A PAIR IS MADE
 ------------------
 A picture file (.DEB) holds one full text screen, 80 by
 25 cells, each a character and its colour, after a
 short header of seven bytes.

 The text file (.DET) of the same name starts with one
 layout line of seven numbers.  This one reads:

     {layout}

   16 ... rows in the window
   60 ... columns in the window
    6 ... screen row of the window's top line
   11 ... screen column of its left edge
   10 ... colour of the text: light green on black
    0 ... top colour bit blinks (1: bright background)
    0 ... not used

 The page number goes on the row just under the window,
 so the picture keeps that row free as well.  A text
 line may be up to 80 characters long; a line wider than
 its window is shown cut at the window's edge.

 Tip:\ta tab in the text shows as a single space.

 STARTING A SHOW
 ---------------
 Give one or more file patterns, for example

     lumora samples/*.DEB
     vespin samples/*.DEB

 Up to sixty pairs are collected.  Without a pattern the
 program asks for one.  A pattern that finds nothing
 ends the run with "Error: No file(s) found".

 The pictures and texts of this demo come out of one
 small script, makepics.py, beside them.  Change it and
 run it again to make a show of your own.

                        ~ end ~
         Press F6 for colours, F5 to go back."""

COLOURS = """\
\x1b[1;33m               COLOUR ESCAPES IN THE TEXT\x1b[0m

 lumora reads the ANSI colour codes written in a
 text: ESC, then [, numbers split by ; and an m.
 vespin shows them as they are and colours the
 whole text itself.

\x1b[1;37m Foreground\x1b[0m  ESC[3nm
   \x1b[31mred  \x1b[32mgreen  \x1b[33mbrown  \x1b[34mblue\x1b[0m
   \x1b[35mmagenta  \x1b[36mcyan  \x1b[37mgrey\x1b[0m  (30 is black)

\x1b[1;37m Bright\x1b[0m  ESC[1;3nm
   \x1b[1;31mred  \x1b[1;32mgreen  \x1b[1;33myellow  \x1b[1;34mblue\x1b[0m
   \x1b[1;35mmagenta  \x1b[1;36mcyan  \x1b[1;37mwhite  \x1b[1;30mdark grey\x1b[0m
\x1b[1;37m Background\x1b[0m  ESC[4nm
   \x1b[41m red \x1b[0m \x1b[42m green \x1b[0m \x1b[43m brown \x1b[0m \x1b[44m blue \x1b[0m
   \x1b[45m magenta \x1b[0m \x1b[46m cyan \x1b[0m \x1b[30;47m grey \x1b[0m

\x1b[1;37m Together\x1b[0m  ESC[1;37;44m
   \x1b[1;37;44m white on blue \x1b[0m \x1b[1;33;41m yellow on red \x1b[0m
   \x1b[30;46m black on cyan \x1b[0m \x1b[1;32;40m green on black \x1b[0m

\x1b[1;37m Reverse\x1b[0m  ESC[7m   \x1b[7m the two halves swap \x1b[0m
   \x1b[36;44m before \x1b[0m  \x1b[36;44;7m after ESC[7m \x1b[0m

\x1b[1;37m Blink\x1b[0m  ESC[5m   \x1b[5;1;33m this blinks \x1b[0m
   Press F10: it stops, and the background
   lights up: \x1b[5;44m ESC[5;44m \x1b[0m \x1b[5;30;47m ESC[5;30;47m \x1b[0m
\x1b[1;37m Reset\x1b[0m  ESC[0m
   A colour carries on until ESC[0m: into the next
   rows, the page number and the next pages too.
   So every coloured run here ends with ESC[0m.

\x1b[1;33m A rainbow\x1b[0m
   \x1b[41m     \x1b[43m     \x1b[42m     \x1b[46m     \x1b[44m     \x1b[45m     \x1b[0m
   \x1b[1;31m\xdb\xdb\xdb\xdb\xdb\x1b[33m\xdb\xdb\xdb\xdb\xdb\x1b[32m\xdb\xdb\xdb\xdb\xdb\x1b[36m\xdb\xdb\xdb\xdb\xdb\x1b[34m\xdb\xdb\xdb\xdb\xdb\x1b[35m\xdb\xdb\xdb\xdb\xdb\x1b[0m

\x1b[1;37m Small print\x1b[0m
   Only a number's first figure counts (and after
   3 or 4 the second): ESC[22m would show "2m".
                 Press F6 for the next pair."""

BRIGHT = """\
\x1b[1;33m           BRIGHT BACKGROUNDS AND F10\x1b[0m

 This pair asks for bright backgrounds: its
 layout line, {layout}, ends in 1,0.
 The top bit of a colour then lights up the
 background instead of making the cell blink,
 which gives sixteen background colours: the
 sunset around this window is made of them.

                                 PgDn for more
 Press F10 and the same bit makes cells blink:
 the sunset fades to dusk; F10 again brings
 the light back.  Each pair sets its own.

 Colour codes can set the bit too (lumora):
  \x1b[5;30;43m ESC[5;30;43m \x1b[0m  \x1b[5;30;46m ESC[5;30;46m \x1b[0m

 Tabs:\ttwo tabs in this text,\tand each shows
 as one space in lumora, as a ring in vespin.
          F6 goes round to the start again."""

KEYSLAY = Layout(16, 60, 6, 11, A(LGREEN, BLACK), 0)
assert KEYSLAY.line() == "16,60,6,11,10,0,0", "the keys text explains these numbers"

PAIRS = [
    ("1WELCOME", Layout(9, 46, 12, 18, A(WHITE, BLUE), 0), pic_welcome, WELCOME),
    ("2KEYS", KEYSLAY, pic_keys, KEYS),
    ("3COLOURS", Layout(14, 52, 7, 3, A(GREY, BLACK), 0), pic_colours, COLOURS),
    ("4BRIGHT", Layout(10, 50, 10, 27, A(WHITE, BLACK), 1), pic_bright, BRIGHT),
]

if __name__ == "__main__":
    main()
