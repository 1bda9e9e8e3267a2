// Ordinary images (photographs, screenshots, logos) made into an 80x25
// picture of code page 437 glyphs in the 16 VGA colours.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "import/canvas.h"
#include "import/glyphs.h"
#include "import/resample.h"

namespace drift {

enum class imagekind { png, jpeg, gif, webp, bmp, svg };

// The kind an image's first bytes (4 KB are plenty) announce, if any.
std::optional<imagekind> imagekindof(std::string_view head);
// The --format names: "png", "jpeg" (or "jpg"), "gif", "webp", "bmp", "svg".
std::optional<imagekind> imagekindnamed(std::string_view name);
const char *imagekindname(imagekind k);

struct imageoptions {
    fitmode fit = fitmode::contain;
    aspectmode aspect = aspectmode::square;
    glyphchoice glyphs = glyphchoice::all;
    bool ice = true;  // 16 backgrounds with bit 7 bright, else 8 and no bit 7
};

// Headers that claim more are refused before any pixel is decoded.
constexpr double MAXPIXELS = 100e6;
constexpr int MAXSIDE = 30000;

// The image at path, read as kind, drawn into an 80x25 canvas (its ice
// flag as the options ask, what was not shown among its losses). Empty on
// success, else the reason ("damaged: ...", "its header says ...").
std::string readimage(const std::string &path, imagekind kind, const imageoptions &o, canvas &out);

// The image's screen of light, as readimage makes it before choosing
// cells, for the benchmark's yardstick; empty on success as above.
std::string imagelight(const std::string &path, imagekind kind, const imageoptions &o, lightscreen &out,
                       std::vector<loss> &losses);

} // namespace drift
