// TheDraw fonts (.tdf): a file of up to a few dozen fonts, each colour,
// block or outline letters for '!' to '~'. Every size and offset in the
// file is checked against the bytes really there.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "slides/bigfont.h"
#include "tty.h"

namespace drift {
namespace {

enum kind : uint8_t { OUTLINE = 0, BLOCK = 1, COLOUR = 2 };

constexpr std::string_view MAGIC = "\x13TheDraw FONTS file\x1a";
constexpr std::string_view FONTMARK("\x55\xaa\x00\xff", 4);
// mark, name length and name, 4 unused, type, spacing, data size, offsets
constexpr size_t FONTHEADER = 4 + 1 + 12 + 4 + 1 + 1 + 2 + 94 * 2;
constexpr int MAXSPACING = 40;

// The outline letters' parts, drawn in the first outline style (single
// lines): A and B the strokes across (the upper and the lower edge), C and
// D the strokes down (the left and the right side), E and G a corner
// opening down and right, F and H one opening down and left, I and K one
// opening up and right, J and L one opening up and left, M the join of a
// side with a stroke from the left, N with one from the right. O and @ are
// the letter's inside: blank, but the letter's, covering what is under it.
constexpr std::string_view OUTLINEPARTS = "ABCDEFGHIJKLMN";
constexpr uint8_t FIRSTSTYLE[] = {0xC4, 0xC4, 0xB3, 0xB3, 0xDA, 0xBF, 0xDA, 0xBF,
                                  0xC0, 0xD9, 0xC0, 0xD9, 0xB4, 0xC3};
constexpr std::string_view OUTLINEINSIDE = "O@";
static_assert(std::size(FIRSTSTYLE) == OUTLINEPARTS.size());

unsigned word(std::string_view b, size_t at) {
    return static_cast<unsigned>(static_cast<uint8_t>(b[at])) | static_cast<unsigned>(static_cast<uint8_t>(b[at + 1])) << 8;
}

std::string lettername(unsigned char b) {
    if (b > 32 && b < 127) return std::string(1, char(b));
    const con::tty::glyph &g = con::tty::utf8(b);
    return std::string(g.bytes, g.len);
}

struct letter {
    int width = 0, height = 0;
    std::vector<bigcell> cells;
};

class thedrawfont : public bigfont {
public:
    std::string fontname;
    kind type = BLOCK;
    int spacing = 0;
    int rows = 0;
    int spacewidth = 1;
    bool have[94] = {};
    letter letters[94];

    int height() const override { return rows; }
    std::string name() const override { return fontname; }
    using bigfont::set;
    bigtext set(std::string_view text, std::vector<std::string> &warnings, int widest) const override;
};

bigtext thedrawfont::set(std::string_view text, std::vector<std::string> &warnings, int widest) const {
    // where each letter goes, then the cells
    struct placed {
        const letter *l;
        int x;
    };
    std::vector<placed> line;
    std::set<unsigned char> missing;
    int x = 0;
    bool first = true;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        const letter *l = nullptr;
        int w;
        if (b == ' ') {
            w = spacewidth;
        } else if (b > ' ' && b < 127 && have[b - 33]) {
            l = &letters[b - 33];
            w = l->width;
        } else {
            if (missing.insert(b).second)
                warnings.push_back("the font " + fontname + " has no letter \"" + lettername(b) + "\"");
            continue;
        }
        if (x > widest) continue;
        if (!first) x += spacing;
        first = false;
        if (l) line.push_back({l, x});
        x += w;
    }
    bigtext t;
    t.width = x;
    t.height = rows;
    t.cells.resize(size_t(t.width) * size_t(t.height));
    for (const placed &p : line)
        for (int y = 0; y < p.l->height; y++)
            for (int lx = 0; lx < p.l->width; lx++)
                t.cells[size_t(y) * size_t(t.width) + size_t(p.x + lx)] =
                    p.l->cells[size_t(y) * size_t(p.l->width) + size_t(lx)];
    return t;
}

// One letter's cells from data[at]: rows of cells (a character, and an
// attribute in colour fonts), 0Dh ending a row and 00h the letter.
bool readletter(std::string_view data, size_t at, kind type, letter &l, std::string &why) {
    if (at + 2 > data.size()) {
        why = "lies outside the font's data";
        return false;
    }
    int declaredw = static_cast<uint8_t>(data[at]), declaredh = static_cast<uint8_t>(data[at + 1]);
    struct raw {
        int x, y;
        bigcell c;
    };
    std::vector<raw> cells;
    int x = 0, y = 0, widest = 0;
    size_t i = at + 2;
    for (;;) {
        if (i >= data.size()) {
            why = "runs past the end of the font's data";
            return false;
        }
        auto ch = static_cast<uint8_t>(data[i++]);
        if (ch == 0x00) break;
        if (ch == 0x0D) {
            x = 0;
            y++;
            continue;
        }
        bigcell c;
        if (type == COLOUR) {
            if (i >= data.size()) {
                why = "runs past the end of the font's data";
                return false;
            }
            c.attr = static_cast<uint8_t>(data[i++]);
            c.own = true;
        }
        // a space shows what is under the title, whatever its colour
        if (ch < 0x20 || ch == ' ') c = bigcell{};
        c.ch = ch < 0x20 ? ' ' : ch;
        c.ink = c.ch != ' ';
        if (type == OUTLINE) {
            size_t part = OUTLINEPARTS.find(char(ch));
            if (part != std::string_view::npos)
                c.ch = FIRSTSTYLE[part];
            else if (OUTLINEINSIDE.find(char(ch)) != std::string_view::npos)
                c.ch = ' ';
        }
        // a byte's worth of columns and rows is all a letter can declare
        if (x >= 255 || y >= 255) {
            why = "is larger than a letter can be";
            return false;
        }
        cells.push_back({x, y, c});
        x++;
        widest = std::max(widest, x);
    }
    // the declared box, grown where the cells say more
    l.width = std::max(declaredw, widest);
    l.height = declaredh;
    for (const raw &r : cells) l.height = std::max(l.height, r.y + 1);
    l.cells.assign(size_t(l.width) * size_t(l.height), bigcell{});
    for (const raw &r : cells) l.cells[size_t(r.y) * size_t(l.width) + size_t(r.x)] = r.c;
    return true;
}

} // namespace

std::unique_ptr<bigfont> readthedraw(std::string_view bytes, int which, const std::string &name, std::string &error) {
    if (bytes.substr(0, MAGIC.size()) != MAGIC) {
        error = name + ": not a TheDraw font file";
        return nullptr;
    }
    // the fonts one after the other, each as long as its header says
    std::vector<size_t> starts;
    size_t at = MAGIC.size();
    while (at + FONTHEADER <= bytes.size() && bytes.substr(at, 4) == FONTMARK) {
        starts.push_back(at);
        at += FONTHEADER + word(bytes, at + 23);
    }
    if (starts.empty()) {
        error = name + ": the TheDraw font file holds no font" +
                (at + FONTHEADER > bytes.size() && bytes.size() > at ? " (it ends inside the first one)" : "");
        return nullptr;
    }
    if (which < 1 || size_t(which) > starts.size()) {
        // name carries the number asked for, as it was written
        error = name + ": no such font in the file, which has " + std::to_string(starts.size()) +
                (starts.size() == 1 ? " font" : " fonts") + " (numbered from 1)";
        return nullptr;
    }
    size_t start = starts[size_t(which - 1)];
    auto font = std::make_unique<thedrawfont>();
    font->fontname = name;
    auto type = static_cast<uint8_t>(bytes[start + 4 + 1 + 12 + 4]);
    if (type > COLOUR) {
        error = name + ": font " + std::to_string(which) + " is of an unknown type " + std::to_string(type);
        return nullptr;
    }
    font->type = kind(type);
    font->spacing = std::min<int>(static_cast<uint8_t>(bytes[start + 22]), MAXSPACING);
    size_t datastart = start + FONTHEADER, datasize = word(bytes, start + 23);
    if (datastart + datasize > bytes.size()) {
        error = name + ": font " + std::to_string(which) + " says its letters take " + std::to_string(datasize) +
                " bytes, but the file ends " + std::to_string(bytes.size() - datastart) + " bytes after its header";
        return nullptr;
    }
    std::string_view data = bytes.substr(datastart, datasize);
    int widths = 0, count = 0;
    for (int k = 0; k < 94; k++) {
        unsigned offset = word(bytes, start + 25 + 2 * size_t(k));
        if (offset == 0xFFFF) continue;
        std::string why;
        if (!readletter(data, offset, font->type, font->letters[k], why)) {
            error = name + ": font " + std::to_string(which) + ": the letter \"" + std::string(1, char('!' + k)) +
                    "\" " + why;
            return nullptr;
        }
        font->have[k] = true;
        font->rows = std::max(font->rows, font->letters[k].height);
        widths += font->letters[k].width;
        count++;
    }
    if (count == 0) {
        error = name + ": font " + std::to_string(which) + " has no letters";
        return nullptr;
    }
    // a space: half an average letter
    font->spacewidth = std::max(1, (widths / count + 1) / 2);
    // every letter as high as the font, blank below its own rows
    for (letter &l : font->letters) {
        l.cells.resize(size_t(l.width) * size_t(font->rows));
        l.height = font->rows;
    }
    return font;
}

} // namespace drift
