// Text for terminals: UTF-8 with SGR colour codes, one line a row.
#include "export/exports.h"
#include "tty.h"

namespace drift {

namespace {

// VGA colour numbers to ANSI colour digits
const int ansidigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string colour(int base, uint8_t vga, bool truecolor) {
    if (truecolor) {
        const uint8_t *rgb = vgapalette[vga];
        return std::to_string(base == 30 ? 38 : 48) + ";2;" + std::to_string(rgb[0]) + ";" +
               std::to_string(rgb[1]) + ";" + std::to_string(rgb[2]);
    }
    // bright colours are the 90s and 100s
    return std::to_string(base + (vga & 8 ? 60 : 0) + ansidigit[vga & 7]);
}

} // namespace

std::string txtfile(const screen &s, const exportinfo &info) {
    std::string out;
    for (int row = 0; row < 25; row++) {
        std::string line;
        int last = -1;
        for (int col = 0; col < 80; col++) {
            size_t at = static_cast<size_t>((row * 80 + col) * 2);
            unsigned char attr = s.cells[at + 1];
            if (!info.plain && attr != last) {
                cellcolours c = colours(attr, s.ice);
                line += "\x1b[0;";
                if (c.blinking) line += "5;";
                line += colour(30, c.fg, info.truecolor) + ";" + colour(40, c.bg, info.truecolor) + "m";
                last = attr;
            }
            const con::tty::glyph &g = con::tty::utf8(s.cells[at]);
            line.append(g.bytes, g.len);
        }
        if (info.plain) {
            line.erase(line.find_last_not_of(' ') + 1);
        } else {
            // no colour runs on past the row, where a terminal fills with it
            line += "\x1b[0m";
        }
        out += line + "\n";
    }
    return out;
}

} // namespace drift
