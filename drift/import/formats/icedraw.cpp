// iCEDraw IDF: a signature and the picture's corners, then cells with runs
// (01 00, a count, a pair), and a font and palette at the end.
#include "import/formats/importers.h"

namespace drift {

std::string readidf(std::string_view b, const sauce *, const importoptions &, canvas &out) {
    enum : size_t { HEADER = 12, FONT = 4096, PALETTE = 48 };
    if (b.size() < HEADER || b.substr(0, 3) != "\x04\x31\x2e") return "not an iCEDraw file: no IDF signature";
    auto u16 = [&](size_t at) {
        return static_cast<int>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    };
    // the picture runs from column 0 to x2 whatever x1 says
    int width = u16(8) + 1;
    out = canvas(width);
    out.ice = true;
    size_t end = b.size();
    if (end >= HEADER + FONT + PALETTE) {
        end -= FONT + PALETTE;
        out.lose("font dropped: shown in the VGA font");
        out.lose("palette dropped: shown in the VGA colours");
    } else {
        out.lose("font and palette missing from the end of the file");
    }
    uint64_t at = 0; // cell index
    uint64_t limit = static_cast<uint64_t>(MAXHEIGHT) * static_cast<uint64_t>(width);
    auto add = [&](uint8_t ch, uint8_t attr, uint64_t n) {
        for (; n > 0; n--, at++) {
            if (at >= limit) {
                out.dropped += n;
                return;
            }
            out.put(static_cast<int>(at % static_cast<uint64_t>(width)),
                    static_cast<int>(at / static_cast<uint64_t>(width)), {ch, attr});
        }
    };
    auto byte = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
    for (size_t i = HEADER; i + 1 < end;) {
        if (byte(i) == 1 && byte(i + 1) == 0 && i + 5 < end) {
            uint64_t count = static_cast<uint64_t>(u16(i + 2));
            add(byte(i + 4), byte(i + 5), count);
            i += 6;
        } else {
            add(byte(i), byte(i + 1), 1);
            i += 2;
        }
    }
    return "";
}

} // namespace drift
