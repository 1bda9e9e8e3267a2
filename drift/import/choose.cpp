#include "import/choose.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace drift {

namespace {

// The parts of a cell the eye tells apart from a few steps back, each
// part's light the mean of its pixels.
struct cellparts {
    int n = 0;
    float t[CELLW * CELLH][3];
    float px[CELLH][CELLW][3];  // every pixel, encoded
    float ps[3] = {}, pp = 0;   // their sum, and the sum of their squares
    // The 4x4 blocks an eye a few steps back averages, on the screen's
    // grid: a cell's 9 columns cut 3 or 4 of them, the ones at its edges
    // shared with the neighbours, whose light is taken as wanted.
    int phase = 0, blocks = 0;
    int inside[4] = {};              // the cell's pixels in each block
    float outside[4][4][3] = {};     // [row][block] the light the neighbours give
    float want[4][4][3] = {};        // [row][block] the block wanted, encoded
};

constexpr int BLOCK = 4;

// Where the blocks fall in a cell of the column: the first column of each
// block's part of the cell, and one past its last.
void blockspan(int col, int j, int &lo, int &hi) {
    int x = col * CELLW, k0 = x / BLOCK;
    lo = std::max(x, (k0 + j) * BLOCK) - x;
    hi = std::min(x + CELLW, (k0 + j + 1) * BLOCK) - x;
}
int blocksof(int col) { return (col * CELLW + CELLW - 1) / BLOCK - col * CELLW / BLOCK + 1; }

float encoded(float c);

// encoded() through a table, for the image's pixels
struct encoding {
    float v[4097];
    encoding() {
        for (int i = 0; i <= 4096; i++) v[i] = encoded(static_cast<float>(i) / 4096);
    }
    float operator()(float c) const {
        float x = std::clamp(c, 0.0f, 1.0f) * 4096;
        int i = std::min(static_cast<int>(x), 4095);
        return v[i] + (x - static_cast<float>(i)) * (v[i + 1] - v[i]);
    }
};
const encoding &encode() {
    static const encoding e;
    return e;
}

void partsof(const lightscreen &s, const glyphset &g, int col, int row, cellparts &out) {
    const encoding &enc = encode();
    for (int y = 0; y < CELLH; y++) {
            const float *p = s.at(col * CELLW, row * CELLH + y);
            for (int x = 0; x < CELLW; x++)
                for (int k = 0; k < 3; k++) out.px[y][x][k] = enc(p[x * 3 + k]);
        }
    out.ps[0] = out.ps[1] = out.ps[2] = out.pp = 0;
    for (int y = 0; y < CELLH; y++)
        for (int x = 0; x < CELLW; x++)
            for (int k = 0; k < 3; k++) {
                out.ps[k] += out.px[y][x][k];
                out.pp += out.px[y][x][k] * out.px[y][x][k];
            }
    int pw = CELLW / g.cols, ph = CELLH / g.rows;
    out.n = g.cols * g.rows;
    float scale = 1.0f / static_cast<float>(pw * ph);
    for (int py = 0; py < g.rows; py++)
        for (int px = 0; px < g.cols; px++) {
            float sum[3] = {0, 0, 0};
            for (int y = 0; y < ph; y++) {
                const float *p = s.at(col * CELLW + px * pw, row * CELLH + py * ph + y);
                for (int x = 0; x < pw; x++)
                    for (int k = 0; k < 3; k++) sum[k] += p[x * 3 + k];
            }
            float *t = out.t[py * g.cols + px];
            for (int k = 0; k < 3; k++) t[k] = sum[k] * scale;
        }
    out.phase = col % 4;
    out.blocks = blocksof(col);
    int x0 = col * CELLW;
    for (int j = 0; j < out.blocks; j++) {
        int lo, hi;
        blockspan(col, j, lo, hi);
        out.inside[j] = (hi - lo) * BLOCK;
        int b0 = (x0 / BLOCK + j) * BLOCK;
        for (int r = 0; r < CELLH / BLOCK; r++) {
            float in[3] = {0, 0, 0}, outl[3] = {0, 0, 0};
            for (int y = 0; y < BLOCK; y++) {
                const float *p = s.at(b0, row * CELLH + r * BLOCK + y);
                for (int x = 0; x < BLOCK; x++)
                    for (int k = 0; k < 3; k++)
                        (b0 + x >= x0 + lo && b0 + x < x0 + hi ? in : outl)[k] += p[x * 3 + k];
            }
            for (int k = 0; k < 3; k++) {
                out.outside[r][j][k] = outl[k];
                out.want[r][j][k] = enc((in[k] + outl[k]) / (BLOCK * BLOCK));
            }
        }
    }
}

struct candidate {
    float error;
    uint32_t seq; // the order it was found in: of equal errors the first stays
    uint16_t glyph;
    uint8_t fg, bg;
};
// whether a is the better of two (a heap by it keeps the worst on top)
bool better(const candidate &a, const candidate &b) { return a.error < b.error || (a.error == b.error && a.seq < b.seq); }

// What squared error in light needs of the parts: no loop over the parts
// per pair of colours.
struct sums {
    float n, e0, q[3];  // parts, sum of |t|^2, sum of t
};

// What of the pair error depends on the palette alone: for each fg, bg,
// |fg - bg|^2 and (fg - bg).bg; and |bg|^2.
struct palettesums {
    float dd[16][16], db[16][16], bb[16];
    palettesums() {
        for (int f = 0; f < 16; f++)
            for (int b = 0; b < 16; b++) {
                dd[f][b] = db[f][b] = 0;
                for (int k = 0; k < 3; k++) {
                    float d = vgalight[f][k] - vgalight[b][k];
                    dd[f][b] += d * d;
                    db[f][b] += d * vgalight[b][k];
                }
            }
        for (int b = 0; b < 16; b++) bb[b] = dd[b][0]; // black is 0
    }
};
const palettesums &palette() {
    static const palettesums p;
    return p;
}

// The palette indexes nearest a colour in light, nearest first (ties to
// the lower index).
void nearest(const float *c, int count, int limit, int *out) {
    float best[16];
    int n = 0;
    for (int i = 0; i < count; i++) {
        float e = 0;
        for (int k = 0; k < 3; k++) e += (vgalight[i][k] - c[k]) * (vgalight[i][k] - c[k]);
        if (n == limit && e >= best[n - 1]) continue;
        int at = n < limit ? n++ : n - 1;
        while (at > 0 && best[at - 1] > e) {
            best[at] = best[at - 1];
            out[at] = out[at - 1];
            at--;
        }
        best[at] = e;
        out[at] = i;
    }
}

// Light as the sRGB curve encodes it, 0..1: about even steps of
// lightness, where the eye (and the benchmark's SSIM) compares.
float encoded(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

// How much better a letter must look before it is taken: letters read as
// words, and a photo full of them reads as noise (the benchmark's scores
// hardly move between 1.35 and 3, the pictures lose their letters).
constexpr float LETTERCOST = 3.0f;
// Candidates the light error keeps for the comparison the eye makes, and
// the colours tried each side of a glyph's ideal pair.
constexpr int SHORTLIST = 48, NEAREST = 6;
// The weights of that comparison (measured on the benchmark's images):
// the pixels themselves, close up, against the parts seen from a few
// steps back; and the likeness of the cell's light and contrast (SSIM's
// terms) against the squared error.
constexpr float CLOSEUP = 3.0f, LIKENESS = 0.9f, LIKENESSSCALE = 0.03f;

// SSIM of the parts a candidate draws against the parts wanted, summed
// over the three channels (3 for a perfect likeness).
float likeness(const float (*got)[3], const float (*want)[3], int n) {
    float sum = 0;
    for (int ch = 0; ch < 3; ch++) {
        float mx = 0, my = 0, xx = 0, yy = 0, xy = 0;
        for (int i = 0; i < n; i++) {
            float x = got[i][ch], y = want[i][ch];
            mx += x, my += y, xx += x * x, yy += y * y, xy += x * y;
        }
        float k = static_cast<float>(n);
        mx /= k, my /= k;
        xx = xx / k - mx * mx, yy = yy / k - my * my, xy = xy / k - mx * my;
        const float c1 = 0.0001f, c2 = 0.0009f;
        sum += ((2 * mx * my + c1) * (2 * xy + c2)) / ((mx * mx + my * my + c1) * (xx + yy + c2));
    }
    return sum;
}

// Every pair of colours mixed in each proportion a part can show, as
// encoded light: the comparison then takes no powers.
struct mixes {
    int levels;
    std::vector<float> v; // [fg][bg][inked][channel]
    explicit mixes(const glyphset &g) : levels((CELLW / g.cols) * (CELLH / g.rows) + 1) {
        v.resize(static_cast<size_t>(16 * 16 * levels * 3));
        for (int f = 0; f < 16; f++)
            for (int b = 0; b < 16; b++)
                for (int n = 0; n < levels; n++)
                    for (int ch = 0; ch < 3; ch++) {
                        float cv = static_cast<float>(n) / static_cast<float>(levels - 1);
                        v[static_cast<size_t>(((f * 16 + b) * levels + n) * 3 + ch)] =
                            encoded(vgalight[b][ch] + cv * (vgalight[f][ch] - vgalight[b][ch]));
                    }
    }
    const float *at(int f, int b, int n) const { return &v[static_cast<size_t>(((f * 16 + b) * levels + n) * 3)]; }
};

struct chooser {
    const glyphset &g;
    const chooseoptions &o;
    int backgrounds;
    mixes mix{g};

    // each glyph's inked pixels in each block, for each of the four ways
    // the blocks fall on a cell: [glyph][phase][row][block]
    std::vector<std::array<uint8_t, 64>> blockink = inks(g);
    static std::vector<std::array<uint8_t, 64>> inks(const glyphset &gs) {
        std::vector<std::array<uint8_t, 64>> v(gs.glyphs.size());
        for (size_t i = 0; i < gs.glyphs.size(); i++)
            for (int ph = 0; ph < 4; ph++)
                for (int j = 0; j < blocksof(ph); j++) {
                    int lo, hi;
                    blockspan(ph, j, lo, hi);
                    for (int r = 0; r < CELLH / BLOCK; r++) {
                        int n = 0;
                        for (int y = r * BLOCK; y < r * BLOCK + BLOCK; y++)
                            for (int x = lo; x < hi; x++) n += gs.glyphs[i].ink[y][x];
                        v[i][static_cast<size_t>((ph * 4 + r) * 4 + j)] = static_cast<uint8_t>(n);
                    }
                }
        return v;
    }

    // How unlike the blocks wanted a candidate looks: the blocks from a
    // few steps back, its pixels close up, and its likeness, in encoded
    // light.
    float looks(const candidate &k, const cellparts &t, const float *inksum, float inkn) const {
        const float *fe = mix.at(k.fg, k.bg, mix.levels - 1), *be = mix.at(k.fg, k.bg, 0);
        const encoding &enc = encode();
        const uint8_t *ink = &blockink[static_cast<size_t>(k.glyph)][static_cast<size_t>(t.phase * 16)];
        float got[16][3], want[16][3];
        float far = 0;
        int n = 0;
        for (int r = 0; r < CELLH / BLOCK; r++)
            for (int j = 0; j < t.blocks; j++, n++) {
                float inked = ink[r * 4 + j], bare = static_cast<float>(t.inside[j]) - inked;
                for (int ch = 0; ch < 3; ch++) {
                    float l = (inked * vgalight[k.fg][ch] + bare * vgalight[k.bg][ch] + t.outside[r][j][ch]) /
                              (BLOCK * BLOCK);
                    got[n][ch] = enc(l);
                    want[n][ch] = t.want[r][j][ch];
                    float d = got[n][ch] - want[n][ch];
                    far += d * d;
                }
            }
        // the pixels' squared error through the cell's sums: the glyph's
        // inked pixels' sum once a glyph, not a pass over them a candidate
        float close = t.pp;
        for (int ch = 0; ch < 3; ch++)
            close += -2 * fe[ch] * inksum[ch] - 2 * be[ch] * (t.ps[ch] - inksum[ch]) + inkn * fe[ch] * fe[ch] +
                     (CELLW * CELLH - inkn) * be[ch] * be[ch];
        float nn = static_cast<float>(n);
        float e = far + CLOSEUP * close * nn / (CELLW * CELLH);
        return (1 - LIKENESS) * e + LIKENESS * LIKENESSSCALE * nn * (3 - likeness(got, want, n));
    }

    // Each glyph's ideal colours, solved by least squares in light, then
    // the palette colours nearest them; the best of those compared as the
    // eye compares, in encoded light. plain: every pair, least squares in
    // light, nothing more.
    candidate best(const cellparts &t, std::array<candidate, SHORTLIST> *keep_out = nullptr, int *kept_out = nullptr) const {
        sums s{};
        s.n = static_cast<float>(t.n);
        for (int i = 0; i < t.n; i++)
            for (int k = 0; k < 3; k++) {
                s.e0 += t.t[i][k] * t.t[i][k];
                s.q[k] += t.t[i][k];
            }
        // the squared error of glyph g in fg over bg is
        //   e0 + (n|bg|^2 - 2 bg.q) + 2 s1 (fg-bg).bg - 2 (fg.p - bg.p) + s2 |fg-bg|^2
        // where p is the glyph's cover times the parts: a few numbers a pair
        const palettesums &ps = palette();
        float base[16];
        for (int b = 0; b < 16; b++) {
            base[b] = s.e0 + s.n * ps.bb[b];
            for (int k = 0; k < 3; k++) base[b] -= 2 * vgalight[b][k] * s.q[k];
        }
        std::array<candidate, SHORTLIST> list{};
        int kept = 0;
        int limit = o.plain ? 1 : SHORTLIST;
        // the best limit candidates, a heap with the worst on top until
        // they are sorted at the end
        uint32_t seq = 0;
        auto keep = [&](float error, size_t glyph, int f, int b) {
            candidate c{error, seq++, static_cast<uint16_t>(glyph), static_cast<uint8_t>(f), static_cast<uint8_t>(b)};
            if (kept == limit) {
                if (error >= list[0].error) return;
                std::pop_heap(list.begin(), list.begin() + kept, better);
                list[static_cast<size_t>(kept - 1)] = c;
            } else {
                list[static_cast<size_t>(kept++)] = c;
            }
            std::push_heap(list.begin(), list.begin() + kept, better);
        };
        int near = NEAREST, nearbg = std::min(NEAREST, backgrounds);
        for (size_t gi = 0; gi < g.glyphs.size(); gi++) {
            const glyphshape &gl = g.glyphs[gi];
            float p[3] = {0, 0, 0};
            for (int i = 0; i < t.n; i++)
                if (float c = gl.cover[static_cast<size_t>(i)]; c > 0)
                    for (int k = 0; k < 3; k++) p[k] += c * t.t[i][k];
            float pp[16];
            for (int c = 0; c < 16; c++) pp[c] = vgalight[c][0] * p[0] + vgalight[c][1] * p[1] + vgalight[c][2] * p[2];
            auto pairerror = [&](int f, int b) {
                return base[b] + 2 * gl.s1 * ps.db[f][b] - 2 * (pp[f] - pp[b]) + gl.s2 * ps.dd[f][b];
            };
            float det = s.n * gl.s2 - gl.s1 * gl.s1;
            if (o.plain || det < 1e-3f * s.n * s.n) {
                // an even glyph (space, full block) has no ideal pair, only a
                // mix; a blank's foreground and a solid's background do not
                // show, and one of each is enough for the shortlist
                bool blank = !o.plain && gl.s1 < 1e-3f, solid = !o.plain && gl.s1 > s.n - 1e-3f;
                for (int f = 0; f < 16; f++)
                    for (int b = 0; b < backgrounds; b++)
                        if ((!blank || f == b) && (!solid || b == 0))
                            keep(pairerror(f, b), gi, f, b);
                continue;
            }
            // the glyph's ideal pair of any colours, then the palette's
            // colours nearest each
            float fstar[3], bstar[3];
            for (int k = 0; k < 3; k++) {
                bstar[k] = (gl.s2 * s.q[k] - gl.s1 * p[k]) / det;
                fstar[k] = bstar[k] + (s.n * p[k] - gl.s1 * s.q[k]) / det;
            }
            int fs[16], bs[16];
            nearest(fstar, 16, near, fs);
            nearest(bstar, backgrounds, nearbg, bs);
            for (int fi = 0; fi < near; fi++)
                for (int bi = 0; bi < nearbg; bi++)
                    if (int f = fs[fi], b = bs[bi]; f != b)
                        keep(pairerror(f, b), gi, f, b);
        }
        std::sort_heap(list.begin(), list.begin() + kept, better);
        if (o.plain) return list[0];
        if (keep_out) *keep_out = list, *kept_out = kept;
        candidate pick = list[0];
        float least = -1;
        int16_t slot[256]; // where a glyph's sums are, by glyph (at most 256)
        std::fill(std::begin(slot), std::end(slot), int16_t(-1));
        int seen = 0;
        float seensum[SHORTLIST][3], seenn[SHORTLIST];
        for (int c = 0; c < kept; c++) {
            const candidate &k = list[static_cast<size_t>(c)];
            const glyphshape &gl = g.glyphs[static_cast<size_t>(k.glyph)];
            int at = slot[k.glyph];
            if (at < 0) {
                at = slot[k.glyph] = static_cast<int16_t>(seen++);
                float *sum = seensum[at];
                sum[0] = sum[1] = sum[2] = 0;
                int n = 0;
                for (int y = 0; y < CELLH; y++)
                    for (int x = 0; x < CELLW; x++)
                        if (gl.ink[y][x]) {
                            n++;
                            for (int ch = 0; ch < 3; ch++) sum[ch] += t.px[y][x][ch];
                        }
                seenn[at] = static_cast<float>(n);
            }
            float e = looks(k, t, seensum[at], seenn[at]);
            if (gl.letter) e *= LETTERCOST;
            if (least < 0 || e < least) {
                least = e;
                pick = k;
            }
        }
        return pick;
    }
};

constexpr int BW = SCREENW / BLOCK, BH = SCREENH / BLOCK;

// The light of block (bx, by) as the chosen cells draw it, summed over its
// pixels, leaving out the cell in column skip: no picture kept, each
// block's share of a cell counted from the glyph's pixels.
void blocksum(const glyphset &g, const std::vector<candidate> &chosen, int bx, int by, int skip, float *out) {
    out[0] = out[1] = out[2] = 0;
    int row = by / (CELLH / BLOCK), r = by % (CELLH / BLOCK);
    for (int col = bx * BLOCK / CELLW; col <= (bx * BLOCK + BLOCK - 1) / CELLW; col++) {
        if (col == skip) continue;
        int lo = std::max(bx * BLOCK, col * CELLW) - col * CELLW, hi = std::min(bx * BLOCK + BLOCK, col * CELLW + CELLW) - col * CELLW;
        const candidate &c = chosen[static_cast<size_t>(row * PAGECOLS + col)];
        const glyphshape &gl = g.glyphs[static_cast<size_t>(c.glyph)];
        int n = 0;
        for (int y = r * BLOCK; y < r * BLOCK + BLOCK; y++)
            for (int x = lo; x < hi; x++) n += gl.ink[y][x];
        float inked = static_cast<float>(n), bare = static_cast<float>((hi - lo) * BLOCK - n);
        for (int k = 0; k < 3; k++) out[k] += inked * vgalight[c.fg][k] + bare * vgalight[c.bg][k];
    }
}
// How far round a cell its window reaches, in blocks, and how its weight
// falls off (the score's window is 11 blocks, its sigma 1.5, but centred
// on every block: a cell's blocks are seen by windows this wide).
constexpr int REACH = 4;
constexpr float SIGMA = 3.0f;

// Cells two rows or three columns apart do not see each other's blocks:
// the second pass chooses each of these six classes at once, the rest
// held still; twice round, as the first round's picks move the second's.
constexpr int CLASSES = 6, ROUNDS = 2;
int classof(int row, int col) { return (row % 2) * 3 + col % 3; }

// The second pass: each cell chosen again from its shortlist given its
// neighbours' picks, by the likeness of the blocks round it.
struct neighbourhood {
    const glyphset &g;
    const chooser &ch;
    const lightscreen &s;
    std::vector<float> want = std::vector<float>(static_cast<size_t>(BW * BH * 3)), got = want; // encoded blocks
    float wt[2 * 16 + 1];

    neighbourhood(const glyphset &gs, const chooser &c, const lightscreen &screen) : g(gs), ch(c), s(screen) {
        const encoding &enc = encode();
        for (int by = 0; by < BH; by++)
            for (int bx = 0; bx < BW; bx++)
                for (int k = 0; k < 3; k++) {
                    float sum = 0;
                    for (int y = 0; y < BLOCK; y++)
                        for (int x = 0; x < BLOCK; x++) sum += s.at(bx * BLOCK + x, by * BLOCK + y)[k];
                    want[static_cast<size_t>((by * BW + bx) * 3 + k)] = enc(sum / (BLOCK * BLOCK));
                }
        for (int d = -16; d <= 16; d++) wt[d + 16] = std::exp(-static_cast<float>(d * d) / (2 * SIGMA * SIGMA));
    }
    float weight(float dx, float dy) const {
        int ix = static_cast<int>(std::lround(dx)), iy = static_cast<int>(std::lround(dy));
        return wt[std::clamp(ix, -16, 16) + 16] * wt[std::clamp(iy, -16, 16) + 16];
    }

    // the blocks drawn, of the cells of one class (or all, cls -1)
    void redraw(const std::vector<candidate> &chosen, int cls) {
        const encoding &enc = encode();
        for (int row = 0; row < PAGEROWS; row++)
            for (int col = 0; col < PAGECOLS; col++) {
                if (cls >= 0 && classof(row, col) != cls) continue;
                int k0 = col * CELLW / BLOCK;
                for (int by = row * 4; by < row * 4 + 4; by++)
                    for (int bx = k0; bx < k0 + blocksof(col); bx++) {
                        float sum[3];
                        blocksum(g, chosen, bx, by, -1, sum);
                        for (int k = 0; k < 3; k++) got[static_cast<size_t>((by * BW + bx) * 3 + k)] = enc(sum[k] / (BLOCK * BLOCK));
                    }
            }
    }

    candidate rechoose(const std::vector<candidate> &chosen, const std::array<candidate, SHORTLIST> &list, int kept, int row,
                       int col) const {
        const encoding &enc = encode();
        cellparts t;
        // the cell's blocks with the neighbours as drawn
        partsof(s, g, col, row, t);
        int k0 = col * CELLW / BLOCK, r0 = row * (CELLH / BLOCK);
        for (int j = 0; j < t.blocks; j++)
            for (int r = 0; r < CELLH / BLOCK; r++) blocksum(g, chosen, k0 + j, r0 + r, col, t.outside[r][j]);
        // the window's sums without the cell's own blocks
        float cx = static_cast<float>(k0) + static_cast<float>(t.blocks - 1) / 2, cy = static_cast<float>(r0) + 1.5f;
        int bx0 = std::max(0, k0 - REACH), bx1 = std::min(BW - 1, k0 + t.blocks - 1 + REACH);
        int by0 = std::max(0, r0 - REACH), by1 = std::min(BH - 1, r0 + 3 + REACH);
        double W = 0, sx[3] = {}, sy[3] = {}, sxx[3] = {}, syy[3] = {}, sxy[3] = {};
        for (int by = by0; by <= by1; by++)
            for (int bx = bx0; bx <= bx1; bx++) {
                float w = weight(static_cast<float>(bx) - cx, static_cast<float>(by) - cy);
                bool own = bx >= k0 && bx < k0 + t.blocks && by >= r0 && by < r0 + 4;
                W += w;
                for (int k = 0; k < 3; k++) {
                    size_t at = static_cast<size_t>((by * BW + bx) * 3 + k);
                    float y = want[at];
                    sy[k] += w * y, syy[k] += w * y * y;
                    if (own) continue;
                    float x = got[at];
                    sx[k] += w * x, sxx[k] += w * x * x, sxy[k] += w * x * y;
                }
            }
        float ownw[4][4];
        for (int r = 0; r < 4; r++)
            for (int j = 0; j < t.blocks; j++) ownw[r][j] = weight(static_cast<float>(k0 + j) - cx, static_cast<float>(r0 + r) - cy);
        candidate pick = chosen[static_cast<size_t>(row * PAGECOLS + col)];
        double least = -1;
        for (int n = 0; n < kept; n++) {
            const candidate &k = list[static_cast<size_t>(n)];
            const uint8_t *ink = &ch.blockink[static_cast<size_t>(k.glyph)][static_cast<size_t>(t.phase * 16)];
            double x1[3], xx1[3], xy1[3];
            for (int q = 0; q < 3; q++) x1[q] = sx[q], xx1[q] = sxx[q], xy1[q] = sxy[q];
            for (int r = 0; r < 4; r++)
                for (int j = 0; j < t.blocks; j++) {
                    float inked = ink[r * 4 + j], bare = static_cast<float>(t.inside[j]) - inked;
                    for (int q = 0; q < 3; q++) {
                        float x = enc((inked * vgalight[k.fg][q] + bare * vgalight[k.bg][q] + t.outside[r][j][q]) / (BLOCK * BLOCK));
                        float y = want[static_cast<size_t>(((r0 + r) * BW + k0 + j) * 3 + q)];
                        float w = ownw[r][j];
                        x1[q] += w * x, xx1[q] += w * x * x, xy1[q] += w * x * y;
                    }
                }
            double like = 0;
            for (int q = 0; q < 3; q++) {
                double mx = x1[q] / W, my = sy[q] / W;
                double vx = xx1[q] / W - mx * mx, vy = syy[q] / W - my * my, cv = xy1[q] / W - mx * my;
                like += ((2 * mx * my + 0.0001) * (2 * cv + 0.0009)) / ((mx * mx + my * my + 0.0001) * (vx + vy + 0.0009));
            }
            double e = 3 - like;
            if (g.glyphs[static_cast<size_t>(k.glyph)].letter) e *= LETTERCOST;
            if (least < 0 || e < least) least = e, pick = k;
        }
        return pick;
    }
};

// Runs the phases one after another on a crew of threads, each thread
// taking the next cell of the phase (cells cost unlike amounts: a fixed
// share would leave threads idle), and between phases the serial step on
// one thread. Which thread chose a cell cannot change the outcome: a phase
// reads only what earlier phases wrote.
template <typename Work, typename Between>
void crew(int threads, const std::vector<std::vector<int>> &phases, Work work, Between between) {
    if (threads <= 0) threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    std::atomic<int> next{0};
    size_t phase = 0;
    auto done = [&]() noexcept {
        between(phase);
        phase++;
        next.store(0, std::memory_order_relaxed);
    };
    std::barrier sync(threads, done);
    auto run = [&] {
        while (phase < phases.size()) {
            const std::vector<int> &cells = phases[phase];
            for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < static_cast<int>(cells.size());)
                work(phase, cells[static_cast<size_t>(i)]);
            sync.arrive_and_wait();
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; i++) pool.emplace_back(run);
    run();
    for (std::thread &th : pool) th.join();
}

} // namespace

page choosecells(const lightscreen &s, const glyphset &g, const chooseoptions &o) {
    page out{};
    const chooser ch{g, o, o.ice ? 16 : 8};
    std::vector<std::array<candidate, SHORTLIST>> lists(o.plain ? 0 : PAGECOLS * PAGEROWS);
    std::vector<int> kepts(lists.size());
    std::vector<candidate> chosen(PAGECOLS * PAGEROWS);
    // the first pass: each cell alone; then each class of the second
    std::vector<std::vector<int>> phases(o.plain ? 1 : 1 + CLASSES * ROUNDS);
    for (int c = 0; c < PAGECOLS * PAGEROWS; c++) {
        phases[0].push_back(c);
        if (!o.plain)
            for (int round = 0; round < ROUNDS; round++)
                phases[static_cast<size_t>(1 + round * CLASSES + classof(c / PAGECOLS, c % PAGECOLS))].push_back(c);
    }
    std::unique_ptr<neighbourhood> around;
    if (!o.plain) around = std::make_unique<neighbourhood>(g, ch, s);
    crew(
        o.threads, phases,
        [&](size_t phase, int c) {
            size_t ci = static_cast<size_t>(c);
            if (phase > 0) {
                chosen[ci] = around->rechoose(chosen, lists[ci], kepts[ci], c / PAGECOLS, c % PAGECOLS);
                return;
            }
            cellparts t;
            partsof(s, g, c % PAGECOLS, c / PAGECOLS, t);
            chosen[ci] = o.plain ? ch.best(t) : ch.best(t, &lists[ci], &kepts[ci]);
        },
        [&](size_t phase) {
            // after the first pass every block; after a class only its
            // cells'; after the last nothing reads them
            if (around && phase + 1 < phases.size())
                around->redraw(chosen, phase == 0 ? -1 : (static_cast<int>(phase) - 1) % CLASSES);
        });
    for (size_t c = 0; c < chosen.size(); c++) {
        out[c * 2] = g.glyphs[static_cast<size_t>(chosen[c].glyph)].ch;
        out[c * 2 + 1] = static_cast<uint8_t>(chosen[c].bg << 4 | chosen[c].fg);
    }
    return out;
}

} // namespace drift
