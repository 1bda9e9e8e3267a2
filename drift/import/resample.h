// The screen as light: where an image lands on the 80x25 cells and the
// colour arithmetic the chooser does, all in linear light (sRGB numbers
// are not light: half of 255 is a fifth of white's light, not a half).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drift {

// A cell is 9x16 pixels: the screen is 720x400 of them.
constexpr int CELLW = 9, CELLH = 16, SCREENW = 80 * CELLW, SCREENH = 25 * CELLH;

enum class fitmode { contain, cover, stretch };
// square: the 720x400 shape export shows by default; vga: the 4:3
// monitor, on which each pixel is 1.35 times as tall as wide.
enum class aspectmode { square, vga };

// The image's rectangle on the 720x400 grid, whole pixels; in cover it is
// larger than the screen and centred on it (x, y negative).
struct placement {
    int x = 0, y = 0, width = SCREENW, height = SCREENH;
};
placement place(int imagewidth, int imageheight, fitmode fit, aspectmode aspect);

// The screen's pixels in linear RGB, 0..1, rows top to bottom; black
// where the image does not reach.
struct lightscreen {
    std::vector<float> rgb = std::vector<float>(static_cast<size_t>(SCREENW * SCREENH * 3), 0.0f);
    float *at(int x, int y) { return &rgb[static_cast<size_t>((y * SCREENW + x) * 3)]; }
    const float *at(int x, int y) const { return &rgb[static_cast<size_t>((y * SCREENW + x) * 3)]; }
};

// RGB light of 16 bits resized to tw x th: Lanczos shrinking, a cubic
// growing.
std::vector<uint16_t> resize(const std::vector<uint16_t> &rgb, int w, int h, int tw, int th);

float tolinear(uint8_t srgb);
// 0..255, rounded
uint8_t tosrgb(float linear);

// The 16 VGA colours in linear light.
extern const float vgalight[16][3];

} // namespace drift
