// XBin: a header with the size, an optional palette and font, then cells,
// plain or compressed row by row.
#include "import/formats/importers.h"

namespace drift {

namespace {

// Bits of the flags byte, which combine: 0Bh means palette, font and iCE colours.
enum : uint8_t { XBPALETTE = 1, XBFONT = 2, XBCOMPRESSED = 4, XBICE = 8, XB512 = 16 };

// Writes the cells of the file to the canvas; stops at its height.
class xbcells {
public:
    xbcells(canvas &c, int width, int height, bool fivetwelve)
        : cv(c), w(width), h(height), fonts(fivetwelve) {}
    // Cells come in reading order, and x wraps at the file's width w even where the canvas is
    // narrower, so columns past its edge are skipped without shifting the cells after them.
    void add(uint8_t ch, uint8_t attr) {
        if (y >= h) return;
        if (x < cv.width()) {
            if (y < MAXHEIGHT) cv.put(x, y, {ch, attr});
            else cv.dropped++;
            // With 512 glyphs, attribute bit 3 picks the second font; the cell is stored unchanged
            // and only counted here for the loss report.
            if (fonts && (attr & 0x08)) secondfont++;
        }
        if (++x == w) {
            x = 0;
            y++;
        }
    }
    // True from the start when the height is 0: no cell is read and no missing row reported.
    bool full() const { return y >= h; }
    uint64_t secondfont = 0;

private:
    canvas &cv;
    int w, h, x = 0, y = 0;
    bool fonts;
};

} // namespace

std::string readxb(std::string_view b, const sauce *, const importoptions &, canvas &out) {
    // These 11 bytes cover each header read below, up to b[10].
    if (b.size() < 11 || b.substr(0, 5) != "XBIN\x1a") return "not an XBin file: no XBIN header";
    auto u16 = [&](size_t at) { return static_cast<int>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8); };
    int width = u16(5), height = u16(7);
    int fontheight = static_cast<uint8_t>(b[9]);
    uint8_t flags = static_cast<uint8_t>(b[10]);
    if (fontheight == 0) fontheight = 16;
    if (width == 0) return "not an XBin file: width 0";
    size_t at = 11;
    out = canvas(width);
    out.ice = (flags & XBICE) != 0;
    if (flags & XBPALETTE) {
        at += 48;
        out.lose("palette dropped: shown in the VGA colours");
    }
    if (flags & XBFONT) {
        // A glyph takes one byte a row: 16 rows and 512 glyphs make 8192 bytes, so after a palette
        // the cells start at 11 + 48 + 8192 = 8251.
        at += static_cast<size_t>(fontheight) * ((flags & XB512) ? 512 : 256);
        out.lose("font dropped: shown in the VGA font");
    }
    // Ending exactly here is accepted: the file then simply has no cells.
    if (at > b.size()) return "not an XBin file: cut off in its palette or font";
    if (height > MAXHEIGHT) {
        out.lose("row{s} below row " + std::to_string(MAXHEIGHT) + " dropped", static_cast<uint64_t>(height - MAXHEIGHT));
        height = MAXHEIGHT;
    }
    xbcells cells(out, width, height, (flags & XB512) != 0);
    out.grow(height);
    auto byte = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
    if (!(flags & XBCOMPRESSED)) {
        for (; at + 1 < b.size() && !cells.full(); at += 2) cells.add(byte(at), byte(at + 1));
    } else {
        while (at < b.size() && !cells.full()) {
            uint8_t code = byte(at++);
            // The top two bits are the type, the low six the count less one: 45h is type 1 with a
            // count of 6, so one character and six attributes follow.
            int type = code >> 6;
            // writers never let a run cross a row; one that does goes on in the
            // next, so that the bytes after it still line up
            int count = (code & 0x3F) + 1;
            if (type == 0) {
                for (int k = 0; k < count && at + 1 < b.size(); k++, at += 2) cells.add(byte(at), byte(at + 1));
            } else if (type == 1 || type == 2) {
                if (at >= b.size()) break;
                uint8_t fixed = byte(at++);
                for (int k = 0; k < count && at < b.size(); k++, at++)
                    type == 1 ? cells.add(fixed, byte(at)) : cells.add(byte(at), fixed);
            } else {
                // Type 3 repeats one pair: C3h 41h 07h adds four cells of A in attribute 07h.
                if (at + 1 >= b.size()) break;
                for (int k = 0; k < count; k++) cells.add(byte(at), byte(at + 1));
                at += 2;
            }
        }
    }
    if (!cells.full()) out.lose("file ends before its last row: the rest left blank");
    if (cells.secondfont)
        out.lose("cell{s} drawn from the second font shown in the first", cells.secondfont);
    return "";
}

} // namespace drift
