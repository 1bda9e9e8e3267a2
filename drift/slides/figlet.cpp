// FIGlet fonts (.flf): the reader, and a setter that moves each letter
// into the line the way the figlet program does, so that a title comes out
// column for column as figlet prints it.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "slides/bigfont.h"
#include "tty.h"

namespace drift {
namespace {

// The horizontal bits of a font's full layout word.
enum : int {
    EQUAL = 1,
    LOWLINE = 2,
    HIERARCHY = 4,
    PAIR = 8,
    BIGX = 16,
    HARDBLANK = 32,
    RULES = 63,
    KERN = 64,
    SMUSH = 128,
};

// Limits no real font comes near (the tallest are about 30 rows, the
// widest letters a few hundred columns); a file past them is not a font,
// and a title set in it could take gigabytes.
enum : int { MAXROWS = 64, MAXCOLS = 512 };

bool blankbyte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// s[i], or NUL past the end, as a C string reads.
char at(const std::string &s, int i) { return i >= 0 && size_t(i) < s.size() ? s[size_t(i)] : '\0'; }

int width(const std::string &s) { return static_cast<int>(std::min<size_t>(s.size(), 1u << 20)); }

class linereader {
public:
    explicit linereader(std::string_view bytes) : b(bytes) {}
    bool next(std::string_view &line) {
        if (pos >= b.size()) return false;
        size_t end = b.find('\n', pos);
        if (end == std::string_view::npos) end = b.size();
        line = b.substr(pos, end - pos);
        pos = end + 1;
        return true;
    }

private:
    std::string_view b;
    size_t pos = 0;
};

// A number as C's %li reads one (sign; 0x hex, 0 octal, else decimal),
// from s[i]; i moved past it. Huge values stop growing: no font uses them.
bool readnumber(std::string_view s, size_t &i, long long &value, bool anybase) {
    while (i < s.size() && blankbyte(s[i])) i++;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int base = 10;
    if (anybase && i < s.size() && s[i] == '0') {
        base = 8;
        if (i + 2 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            base = 16;
            i += 2;
        }
    }
    auto digit = [&](char c) -> int {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        return d < base ? d : -1;
    };
    size_t start = i;
    long long v = 0;
    while (i < s.size() && digit(s[i]) >= 0) {
        if (v < (1LL << 40)) v = v * base + digit(s[i]);
        i++;
    }
    if (i == start) return false;
    value = negative ? -v : v;
    return true;
}

// A glyph row as figlet keeps it: up to a NUL, without trailing blanks and
// without the run of end marks (the last character repeated).
std::string glyphrow(std::string_view raw) {
    raw = raw.substr(0, raw.find('\0'));
    size_t k = raw.size();
    while (k > 0 && blankbyte(raw[k - 1])) k--;
    if (k > 0) {
        char mark = raw[k - 1];
        while (k > 0 && raw[k - 1] == mark) k--;
    }
    return std::string(raw.substr(0, k));
}

using glyph = std::vector<std::string>;

// False at the end of the file, or (wide set) at a row wider than a letter can be.
bool readglyph(linereader &in, int rows, glyph &g, bool &wide) {
    g.clear();
    wide = false;
    std::string_view line;
    for (int r = 0; r < rows; r++) {
        if (!in.next(line)) return false;
        g.push_back(glyphrow(line));
        if (g.back().size() > MAXCOLS) {
            wide = true;
            return false;
        }
    }
    return true;
}

std::string lettername(unsigned char b) {
    if (b >= 32 && b < 127) return std::string(1, char(b));
    const con::tty::glyph &g = con::tty::utf8(b);
    return std::string(g.bytes, g.len);
}

class figletfont : public bigfont {
public:
    std::string fontname;
    int rows = 1;
    char hard = '$';
    bool rtl = false;
    int layout = 0;
    std::map<long long, glyph> glyphs;

    int height() const override { return rows; }
    std::string name() const override { return fontname; }
    using bigfont::set;
    bigtext set(std::string_view text, std::vector<std::string> &warnings, int widest) const override;

private:
    struct line {
        std::vector<std::string> rows;
        int len = 0;              // row 0's length, as figlet measures the line
        int prev = 0, cur = 0;    // the previous and the current letter's widths
    };
    char smush(char l, char r, const line &s) const;
    int overlap(const line &s, const glyph &g) const;
    void add(line &s, const glyph &g) const;
};

// What two characters become when one is set over the other; NUL: they
// may not overlap.
char figletfont::smush(char l, char r, const line &s) const {
    if (l == ' ') return r;
    if (r == ' ') return l;
    // a letter one column wide never overlaps, nor one next to it
    if (s.prev < 2 || s.cur < 2) return '\0';
    if (!(layout & SMUSH)) return '\0';
    if (!(layout & RULES)) {
        // universal smushing: the later letter's visible character wins
        if (l == hard) return r;
        if (r == hard) return l;
        return rtl ? l : r;
    }
    if ((layout & HARDBLANK) && l == hard && r == hard) return l;
    if (l == hard || r == hard) return '\0';
    if ((layout & EQUAL) && l == r) return l;
    auto in = [](char c, std::string_view set) { return set.find(c) != std::string_view::npos; };
    if (layout & LOWLINE) {
        if (l == '_' && in(r, "|/\\[]{}()<>")) return r;
        if (r == '_' && in(l, "|/\\[]{}()<>")) return l;
    }
    if (layout & HIERARCHY) {
        static const std::string_view classes[] = {"|", "/\\", "[]", "{}", "()", "<>"};
        for (size_t a = 0; a + 1 < std::size(classes); a++)
            for (size_t b = a + 1; b < std::size(classes); b++) {
                if (in(l, classes[a]) && in(r, classes[b])) return r;
                if (in(r, classes[a]) && in(l, classes[b])) return l;
            }
    }
    if (layout & PAIR) {
        for (std::string_view p : {"[]", "{}", "()"})
            if ((l == p[0] && r == p[1]) || (l == p[1] && r == p[0])) return '|';
    }
    if (layout & BIGX) {
        if (l == '/' && r == '\\') return '|';
        if (l == '\\' && r == '/') return 'Y';
        if (l == '>' && r == '<') return 'X';
    }
    return '\0';
}

// How many columns the letter moves into the line: the least over its rows
// of the gap between the line's last ink and the letter's first, plus one
// where those two smush.
int figletfont::overlap(const line &s, const glyph &g) const {
    if (!(layout & (SMUSH | KERN))) return 0;
    int most = s.cur;
    for (int row = 0; row < rows; row++) {
        const std::string &have = s.rows[size_t(row)], &add = g[size_t(row)];
        char ch1, ch2;
        int amount;
        if (!rtl) {
            int linebd = width(have);
            while (ch1 = at(have, linebd), linebd > 0 && (!ch1 || ch1 == ' ')) linebd--;
            int charbd = 0;
            while (ch2 = at(add, charbd), ch2 == ' ') charbd++;
            amount = charbd + s.len - 1 - linebd;
        } else {
            int charbd = width(add);
            while (ch1 = at(add, charbd), charbd > 0 && (!ch1 || ch1 == ' ')) charbd--;
            int linebd = 0;
            while (ch2 = at(have, linebd), ch2 == ' ') linebd++;
            amount = linebd + s.cur - 1 - charbd;
        }
        if (!ch1 || ch1 == ' ')
            amount++;
        else if (ch2 && smush(ch1, ch2, s))
            amount++;
        most = std::min(most, amount);
    }
    return std::max(most, 0);
}

void figletfont::add(line &s, const glyph &g) const {
    s.prev = s.cur;
    s.cur = width(g[0]);
    int n = overlap(s, g);
    for (int row = 0; row < rows; row++) {
        std::string &have = s.rows[size_t(row)];
        const std::string &letter = g[size_t(row)];
        // a row shorter than row 0 takes no overlap beyond its end
        if (!rtl) {
            for (int k = 0; k < n; k++) {
                int x = s.len - n + k;
                if (x >= 0 && x < width(have)) have[size_t(x)] = smush(have[size_t(x)], at(letter, k), s);
            }
            // a pair that may not overlap ends the row there, as a C string
            // would; only the overlap can hold one
            size_t nul = have.find('\0', size_t(std::max(s.len - n, 0)));
            have.resize(std::min(have.size(), nul));
            if (size_t(n) < letter.size()) have += letter.substr(size_t(n));
        } else {
            std::string joined = letter;
            for (int k = 0; k < n; k++) {
                int x = s.cur - n + k;
                if (x >= 0 && x < width(joined)) joined[size_t(x)] = smush(joined[size_t(x)], at(have, k), s);
            }
            size_t nul = std::string_view(joined).substr(0, size_t(std::max(s.cur, 0))).find('\0');
            joined.resize(std::min(joined.size(), nul));
            if (size_t(n) < have.size()) joined += have.substr(size_t(n));
            have = std::move(joined);
        }
    }
    s.len = width(s.rows[0]);
}

bigtext figletfont::set(std::string_view text, std::vector<std::string> &warnings, int widest) const {
    line s;
    s.rows.assign(size_t(rows), std::string());
    std::set<unsigned char> missing;
    int wide = 0;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        long long code = b >= 32 && b < 127 ? b : static_cast<long long>(con::tty::cp437[b]);
        auto found = glyphs.find(code);
        if (found == glyphs.end()) {
            if (missing.insert(b).second)
                warnings.push_back("the font " + fontname + " has no letter \"" + lettername(b) + "\"");
            continue;
        }
        if (wide > widest) continue;
        add(s, found->second);
        for (const std::string &r : s.rows) wide = std::max(wide, width(r));
    }
    bigtext t;
    t.height = rows;
    for (const std::string &r : s.rows) t.width = std::max(t.width, width(r));
    t.cells.resize(size_t(t.width) * size_t(t.height));
    for (int y = 0; y < rows; y++) {
        const std::string &r = s.rows[size_t(y)];
        // right to left lines end at the right edge, as figlet sets them
        int shift = rtl ? t.width - width(r) : 0;
        for (int x = 0; x < width(r); x++) {
            char c = r[size_t(x)] == hard ? ' ' : r[size_t(x)];
            bigcell &cell = t.cells[size_t(y) * size_t(t.width) + size_t(x + shift)];
            cell.ch = static_cast<uint8_t>(c);
            cell.ink = c != ' ';
        }
    }
    return t;
}

} // namespace

std::unique_ptr<bigfont> readfiglet(std::string_view bytes, const std::string &name, std::string &error) {
    linereader in(bytes);
    std::string_view header;
    if (!in.next(header) || header.size() < 6 || header.substr(0, 4) != "flf2") {
        error = name + ": not a FIGlet font (no flf2a header)";
        return nullptr;
    }
    auto font = std::make_unique<figletfont>();
    font->fontname = name;
    font->hard = header[5];
    // height, baseline, longest row, old layout, comment lines; then
    // optionally the print direction, the full layout and the code tag count
    long long v[8] = {};
    int count = 0;
    size_t i = 6;
    while (count < 8 && readnumber(header, i, v[count], false)) count++;
    if (count < 5) {
        error = name + ": the FIGlet header lacks " + (count < 1 ? "the height" : "the layout or comment count");
        return nullptr;
    }
    if (v[0] < 1 || v[0] > MAXROWS) {
        error = name + ": a FIGlet font " + std::to_string(v[0]) + " rows high (at most " + std::to_string(MAXROWS) +
                " are read)";
        return nullptr;
    }
    font->rows = static_cast<int>(v[0]);
    font->rtl = count >= 6 && v[5] == 1;
    if (count >= 7)
        font->layout = static_cast<int>(v[6] & 0x7fff);
    else if (v[3] == 0)
        font->layout = KERN;
    else if (v[3] < 0)
        font->layout = 0;
    else
        // figlet reads only the first five rule bits of the old layout
        font->layout = static_cast<int>(v[3] & 31) | SMUSH;

    std::string_view skip;
    for (long long k = 0; k < v[4]; k++)
        if (!in.next(skip)) break;

    glyph g;
    bool wide = false;
    auto toowide = [&](long long code) {
        error = name + ": the FIGlet font's letter " + std::to_string(code) + " is wider than " +
                std::to_string(MAXCOLS) + " columns";
        return nullptr;
    };
    for (int code = ' '; code <= '~'; code++) {
        if (!readglyph(in, font->rows, g, wide)) {
            if (wide) return toowide(code);
            error = name + ": the FIGlet font ends before its letter \"" + std::string(1, char(code)) + "\"";
            return nullptr;
        }
        font->glyphs[code] = g;
    }
    // the German letters, which older fonts may leave out, then letters
    // each tagged with its code
    for (int code : {196, 214, 220, 228, 246, 252, 223}) {
        if (!readglyph(in, font->rows, g, wide)) {
            if (wide) return toowide(code);
            return font;
        }
        font->glyphs[code] = g;
    }
    std::string_view tag;
    while (in.next(tag)) {
        size_t k = 0;
        long long code;
        if (!readnumber(tag, k, code, true)) continue;
        if (!readglyph(in, font->rows, g, wide)) {
            if (wide) return toowide(code);
            break;
        }
        font->glyphs[code] = g;
    }
    return font;
}

} // namespace drift
