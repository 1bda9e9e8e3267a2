#include "import/resample.h"

#include <algorithm>
#include <cmath>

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
