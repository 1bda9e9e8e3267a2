#include "import/doctext.h"

#include <algorithm>

#include "import/formats/ansiscreen.h"
#include "shared/unicode.h"

namespace drift {

namespace {

// VGA colour to the ANSI digit lumora maps back.
const char vgaansi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

const uint8_t pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The viewers read at most this many lines, each at most 80 bytes; a line
// of exactly 80 (or any multiple) shows a blank row after it, so drift's
// own lines stop at 79.
enum { DOCLINES = 3999, LINEBYTES = 79 };

// One parameter as lumora applies it.
void apply(lumorastate &s, std::string_view p, uint8_t docattr) {
    if (p == "0") {
        s.drawattr = docattr;
        s.boldbit = s.blinkbit = 0;
    } else if (p == "1") {
        s.boldbit = 8;
    } else if (p == "5") {
        s.blinkbit = 0x80;
    } else if (p.size() == 2 && p[0] == '3') {
        s.drawattr = static_cast<uint8_t>((s.drawattr & 0xF0) | pc[p[1] - '0']);
    } else if (p.size() == 2 && p[0] == '4') {
        s.drawattr = static_cast<uint8_t>((s.drawattr & 0x0F) | pc[p[1] - '0'] << 4);
    }
    s.drawattr = static_cast<uint8_t>(s.drawattr | s.boldbit | s.blinkbit);
}

// The parameters that reach want from s, or false when that needs a 0
// first (bold and blink only go off with it). A colour parameter clears
// bit 3 or 7 and then ORs boldbit or blinkbit back in.
bool steps(const lumorastate &s, uint8_t want, std::vector<std::string> &out) {
    if ((s.boldbit && !(want & 0x08)) || (s.blinkbit && !(want & 0x80))) return false;
    bool fg = (s.drawattr & 0x07) != (want & 0x07) || ((s.drawattr & 0x08) && !(want & 0x08));
    bool bg = (s.drawattr & 0x70) != (want & 0x70) || ((s.drawattr & 0x80) && !(want & 0x80));
    bool bright = (want & 0x08) && !s.boldbit && (fg || !(s.drawattr & 0x08));
    bool blink = (want & 0x80) && !s.blinkbit && (bg || !(s.drawattr & 0x80));
    if (bright) out.push_back("1");
    if (blink) out.push_back("5");
    if (fg) out.push_back(std::string("3") + vgaansi[want & 7]);
    if (bg) out.push_back(std::string("4") + vgaansi[(want >> 4) & 7]);
    return true;
}

std::string joined(const std::vector<std::string> &p) {
    std::string out;
    for (const std::string &s : p) out += (out.empty() ? "" : ";") + s;
    return out;
}

} // namespace

std::string lumoraescape(lumorastate &s, uint8_t want, uint8_t docattr) {
    std::vector<std::string> direct, reset{"0"};
    bool can = steps(s, want, direct);
    lumorastate fresh{docattr};
    steps(fresh, want, reset);
    std::vector<std::string> &p = can && direct.size() < reset.size() ? direct : reset;
    if (p.empty()) return "";
    for (const std::string &one : p) apply(s, one, docattr);
    return joined(p);
}

uint8_t detheld(uint8_t code) {
    switch (code) {
    case 0x09: return 'o';
    case 0x0A: return 0x08;
    case 0x0D: return 0x0E;
    case 0x1A: return '>';
    case 0x1B: return '<';
    default: return code;
    }
}

namespace {

struct glyph {
    uint8_t ch, attr;
};
using glyphs = std::vector<glyph>;

// What the conversion could not keep as it was, counted as it goes.
struct tally {
    uint64_t nearer = 0, unknown = 0, wide = 0, unheld = 0, dropped = 0, others = 0, notutf8 = 0, uncoloured = 0;
    uint64_t split = 0, over = 0;
};

// The end of the escape sequence at b[i] (an ESC) that is not a colour.
size_t pastescape(std::string_view b, size_t i) {
    size_t end = i + 1;
    if (end < b.size() && b[end] == '[') {
        end++;
        while (end < b.size() && static_cast<uint8_t>(b[end]) >= 0x20 && static_cast<uint8_t>(b[end]) < 0x40) end++;
        if (end < b.size() && static_cast<uint8_t>(b[end]) >= 0x40 && static_cast<uint8_t>(b[end]) <= 0x7E) end++;
    } else if (end < b.size() && b[end] == ']') {
        while (end < b.size() && b[end] != '\a' && !(b[end] == '\x1b' && end + 1 < b.size() && b[end + 1] == '\\'))
            end++;
        end += end < b.size() && b[end] == '\a' ? 1u : 2u;
    } else {
        end++;
    }
    return std::min(end, b.size());
}

// The text's lines as code page 437 glyphs, each in the colour the
// document's SGR gave it (all in docattr without escapes); coloured when
// any differs from docattr.
std::vector<glyphs> readglyphs(std::string_view b, uint8_t docattr, bool escapes, tally &t, bool &coloured) {
    // the document's own colours run through an ANSI screen that draws
    // nowhere: SGR as art has it, reset to docattr
    canvas scratch(1);
    ansiscreen sgr(scratch);
    sgr.reset = docattr;
    sgr.setattr(docattr);

    std::vector<glyphs> lines(1);
    coloured = false;
    for (size_t i = 0; i < b.size();) {
        uint8_t c = static_cast<uint8_t>(b[i]);
        if (c == '\n') {
            lines.emplace_back();
            i++;
            continue;
        }
        if (c == 0x1B) {
            // only colours are kept: the rest of a sequence is dropped
            if (i + 1 < b.size() && b[i + 1] == '[') {
                size_t end = i + 2;
                while (end < b.size() && static_cast<uint8_t>(b[end]) >= 0x20 && static_cast<uint8_t>(b[end]) < 0x40)
                    end++;
                if (end < b.size() && b[end] == 'm') {
                    sgr.sequence(b.substr(0, end + 1), i);
                    i = end + 1;
                    continue;
                }
            }
            t.others++;
            i = pastescape(b, i);
            continue;
        }
        if (c == '\t') {
            size_t at = lines.back().size();
            size_t to = (at / 8 + 1) * 8;
            while (lines.back().size() < to) lines.back().push_back({' ', sgr.attr()});
            i++;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            if (c != '\r') t.dropped++;
            i++;
            continue;
        }
        bool valid;
        char32_t u = nextutf8(b, i, valid);
        uint8_t code;
        if (!valid) {
            // a stray byte of a code page 437 file: its own character
            t.notutf8++;
            code = static_cast<uint8_t>(u);
        } else {
            cp437char p = tocp437(u);
            if (p.kind == cp437char::ZEROWIDTH) continue;
            if (p.kind == cp437char::NEAREST) t.nearer++;
            if (p.kind == cp437char::UNKNOWN) t.unknown++;
            if (p.wide) t.wide++;
            code = p.code;
        }
        if (uint8_t held = detheld(code); held != code) {
            code = held;
            t.unheld++;
        }
        uint8_t a = sgr.attr();
        if (a != docattr && !escapes) {
            t.uncoloured++;
            a = docattr;
        }
        if (a != docattr) coloured = true;
        lines.back().push_back({code, a});
    }
    if (!lines.empty() && lines.back().empty() && lines.size() > 1) lines.pop_back();
    return lines;
}

// The lines wrapped at the window's width, at the last space where there
// is one.
std::vector<glyphs> wrap(const std::vector<glyphs> &lines, int wincols) {
    std::vector<glyphs> rows;
    for (const glyphs &line : lines) {
        size_t start = 0;
        do {
            size_t end = std::min(line.size(), start + static_cast<size_t>(wincols));
            size_t next = end;
            if (end < line.size()) {
                for (size_t k = end; k > start; k--)
                    if (line[k - 1].ch == ' ') {
                        end = k - 1;
                        next = k;
                        break;
                    }
            }
            rows.emplace_back(line.begin() + static_cast<std::ptrdiff_t>(start),
                              line.begin() + static_cast<std::ptrdiff_t>(end));
            start = next;
        } while (start < line.size());
    }
    return rows;
}

// One line of a coloured row from glyph at on, as many glyphs as fit the
// viewers' line with their escapes; at moves past them. Each line sets
// its colour from scratch: lumora starts a row in whatever state the row
// drawn before it left, and that depends on where the reader paged from.
std::string colouredline(const glyphs &row, size_t &at, uint8_t docattr, tally &t) {
    std::string line;
    lumorastate state{docattr};
    std::vector<size_t> spaces; // glyph index and line length there
    std::vector<size_t> lengths;
    size_t k = at;
    for (; k < row.size(); k++) {
        std::string esc;
        if (k == at) {
            std::string p = lumoraescape(state, row[k].attr, docattr);
            esc = "\x1b[0" + (p.empty() ? "" : ";" + p) + "m";
        } else if (row[k].attr != state.drawattr) {
            lumorastate before = state;
            esc = "\x1b[" + lumoraescape(state, row[k].attr, docattr) + "m";
            if (line.size() + esc.size() + 1 > LINEBYTES) state = before;
        }
        if (line.size() + esc.size() + 1 > LINEBYTES) break;
        if (row[k].ch == ' ') {
            spaces.push_back(k);
            lengths.push_back(line.size());
        }
        line += esc;
        line += static_cast<char>(row[k].ch);
    }
    size_t next = k;
    if (k < row.size()) {
        // escapes made the line too long for the viewers' 80: break it at
        // its last space where there is one
        t.split++;
        if (!spaces.empty() && spaces.back() > at) {
            line.resize(lengths.back());
            next = spaces.back() + 1;
        }
    }
    // the rest of the row is drawn in the colour the line ends with
    if (line.size() + 4 <= LINEBYTES && (row.empty() || state.drawattr != docattr)) line += "\x1b[0m";
    at = next;
    return line;
}

} // namespace

doctext converttext(std::string_view b, int wincols, uint8_t docattr, bool escapes) {
    doctext out;
    wincols = std::clamp(wincols, 1, int{LINEBYTES});
    if (b.starts_with("\xEF\xBB\xBF")) b.remove_prefix(3);
    tally t;
    bool coloured;
    std::vector<glyphs> rows = wrap(readglyphs(b, docattr, escapes, t, coloured), wincols);

    auto emit = [&](std::string line) {
        if (out.lines == DOCLINES) {
            t.over++;
            return;
        }
        out.text += line + "\r\n";
        out.lines++;
    };
    for (const glyphs &row : rows) {
        if (!coloured) {
            std::string line;
            for (const glyph &g : row) line += static_cast<char>(g.ch);
            emit(line);
            continue;
        }
        size_t at = 0;
        do emit(colouredline(row, at, docattr, t));
        while (at < row.size());
    }
    if (t.nearer) out.losses.push_back({"character{s} outside code page 437 drawn as {its|their} nearest shape", t.nearer, ""});
    if (t.notutf8) out.losses.push_back({"byte{s} not UTF-8 read as code page 437", t.notutf8, ""});
    if (t.unknown) out.losses.push_back({"character{s} with no code page 437 shape drawn as ?", t.unknown, ""});
    if (t.wide) out.losses.push_back({"wide character{s} given one column instead of two", t.wide, ""});
    if (t.unheld) out.losses.push_back({"character{s} a .DET cannot hold drawn as {its|their} nearest shape", t.unheld, ""});
    if (t.dropped) out.losses.push_back({"control character{s} dropped", t.dropped, ""});
    if (t.others) out.losses.push_back({"escape{s} other than colours dropped", t.others, ""});
    if (t.uncoloured)
        out.losses.push_back({"coloured character{s} shown in the document's colour, as vespin shows all its text",
                              t.uncoloured, "--for lumora keeps the colours"});
    if (t.split) out.losses.push_back({"line{s} broken early to keep {its|their} colour escapes within 79 characters", t.split, ""});
    if (t.over) out.losses.push_back({"line{s} beyond the viewers' 3999 dropped", t.over, ""});
    return out;
}

} // namespace drift
