// ArtWorx ADF: a version byte, a 64-colour palette, a font, then 80-wide
// cells, always with bright backgrounds.
#include "import/formats/importers.h"

namespace drift {

std::string readadf(std::string_view b, const sauce *, const importoptions &, canvas &out) {
    enum : size_t { HEADER = 1 + 192 + 4096 };
    if (b.size() < HEADER) return "not an ArtWorx file: shorter than its palette and font";
    out = canvas(PAGECOLS);
    out.ice = true;
    out.lose("palette dropped: shown in the VGA colours");
    out.lose("font dropped: shown in the VGA font");
    std::string_view cells = b.substr(HEADER);
    size_t pairs = cells.size() / 2;
    for (size_t i = 0; i < pairs; i++) {
        size_t y = i / PAGECOLS;
        if (y >= MAXHEIGHT) {
            out.dropped += pairs - i;
            break;
        }
        out.put(static_cast<int>(i % PAGECOLS), static_cast<int>(y),
                {static_cast<uint8_t>(cells[2 * i]), static_cast<uint8_t>(cells[2 * i + 1])});
    }
    return "";
}

} // namespace drift
