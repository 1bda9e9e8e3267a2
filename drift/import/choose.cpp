#include "import/choose.h"

#include <algorithm>
#include <array>
#include <cmath>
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
};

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
}

struct candidate {
    float error;
    int glyph, fg, bg;
};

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
constexpr float CLOSEUP = 0.3f, LIKENESS = 0.7f, LIKENESSSCALE = 0.01f;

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

    // How unlike the parts wanted a candidate looks: its parts from a few
    // steps back, its pixels close up, and its likeness, in encoded light.
    float looks(const candidate &k, const glyphshape &gl, const cellparts &t, const float (*want)[3]) const {
        const float *fe = mix.at(k.fg, k.bg, mix.levels - 1), *be = mix.at(k.fg, k.bg, 0);
        float got[CELLW * CELLH][3];
        float far = 0;
        for (int i = 0; i < t.n; i++) {
            const float *m = mix.at(k.fg, k.bg, gl.inked[static_cast<size_t>(i)]);
            for (int ch = 0; ch < 3; ch++) {
                got[i][ch] = m[ch];
                float d = got[i][ch] - want[i][ch];
                far += d * d;
            }
        }
        float close = 0;
        for (int y = 0; y < CELLH; y++)
            for (int x = 0; x < CELLW; x++) {
                const float *px = gl.ink[y][x] ? fe : be;
                for (int ch = 0; ch < 3; ch++) {
                    float d = px[ch] - t.px[y][x][ch];
                    close += d * d;
                }
            }
        float n = static_cast<float>(t.n);
        float e = far + CLOSEUP * close * n / (CELLW * CELLH);
        return (1 - LIKENESS) * e + LIKENESS * LIKENESSSCALE * n * (3 - likeness(got, want, t.n));
    }

    // Each glyph's ideal colours, solved by least squares in light, then
    // the palette colours nearest them; the best of those compared as the
    // eye compares, in encoded light. plain: every pair, least squares in
    // light, nothing more.
    candidate best(const cellparts &t) const {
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
        auto keep = [&](candidate c) {
            if (kept == limit && c.error >= list[static_cast<size_t>(limit - 1)].error) return;
            int at = kept < limit ? kept++ : limit - 1;
            while (at > 0 && list[static_cast<size_t>(at - 1)].error > c.error) {
                list[static_cast<size_t>(at)] = list[static_cast<size_t>(at - 1)];
                at--;
            }
            list[static_cast<size_t>(at)] = c;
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
                            keep({pairerror(f, b), static_cast<int>(gi), f, b});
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
                        keep({pairerror(f, b), static_cast<int>(gi), f, b});
        }
        if (o.plain) return list[0];
        float want[CELLW * CELLH][3];
        for (int i = 0; i < t.n; i++)
            for (int k = 0; k < 3; k++) want[i][k] = encode()(t.t[i][k]);
        candidate pick = list[0];
        float least = -1;
        for (int c = 0; c < kept; c++) {
            const candidate &k = list[static_cast<size_t>(c)];
            const glyphshape &gl = g.glyphs[static_cast<size_t>(k.glyph)];
            float e = looks(k, gl, t, want);
            if (gl.letter) e *= LETTERCOST;
            if (least < 0 || e < least) {
                least = e;
                pick = k;
            }
        }
        return pick;
    }
};

} // namespace

page choosecells(const lightscreen &s, const glyphset &g, const chooseoptions &o) {
    page out{};
    const chooser ch{g, o, o.ice ? 16 : 8};
    // each cell is chosen alone, so rows go to threads and the picture is
    // the same however many there are
    auto rows = [&](int first, int step) {
        cellparts t;
        for (int row = first; row < PAGEROWS; row += step)
            for (int col = 0; col < PAGECOLS; col++) {
                partsof(s, g, col, row, t);
                candidate c = ch.best(t);
                size_t at = static_cast<size_t>((row * PAGECOLS + col) * 2);
                out[at] = g.glyphs[static_cast<size_t>(c.glyph)].ch;
                out[at + 1] = static_cast<uint8_t>(c.bg << 4 | c.fg);
            }
    };
    int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; i++) pool.emplace_back(rows, i, threads);
    rows(0, threads);
    for (std::thread &th : pool) th.join();
    return out;
}

} // namespace drift
