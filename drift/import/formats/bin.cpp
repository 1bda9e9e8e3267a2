// Raw cells: BIN (character/attribute pairs, no header) and the BSAVE
// screen dump (a 7-byte header before them), which a .DEB is.
#include "import/formats/importers.h"

namespace drift {

namespace {

// Cells from pairs, row by row; an odd last byte is reported.
void cellsfrom(std::string_view b, canvas &out) {
    int w = out.width();
    size_t pairs = b.size() / 2;
    for (size_t i = 0; i < pairs; i++) {
        int x = static_cast<int>(i % static_cast<size_t>(w));
        size_t y = i / static_cast<size_t>(w);
        if (y >= MAXHEIGHT) {
            out.dropped += pairs - i;
            break;
        }
        out.put(x, static_cast<int>(y), {static_cast<uint8_t>(b[2 * i]), static_cast<uint8_t>(b[2 * i + 1])});
    }
    if (b.size() % 2) out.lose("odd byte at the end ignored");
}

} // namespace

std::string readbin(std::string_view art, const sauce *record, const importoptions &o, canvas &out) {
    int width = 160;
    if (o.width > 0)
        width = o.width;
    else if (record && record->datatype == 5 && record->filetype > 0)
        width = record->filetype * 2;
    out = canvas(width);
    out.ice = record && record->ice();
    // an end-of-file mark without a record after it is no cell
    if (art.size() % 2 && art.back() == '\x1a') art.remove_suffix(1);
    cellsfrom(art, out);
    return "";
}

std::string readbsave(std::string_view art, const sauce *record, const importoptions &, canvas &out) {
    if (art.size() < 7 || static_cast<uint8_t>(art[0]) != 0xFD)
        return "not a BSAVE screen dump: no FDh header";
    size_t len = static_cast<uint8_t>(art[5]) | static_cast<size_t>(static_cast<uint8_t>(art[6])) << 8;
    std::string_view body = art.substr(7);
    out = canvas(PAGECOLS);
    out.ice = record && record->ice();
    if (body.size() < len) {
        out.lose("byte{s} missing from the end of the dump its header announces", len - body.size());
        len = body.size();
    }
    cellsfrom(body.substr(0, len), out);
    return "";
}

} // namespace drift
