#!/usr/bin/env python3
"""Render .DEB screen images (with page 1 of their .DET text) to PNG files.

    python3 samples/preview.py [-o DIR] [--page N] [--no-text] [--blink]
                               [--force] [FILE.DEB ...]

Without files, every .DEB beside this script is rendered.  Attribute bit 7
is shown as a bright background when the pair's layout line asks for it
(blinkflag not 0), else as blinking text caught in its visible phase;
--blink forces the latter.  The text is laid in the way lumora draws it:
colour escapes, tabs as one space, the page number line below the window.

Standard library only.  Letters come from DejaVu Sans Mono when it is
installed; box lines, shades and blocks are drawn here so that they join
the way they do on a real text screen.
"""
import argparse
import glob
import os
import struct
import sys
import zlib

CW, CH = 10, 20          # pixels per cell
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
FONTS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
    "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
]
LOW = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437(code):
    if code < 32:
        return LOW[code]
    if code == 0x7F:
        return "⌂"
    return bytes([code]).decode("cp437")


# ---------------------------------------------------------------- TrueType

class Font:
    """Just enough of a TrueType reader to rasterise monospaced glyphs."""

    def __init__(self, path):
        self.d = d = open(path, "rb").read()
        self.tab = {}
        for i in range(self.u16(4)):
            tag, _, off, _ = struct.unpack(">4sIII", d[12 + 16 * i:28 + 16 * i])
            self.tab[tag.decode("latin-1")] = off
        head, hhea = self.tab["head"], self.tab["hhea"]
        self.longloca = self.s16(head + 50) == 1
        self.asc, self.desc = self.s16(hhea + 4), self.s16(hhea + 6)
        self.advance = self.u16(self.tab["hmtx"])
        cmap = self.tab["cmap"]
        self.sub = None
        for i in range(self.u16(cmap + 2)):
            pid, eid, off = struct.unpack(">HHI", d[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
            if pid == 3 and eid == 1 and self.u16(cmap + off) == 4:
                self.sub = cmap + off
        if self.sub is None:
            raise ValueError("no unicode cmap")

    def u16(self, o):
        return struct.unpack(">H", self.d[o:o + 2])[0]

    def s16(self, o):
        return struct.unpack(">h", self.d[o:o + 2])[0]

    def index(self, cp):
        s = self.sub
        n = self.u16(s + 6) // 2
        ends, starts = s + 14, s + 16 + 2 * n
        deltas, ranges = starts + 2 * n, starts + 4 * n
        for i in range(n):
            if self.u16(ends + 2 * i) >= cp:
                start = self.u16(starts + 2 * i)
                if start > cp:
                    return 0
                delta, ro = self.u16(deltas + 2 * i), self.u16(ranges + 2 * i)
                if ro == 0:
                    return (cp + delta) & 0xFFFF
                g = self.u16(ranges + 2 * i + ro + 2 * (cp - start))
                return (g + delta) & 0xFFFF if g else 0
        return 0

    def glyphrange(self, g):
        loca = self.tab["loca"]
        if self.longloca:
            a, b = struct.unpack(">II", self.d[loca + 4 * g:loca + 4 * g + 8])
        else:
            a, b = (2 * v for v in struct.unpack(">HH", self.d[loca + 2 * g:loca + 2 * g + 4]))
        return self.tab["glyf"] + a, b - a

    def contours(self, g, dx=0, dy=0):
        off, size = self.glyphrange(g)
        if size == 0:
            return []
        n = self.s16(off)
        if n < 0:
            return self.composite(off + 10, dx, dy)
        endpts = [self.u16(off + 10 + 2 * i) for i in range(n)]
        npts = endpts[-1] + 1
        p = off + 10 + 2 * n
        p += 2 + self.u16(p)
        flags = []
        while len(flags) < npts:
            f = self.d[p]
            p += 1
            flags.append(f)
            if f & 8:
                flags.extend([f] * self.d[p])
                p += 1
        coords = []
        for short, same in ((2, 16), (4, 32)):
            v, vals = 0, []
            for f in flags:
                if f & short:
                    step = self.d[p]
                    p += 1
                    v += step if f & same else -step
                elif not f & same:
                    v += self.s16(p)
                    p += 2
                vals.append(v)
            coords.append(vals)
        out, first = [], 0
        for e in endpts:
            out.append([(coords[0][i] + dx, coords[1][i] + dy, flags[i] & 1)
                        for i in range(first, e + 1)])
            first = e + 1
        return out

    def composite(self, p, dx, dy):
        out = []
        while True:
            f, g = self.u16(p), self.u16(p + 2)
            p += 4
            if f & 1:
                a, b = self.s16(p), self.s16(p + 2)
                p += 4
            else:
                a, b = struct.unpack(">bb", self.d[p:p + 2])
                p += 2
            p += 2 if f & 8 else 4 if f & 0x40 else 8 if f & 0x80 else 0
            out += self.contours(g, dx + (a if f & 2 else 0), dy + (b if f & 2 else 0))
            if not f & 0x20:
                return out

    def raster(self, cp, w, h, ss=4):
        """Coverage 0..1 per pixel, row-major, for a w x h cell."""
        sx, sy = w / self.advance, h / (self.asc - self.desc)
        edges = []
        for cont in self.contours(self.index(cp)):
            pts = flatten(cont)
            for i in range(len(pts)):
                (x0, y0), (x1, y1) = pts[i - 1], pts[i]
                y0, y1 = (self.asc - y0) * sy, (self.asc - y1) * sy
                x0, x1 = x0 * sx, x1 * sx
                if y0 != y1:
                    edges.append((x0, y0, x1, y1))
        cov = [0.0] * (w * h)
        unit = 1.0 / (ss * ss)
        for row in range(h * ss):
            y = (row + 0.5) / ss
            xs = []
            for x0, y0, x1, y1 in edges:
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append((x0 + (y - y0) * (x1 - x0) / (y1 - y0), 1 if y1 > y0 else -1))
            xs.sort()
            wind = 0
            for i in range(len(xs) - 1):
                wind += xs[i][1]
                if wind:
                    a, b = xs[i][0], xs[i + 1][0]
                    for sub in range(max(0, int(a * ss + 0.5)), min(w * ss, int(b * ss + 0.5))):
                        cov[(row // ss) * w + sub // ss] += unit
        return [min(1.0, c) for c in cov]


def flatten(cont):
    """Quadratic contour to a closed polygon."""
    pts = []
    n = len(cont)
    start = next((i for i in range(n) if cont[i][2]), None)
    if start is None:
        cont = [((cont[i][0] + cont[(i + 1) % n][0]) / 2,
                 (cont[i][1] + cont[(i + 1) % n][1]) / 2, 1) if k else cont[i]
                for i in range(n) for k in (0, 1)]
        n, start = len(cont), 1
    seq = cont[start:] + cont[:start] + [cont[start]]
    prev = seq[0]
    pts.append(prev[:2])
    ctrl = None
    for q in seq[1:]:
        if q[2]:
            if ctrl is None:
                pts.append(q[:2])
            else:
                pts += bezier(prev, ctrl, q)
                ctrl = None
            prev = q
        else:
            if ctrl is not None:
                mid = ((ctrl[0] + q[0]) / 2, (ctrl[1] + q[1]) / 2, 1)
                pts += bezier(prev, ctrl, mid)
                prev = mid
            ctrl = q
    return pts


def bezier(a, c, b, steps=6):
    return [((1 - t) ** 2 * a[0] + 2 * t * (1 - t) * c[0] + t * t * b[0],
             (1 - t) ** 2 * a[1] + 2 * t * (1 - t) * c[1] + t * t * b[1])
            for t in (k / steps for k in range(1, steps + 1))]


# ------------------------------------------------ box, shade, block glyphs

# up, down, left, right arms: 0 none, 1 single, 2 double
BOX = {
    0xB3: (1, 1, 0, 0), 0xB4: (1, 1, 1, 0), 0xB5: (1, 1, 2, 0), 0xB6: (2, 2, 1, 0),
    0xB7: (0, 2, 1, 0), 0xB8: (0, 1, 2, 0), 0xB9: (2, 2, 2, 0), 0xBA: (2, 2, 0, 0),
    0xBB: (0, 2, 2, 0), 0xBC: (2, 0, 2, 0), 0xBD: (2, 0, 1, 0), 0xBE: (1, 0, 2, 0),
    0xBF: (0, 1, 1, 0), 0xC0: (1, 0, 0, 1), 0xC1: (1, 0, 1, 1), 0xC2: (0, 1, 1, 1),
    0xC3: (1, 1, 0, 1), 0xC4: (0, 0, 1, 1), 0xC5: (1, 1, 1, 1), 0xC6: (1, 1, 0, 2),
    0xC7: (2, 2, 0, 1), 0xC8: (2, 0, 0, 2), 0xC9: (0, 2, 0, 2), 0xCA: (2, 0, 2, 2),
    0xCB: (0, 2, 2, 2), 0xCC: (2, 2, 0, 2), 0xCD: (0, 0, 2, 2), 0xCE: (2, 2, 2, 2),
    0xCF: (1, 0, 2, 2), 0xD0: (2, 0, 1, 1), 0xD1: (0, 1, 2, 2), 0xD2: (0, 2, 1, 1),
    0xD3: (2, 0, 0, 1), 0xD4: (1, 0, 0, 2), 0xD5: (0, 1, 0, 2), 0xD6: (0, 2, 0, 1),
    0xD7: (2, 2, 1, 1), 0xD8: (1, 1, 2, 2), 0xD9: (1, 0, 1, 0), 0xDA: (0, 1, 0, 1),
}
LX = {-1: 2, 0: 4, 1: 6}     # left edge of a 2-pixel vertical line
LY = {-1: 6, 0: 9, 1: 12}    # top edge of a 2-pixel horizontal line


def boxmask(arms):
    m = [0.0] * (CW * CH)

    def rect(x0, y0, x1, y1):
        for y in range(max(0, y0), min(CH, y1)):
            for x in range(max(0, x0), min(CW, x1)):
                m[y * CW + x] = 1.0

    up, down, left, right = arms
    vdouble = 2 in (up, down)
    hdouble = 2 in (left, right)

    for arm, style in (("r", right), ("l", left), ("d", down), ("u", up)):
        if not style:
            continue
        for e in ((-1, 1) if style == 2 else (0,)):
            if arm in "rl":
                y = LY[e]
                if e == 0:
                    x = LX[1] if (arm == "r" and vdouble) else LX[-1] if vdouble else LX[0]
                else:
                    near = up if e < 0 else down
                    far = down if e < 0 else up
                    sign = 1 if arm == "r" else -1
                    if near:
                        x = LX[sign] if near == 2 else LX[0]
                    elif far:
                        x = LX[-sign] if far == 2 else LX[0]
                    else:
                        x = LX[0]
                if arm == "r":
                    rect(x, y, CW, y + 2)
                else:
                    rect(0, y, x + 2, y + 2)
            else:
                x = LX[e]
                if e == 0:
                    y = LY[1] if (arm == "d" and hdouble) else LY[-1] if hdouble else LY[0]
                else:
                    near = left if e < 0 else right
                    far = right if e < 0 else left
                    sign = 1 if arm == "d" else -1
                    if near:
                        y = LY[sign] if near == 2 else LY[0]
                    elif far:
                        y = LY[-sign] if far == 2 else LY[0]
                    else:
                        y = LY[0]
                if arm == "d":
                    rect(x, y, x + 2, CH)
                else:
                    rect(x, 0, x + 2, y + 2)
    return m


def shademask(code):
    m = []
    for y in range(CH):
        for x in range(CW):
            if code == 0xB0:
                on = (x % 4 == (0 if y % 4 < 2 else 2)) and y % 2 == 0
            elif code == 0xB1:
                on = (x // 1 + y // 2) % 2 == 0
            elif code == 0xB2:
                on = not ((x % 4 == (0 if y % 4 < 2 else 2)) and y % 2 == 0)
            elif code == 0xDB:
                on = True
            elif code == 0xDC:
                on = y >= CH // 2
            elif code == 0xDF:
                on = y < CH // 2
            elif code == 0xDD:
                on = x < CW // 2
            else:  # 0xDE
                on = x >= CW // 2
            m.append(1.0 if on else 0.0)
    return m


class Glyphs:
    def __init__(self):
        self.cache = {}
        self.font = None
        for path in FONTS:
            if os.path.exists(path):
                try:
                    self.font = Font(path)
                    break
                except (ValueError, KeyError, struct.error):
                    pass

    def mask(self, code):
        if code not in self.cache:
            if code in BOX:
                m = boxmask(BOX[code])
            elif code in (0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF):
                m = shademask(code)
            elif code in (0, 0x20, 0xFF):
                m = [0.0] * (CW * CH)
            elif self.font:
                m = self.font.raster(ord(cp437(code)), CW, CH)
            else:  # no font: a small block so text areas still show
                m = [1.0 if 3 <= y < 15 and 2 <= x < 8 else 0.0
                     for y in range(CH) for x in range(CW)]
            self.cache[code] = m
        return self.cache[code]


# ------------------------------------------------------------ the document

def readlayout(detpath):
    try:
        raw = open(detpath, "rb").read()
    except OSError:
        return None, []
    raw = raw.split(b"\x1a")[0].replace(b"\r", b"")
    head, _, rest = raw.partition(b"\n")
    vals = [int(v) for v in head.split(b",")]
    return vals, rest.split(b"\n")


def overlay(cells, vals, lines, page):
    """Draw the window as lumora does, escapes and all (from a fresh load)."""
    rows, cols, top, left, docattr = vals[:5]
    attr = docattr & 0xFF
    bold = blink = 0
    pcmap = [0, 4, 2, 6, 1, 5, 3, 7]
    first = (page - 1) * rows
    while len(lines) < first + rows:
        lines.append(b"")
    # rows drawn before the shown page set the attribute this page starts in
    for idx in range(0, first + rows):
        line = lines[idx]
        pos, ended = 0, False
        for k in range(cols):
            while pos < len(line) and line[pos] == 0x1B:
                pos += 1
                while pos < len(line) and line[pos] in b"[;":
                    pos += 1
                    p = line[pos:pos + 2]
                    c0 = p[:1]
                    c1 = p[1:2]
                    used = 1
                    if c0 == b"0":
                        attr, bold, blink = docattr & 0xFF, 0, 0
                    elif c0 == b"1":
                        bold = 8
                    elif c0 == b"3":
                        used = 2
                        if c1 and 48 <= c1[0] <= 55:
                            attr = (attr & 0xF0) | pcmap[c1[0] - 48]
                        else:
                            attr |= 7
                    elif c0 == b"4":
                        used = 2
                        if c1 and 48 <= c1[0] <= 55:
                            attr = (attr & 0x0F) | (pcmap[c1[0] - 48] << 4)
                        else:
                            attr |= 0x70
                    elif c0 == b"5":
                        blink = 0x80
                    elif c0 == b"7":
                        attr = ((attr << 4) | (attr >> 4)) & 0xFF
                    elif c0 == b"8":
                        attr |= attr >> 4
                    attr |= bold | blink
                    pos += used
                    if not (pos < len(line) and line[pos:pos + 1] == b";"):
                        break
                if pos < len(line) and line[pos:pos + 1] in (b"m", b"M"):
                    pos += 1
            ch = line[pos] if pos < len(line) else 0
            if ch == 9:
                ch = 0x20
            if ch in (0, 10, 13):
                ended = True
            if ended:
                ch = 0x20
            else:
                pos += 1
            if idx >= first:
                r = top + idx - first
                if 1 <= r <= 25 and 1 <= left + k <= 80:
                    cells[(r - 1) * 80 + left + k - 1] = (ch, attr)
    text = ("- %d -" % page).encode()
    margin = (cols - len(text)) // 2
    text = (b" " * margin + text).ljust(cols)
    r = top + rows
    for k in range(cols):
        if 1 <= r <= 25 and 1 <= left + k <= 80:
            cells[(r - 1) * 80 + left + k - 1] = (text[k], attr)


# -------------------------------------------------------------------- PNG

def render(cells, bright, glyphs):
    w, h = 80 * CW, 25 * CH
    rows = [bytearray(w * 3) for _ in range(h)]
    for i, (ch, attr) in enumerate(cells):
        fg, bg = attr & 15, (attr >> 4) & 7
        if attr & 0x80 and bright:
            bg += 8
        m = glyphs.mask(ch)
        f, b = PALETTE[fg], PALETTE[bg]
        x0, y0 = (i % 80) * CW, (i // 80) * CH
        for y in range(CH):
            row = rows[y0 + y]
            for x in range(CW):
                a = m[y * CW + x]
                o = (x0 + x) * 3
                row[o] = int(b[0] + (f[0] - b[0]) * a)
                row[o + 1] = int(b[1] + (f[1] - b[1]) * a)
                row[o + 2] = int(b[2] + (f[2] - b[2]) * a)
    return w, h, rows


def writepng(path, w, h, rows):
    raw = b"".join(b"\0" + bytes(r) for r in rows)

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description="render .DEB pictures to PNG")
    ap.add_argument("files", nargs="*")
    # a folder of the user's own: a fixed name in /tmp is anyone's
    ap.add_argument("-o", "--outdir", default="preview")
    ap.add_argument("--page", type=int, default=1)
    ap.add_argument("--no-text", action="store_true")
    ap.add_argument("--blink", action="store_true")
    ap.add_argument("--force", action="store_true", help="replace PNG files already there")
    args = ap.parse_args()
    files = args.files or sorted(glob.glob(os.path.join(here, "*.DEB")))
    os.makedirs(args.outdir, exist_ok=True)
    glyphs = Glyphs()
    failed = False
    for deb in files:
        data = open(deb, "rb").read()
        if len(data) < 4007:
            print("%s: too short (%d bytes)" % (deb, len(data)), file=sys.stderr)
            continue
        img = data[7:4007]
        cells = [(img[2 * i], img[2 * i + 1]) for i in range(2000)]
        vals, lines = readlayout(os.path.splitext(deb)[0] + ".DET")
        bright = bool(vals and vals[5]) and not args.blink
        if vals and not args.no_text:
            overlay(cells, vals, lines, args.page)
        out = os.path.join(args.outdir, os.path.splitext(os.path.basename(deb))[0] + ".png")
        if os.path.exists(out) and not args.force:
            print("%s: exists (--force replaces it)" % out, file=sys.stderr)
            failed = True
            continue
        # written beside it and renamed: a failed write leaves the old whole
        part = out + ".part"
        try:
            writepng(part, *render(cells, bright, glyphs))
            os.replace(part, out)
        except OSError as e:
            print("%s: %s" % (out, e.strerror), file=sys.stderr)
            if os.path.exists(part):
                os.remove(part)
            failed = True
            continue
        print(out)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
