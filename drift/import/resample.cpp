#include "import/resample.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace drift {

placement place(int iw, int ih, fitmode fit, aspectmode aspect) {
    placement p;
    if (fit == fitmode::stretch || iw <= 0 || ih <= 0) return p;
    // the screen's height in units of its pixels' width
    double shown = aspect == aspectmode::vga ? SCREENW * 3.0 / 4.0 : SCREENH;
    double tall = shown / SCREENH; // how tall one pixel shows
    double sx = double(SCREENW) / iw, sy = shown / ih;
    double s = fit == fitmode::contain ? std::min(sx, sy) : std::max(sx, sy);
    p.width = std::max(1, static_cast<int>(std::lround(iw * s)));
    p.height = std::max(1, static_cast<int>(std::lround(ih * s / tall)));
    p.x = (SCREENW - p.width) / 2;
    p.y = (SCREENH - p.height) / 2;
    return p;
}

namespace {

struct tables {
    float linear[256];
    tables() {
        for (int i = 0; i < 256; i++) {
            double c = i / 255.0;
            linear[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
    }
};
const tables &table() {
    static const tables t;
    return t;
}

} // namespace

namespace {

// Each output position's first input and weights along one axis.
struct taps {
    int width = 0; // weights each
    std::vector<int> first;
    std::vector<float> weight;
};

// Shrinking: three lobes of Lanczos, widened by the factor so that every
// pixel counts. Growing: Catmull-Rom's cubic, which rings less where a
// few pixels become many.
double cubic(double x) {
    x = std::fabs(x);
    return x < 1 ? 1.5 * x * x * x - 2.5 * x * x + 1 : x < 2 ? -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2 : 0;
}
double lanczos3(double x) {
    return x == 0 ? 1 : std::fabs(x) >= 3 ? 0 : 3 * std::sin(M_PI * x) * std::sin(M_PI * x / 3) / (M_PI * M_PI * x * x);
}

taps filter(int in, int out) {
    taps t;
    double scale = double(out) / in, stretch = std::max(1.0, 1 / scale), support = scale > 1 ? 2 : 3 * stretch;
    t.width = static_cast<int>(std::ceil(support * 2)) + 1;
    t.first.resize(static_cast<size_t>(out));
    t.weight.assign(static_cast<size_t>(out) * static_cast<size_t>(t.width), 0.0f);
    std::vector<double> w(static_cast<size_t>(t.width));
    for (int o = 0; o < out; o++) {
        double centre = (o + 0.5) / scale - 0.5;
        int lo = static_cast<int>(std::floor(centre - support)) + 1;
        t.first[static_cast<size_t>(o)] = lo;
        double sum = 0;
        for (int i = 0; i < t.width; i++) {
            double x = (lo + i - centre) / stretch;
            double v = scale > 1 ? cubic(x) : lanczos3(x);
            w[static_cast<size_t>(i)] = v;
            sum += v;
        }
        for (int i = 0; i < t.width; i++)
            t.weight[static_cast<size_t>(o * t.width + i)] = static_cast<float>(w[static_cast<size_t>(i)] / sum);
    }
    return t;
}

// Runs rows [0, n) in slices on a few threads; each row is its own, so
// the result does not depend on how many.
template <typename F> void slices(int n, F f) {
    int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    threads = std::max(1, std::min(threads, n / 32));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; t++) pool.emplace_back(f, n * t / threads, n * (t + 1) / threads);
    f(0, n / threads);
    for (std::thread &th : pool) th.join();
}

} // namespace

std::vector<uint16_t> resize(const std::vector<uint16_t> &rgb, int w, int h, int tw, int th) {
    taps across = filter(w, tw), down = filter(h, th);
    // across first, into floats: the rows down then read whole rows
    std::vector<float> mid(static_cast<size_t>(tw) * static_cast<size_t>(h) * 3);
    slices(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; y++) {
            const uint16_t *row = &rgb[static_cast<size_t>(y) * static_cast<size_t>(w) * 3];
            float *o = &mid[static_cast<size_t>(y) * static_cast<size_t>(tw) * 3];
            for (int x = 0; x < tw; x++) {
                float s[3] = {0, 0, 0};
                const float *wt = &across.weight[static_cast<size_t>(x * across.width)];
                int lo = across.first[static_cast<size_t>(x)];
                for (int i = 0; i < across.width; i++) {
                    const uint16_t *p = row + std::clamp(lo + i, 0, w - 1) * 3;
                    for (int k = 0; k < 3; k++) s[k] += wt[i] * p[k];
                }
                for (int k = 0; k < 3; k++) o[x * 3 + k] = s[k];
            }
        }
    });
    std::vector<uint16_t> out(static_cast<size_t>(tw) * static_cast<size_t>(th) * 3);
    slices(th, [&](int y0, int y1) {
        std::vector<float> s(static_cast<size_t>(tw) * 3);
        for (int y = y0; y < y1; y++) {
            std::fill(s.begin(), s.end(), 0.0f);
            const float *wt = &down.weight[static_cast<size_t>(y * down.width)];
            int lo = down.first[static_cast<size_t>(y)];
            for (int i = 0; i < down.width; i++) {
                const float *row = &mid[static_cast<size_t>(std::clamp(lo + i, 0, h - 1)) * static_cast<size_t>(tw) * 3];
                for (size_t j = 0; j < s.size(); j++) s[j] += wt[i] * row[j];
            }
            uint16_t *o = &out[static_cast<size_t>(y) * static_cast<size_t>(tw) * 3];
            for (size_t j = 0; j < s.size(); j++) o[j] = static_cast<uint16_t>(std::lround(std::clamp(s[j], 0.0f, 65535.0f)));
        }
    });
    return out;
}

float tolinear(uint8_t srgb) { return table().linear[srgb]; }

uint8_t tosrgb(float linear) {
    double c = std::clamp(static_cast<double>(linear), 0.0, 1.0);
    double s = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(s * 255));
}

// the palette's four levels (00h, 55h, AAh, FFh) as light, written out
// so that no other file's statics come first
namespace {
constexpr float Z = 0.0f, D = 0.0908417f, H = 0.4019778f, F = 1.0f;
} // namespace

const float vgalight[16][3] = {
    {Z, Z, Z}, {Z, Z, H}, {Z, H, Z}, {Z, H, H},
    {H, Z, Z}, {H, Z, H}, {H, D, Z}, {H, H, H},
    {D, D, D}, {D, D, F}, {D, F, D}, {D, F, F},
    {F, D, D}, {F, D, F}, {F, F, D}, {F, F, F},
};

} // namespace drift
