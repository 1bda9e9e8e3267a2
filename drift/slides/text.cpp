// A slide's body as window lines: one walk over the Markdown tree, one case
// per construct, the layout state in one struct.
#include <algorithm>
#include <numeric>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cstring>

#include "import/doctext.h"
#include "slides/code.h"
#include "slides/slides.h"
#include "shared/unicode.h"

namespace drift {

std::string tocp437text(std::string_view b) {
    std::string out;
    for (size_t i = 0; i < b.size();) {
        bool valid;
        char32_t u = nextutf8(b, i, valid);
        uint8_t code;
        if (!valid) {
            code = static_cast<uint8_t>(u); // a byte that is not UTF-8 is code page 437
        } else {
            if (u < 0x20 && u != '\t') continue;
            cp437char p = tocp437(u == '\t' ? U' ' : u);
            if (p.kind == cp437char::ZEROWIDTH) continue;
            code = p.code;
        }
        out += static_cast<char>(detheld(code));
    }
    return out;
}

std::string encoderow(const glyphrow &r, uint8_t docattr, int wincols, bool escapes) {
    std::string line;
    if (!escapes) {
        for (const glyph &g : r) line += static_cast<char>(g.ch);
        return line;
    }
    // lumora starts a row in whatever colour the row drawn before it left,
    // which depends on where the reader paged from: each line starts over
    lumorastate s{docattr};
    line = "\x1b[0";
    bool first = true;
    for (const glyph &g : r) {
        // a blank shows only its background, and every colour here shares it
        bool same = g.attr == s.drawattr || (g.ch == ' ' && (g.attr & 0xF0) == (s.drawattr & 0xF0));
        if (first) {
            std::string p = same ? "" : lumoraescape(s, g.attr, docattr);
            line += (p.empty() ? "" : ";" + p) + "m";
            first = false;
        } else if (!same) {
            line += "\x1b[" + lumoraescape(s, g.attr, docattr) + "m";
        }
        line += static_cast<char>(g.ch);
    }
    if (first) line += "m";
    // the rest of the row is drawn in the colour the line ends in; an
    // escape after the row's last cell is never read
    if (s.drawattr != docattr && static_cast<int>(r.size()) < wincols) line += "\x1b[0m";
    return line;
}

namespace {

enum : uint8_t { BREAK = 0x0A, CUTMARK = 0xAF, BAR = 0xB3 };
// columns stand this far apart, and each keeps this many bytes of a
// line for its colours
constexpr size_t COLGAP = 2;
constexpr int COLESCAPES = 11;
// a link's address shown longer than two lines of the window says nothing more
constexpr size_t LINKCOLS = 160;

size_t encodedsize(const glyphrow &r, uint8_t docattr, int wincols, bool escapes) {
    return encoderow(r, docattr, wincols, escapes).size();
}

// Merges the row's last colour run into the one before it until the line
// fits the viewers' line: colour is given up before text is.
// The frames of tables and quotes in the text's colour.
void plainframes(glyphrow &r, uint8_t docattr) {
    for (glyph &g : r)
        if (g.ch >= 0xB3 && g.ch <= 0xDA) g.attr = docattr;
}

bool fitrow(glyphrow &r, uint8_t docattr, int wincols, bool escapes, int limit = SLIDELINEBYTES) {
    // the frames lose their colour before the text does
    if (static_cast<int>(encodedsize(r, docattr, wincols, escapes)) > limit) plainframes(r, docattr);
    while (static_cast<int>(encodedsize(r, docattr, wincols, escapes)) > limit) {
        size_t end = r.size();
        while (end > 0 && r[end - 1].ch == ' ') end--;
        if (end == 0) return false;
        uint8_t last = r[end - 1].attr;
        size_t start = end;
        while (start > 0 && (r[start - 1].attr == last || r[start - 1].ch == ' ')) start--;
        uint8_t into = start > 0 ? r[start - 1].attr : docattr;
        if (into == last) return false;
        for (size_t k = start; k < r.size(); k++) r[k].attr = into;
    }
    return true;
}

// A prefix a block puts before its lines: a quote's bar, a list item's
// marker on its first line and as many blanks on the rest.
struct frame {
    glyphrow first, rest;
    bool used = false;
};

struct listlevel {
    bool ordered;
    int next, width;
    char delim;
    bool tight;
};

struct walkstate {
    walkstate(const theme &th, int w, bool e) : t(th), width(w), escapes(e), inks{th.text} {}
    const theme &t;
    int width;
    bool escapes;
    slidebody out;
    std::vector<frame> frames;
    std::vector<listlevel> lists;
    std::vector<uint8_t> inks;   // the inline colour, innermost last
    glyphrow run;                // the inline text of the block being read
    std::vector<size_t> links;   // where each open link's text starts in run
    bool gap = false;            // a blank line before the next block
    bool titled = false, intitle = false;
    int line = 0;                // the source line of the block being read
    std::vector<std::vector<glyphrow>> table;
    const uint8_t *align = nullptr;
    bool cut = false; // a code line was cut in this block
    char alignment = 'l';           // l, c or r: where lines sit in the window
    // presenterm's columns: their widths, the rows each has so far, the
    // one being written (-1: none), and the window's own width meanwhile
    std::vector<int> colwidths;
    std::vector<std::vector<glyphrow>> colrows;
    int col = -1, fullwidth = 0;
    bool gapbefore = false; // a blank row due before the columns
    // The columns before column k of row y side by side, up to where k starts.
    glyphrow columnsbefore(size_t k, size_t y) const {
        glyphrow r;
        for (size_t j = 0; j < k; j++) {
            if (y < colrows[j].size()) r.insert(r.end(), colrows[j][y].begin(), colrows[j][y].end());
            r.resize(std::max(r.size(), columnend(j)), glyph{' ', t.text});
            r.insert(r.end(), COLGAP, glyph{' ', t.text});
        }
        return r;
    }
    size_t columnend(size_t k) const {
        return static_cast<size_t>(std::accumulate(colwidths.begin(), colwidths.begin() + static_cast<std::ptrdiff_t>(k) + 1, 0)) +
               k * COLGAP;
    }
    // The bytes a row may take as written alone (its own ESC[0m first). In
    // a column: what the row's line leaves it once the columns before it
    // are written there, and each column after it has its cells and a
    // colour's escapes.
    int limitof(const glyphrow &r) const {
        if (col < 0) return SLIDELINEBYTES;
        size_t k = static_cast<size_t>(col), y = colrows[k].size();
        int before = static_cast<int>(encodedsize(columnsbefore(k, y), t.text, 1 << 20, escapes));
        int after = 0;
        for (size_t j = k + 1; j < colwidths.size(); j++) after += static_cast<int>(COLGAP) + colwidths[j] + COLESCAPES;
        int pad = k + 1 < colwidths.size() ? std::max(0, colwidths[k] - static_cast<int>(r.size())) : 0;
        return SLIDELINEBYTES - after - before + 4 - pad;
    }

    uint8_t ink() const { return inks.back(); }
    void text(std::string_view utf8, uint8_t attr) {
        for (char c : tocp437text(utf8)) run.push_back({static_cast<uint8_t>(c), attr});
    }
    void warn(int at, const std::string &m) { out.warnings.push_back(std::to_string(at ? at : line) + ": " + m); }
    // Nesting takes at most half the window: frames deeper than that
    // draw nothing.
    glyphrow prefix(bool peek = false, bool blank = false) {
        glyphrow p;
        for (frame &f : frames) {
            const glyphrow &g = f.used || blank ? f.rest : f.first;
            if (static_cast<int>(p.size() + g.size()) <= width / 2) p.insert(p.end(), g.begin(), g.end());
            if (!peek) f.used = true;
        }
        return p;
    }
    int avail() {
        return width - static_cast<int>(prefix(true, true).size());
    }
    // A body longer than the viewers read is an error: past that the rows
    // are only counted, so that a huge slide costs no memory for them.
    std::vector<glyphrow> &dest() { return col >= 0 ? colrows[static_cast<size_t>(col)] : out.rows; }
    bool full() {
        if (dest().size() <= SLIDELINES) return false;
        out.rowsdropped++;
        return true;
    }
    // A row as it is drawn: the prefix and the content, where the
    // alignment puts them in the window.
    glyphrow placed(glyphrow r, const glyphrow &content) {
        if (alignment != 'l') {
            size_t len = content.size();
            while (len > 0 && content[len - 1].ch == ' ') len--;
            int room = width - static_cast<int>(r.size() + len);
            // the whole line moves, a list's marker with its text
            if (room > 0) r.insert(r.begin(), static_cast<size_t>(alignment == 'c' ? room / 2 : room), glyph{' ', t.text});
        }
        r.insert(r.end(), content.begin(), content.end());
        return r;
    }
    void emit(const glyphrow &content) {
        glyphrow r = prefix();
        if (full()) return;
        r = placed(r, content);
        fitrow(r, t.text, col >= 0 ? width + 1 : width, escapes, limitof(r));
        dest().push_back(r);
    }
    void startblock() {
        if (gap && !dest().empty() && !full()) {
            // a blank line between blocks: bars of quotes, no list markers
            glyphrow r = prefix(true, true);
            while (!r.empty() && r.back().ch == ' ') r.pop_back();
            dest().push_back(r);
        }
        gap = false;
    }
    // Whether the text fits a line after the prefix, frames in their
    // colours or, as emit draws them when they must, plain.
    bool fits(const glyphrow &candidate) {
        if (static_cast<int>(candidate.size()) > avail()) return false;
        glyphrow r = placed(prefix(true), candidate);
        // a column's row closes its colour even when full: the next column follows it
        int w = col >= 0 ? width + 1 : width;
        if (static_cast<int>(encodedsize(r, t.text, w, escapes)) <= limitof(r)) return true;
        plainframes(r, t.text);
        return static_cast<int>(encodedsize(r, t.text, w, escapes)) <= limitof(r);
    }
    // The columns so far side by side, a row of each on one line; the
    // window one column again.
    void mergecolumns() {
        if (col < 0 && colrows.empty()) return;
        size_t n = 0;
        for (auto &c : colrows) n = std::max(n, c.size());
        col = -1;
        width = fullwidth;
        if (gapbefore && !out.rows.empty() && n) out.rows.push_back({});
        for (size_t y = 0; y < n; y++) {
            glyphrow r;
            for (size_t k = 0; k < colrows.size(); k++) {
                if (k) r.insert(r.end(), COLGAP, glyph{' ', t.text});
                if (y < colrows[k].size()) r.insert(r.end(), colrows[k][y].begin(), colrows[k][y].end());
                size_t to = static_cast<size_t>(std::accumulate(colwidths.begin(), colwidths.begin() +
                                                                    static_cast<std::ptrdiff_t>(k) + 1, 0)) +
                            k * COLGAP;
                if (r.size() < to) r.resize(to, glyph{' ', t.text});
            }
            while (!r.empty() && r.back().ch == ' ') r.pop_back();
            fitrow(r, t.text, width, escapes);
            if (!full()) out.rows.push_back(r);
        }
        colrows.clear();
        colwidths.clear();
        gap = n > 0;
    }
    // <!-- column_layout: [2, 1] -->: the window split in those parts.
    // Each column's rows keep bytes for their own colours: the columns
    // together span at most what leaves each a few escapes.
    void columnlayout(std::string_view widths, int at) {
        mergecolumns();
        std::vector<int> parts;
        for (size_t i = 0; i < widths.size();) {
            if (widths[i] >= '0' && widths[i] <= '9') {
                int v = 0;
                for (; i < widths.size() && widths[i] >= '0' && widths[i] <= '9'; i++) v = std::min(v * 10 + (widths[i] - '0'), 1000);
                parts.push_back(std::max(v, 1));
            } else {
                i++;
            }
        }
        int n = static_cast<int>(parts.size());
        int span = std::min(width, SLIDELINEBYTES - 4 - COLESCAPES * n) - static_cast<int>(COLGAP) * (n - 1);
        if (n < 1 || span < 4 * n) {
            warn(at, "column_layout: " + std::string(widths.substr(0, 40)) + ": no columns that fit the window: one column");
            return;
        }
        int sum = std::accumulate(parts.begin(), parts.end(), 0), given = 0;
        for (int k = 0; k < n; k++) {
            int w = k + 1 < n ? std::max(4, span * parts[static_cast<size_t>(k)] / sum) : span - given;
            colwidths.push_back(w);
            given += w;
        }
        colrows.assign(colwidths.size(), {});
        fullwidth = width;
        gapbefore = gap;
    }
    // <!-- column: N -->: the rows that follow go to column N.
    void column(std::string_view number, int at) {
        size_t k = 0;
        bool digits = !number.empty() && number.size() < 4 &&
                      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) k = static_cast<size_t>(std::stoi(std::string(number)));
        if (!digits || k >= colwidths.size()) {
            warn(at, "column: " + std::string(number.substr(0, 20)) + ": no such column (" +
                         (colwidths.empty() ? "no column_layout before it" : std::to_string(colwidths.size()) + " columns, from 0") + ")");
            return;
        }
        col = static_cast<int>(k);
        width = colwidths[k];
        gap = !colrows[k].empty();
    }
    // The run wrapped at spaces, a word too long for a line broken.
    void flow() {
        glyphrow lineglyphs;
        bool any = false;
        size_t i = 0;
        auto flush = [&] {
            emit(lineglyphs);
            lineglyphs.clear();
            any = true;
        };
        while (i < run.size()) {
            if (run[i].ch == BREAK) {
                flush();
                i++;
                continue;
            }
            if (run[i].ch == ' ') {
                i++;
                continue;
            }
            size_t end = i;
            while (end < run.size() && run[end].ch != ' ' && run[end].ch != BREAK) end++;
            glyphrow word(run.begin() + static_cast<std::ptrdiff_t>(i), run.begin() + static_cast<std::ptrdiff_t>(end));
            glyphrow candidate = lineglyphs;
            if (!candidate.empty()) candidate.push_back(run[i - 1]);
            candidate.insert(candidate.end(), word.begin(), word.end());
            if (fits(candidate)) {
                lineglyphs = candidate;
            } else {
                auto piece = [&](size_t from, size_t n) {
                    auto a = word.begin() + static_cast<std::ptrdiff_t>(from);
                    return glyphrow(a, a + static_cast<std::ptrdiff_t>(n));
                };
                // the longest piece from `from` that goes after `before`
                // (the line so far and its space, or nothing): found by
                // halving, never by trying each length in turn
                auto longest = [&](const glyphrow &before, size_t from) {
                    auto with = [&](size_t n) {
                        glyphrow c = before;
                        glyphrow pc = piece(from, n);
                        c.insert(c.end(), pc.begin(), pc.end());
                        return c;
                    };
                    size_t most = std::min(word.size() - from, static_cast<size_t>(std::max(avail(), 1)));
                    size_t lo = 0, hi = most;
                    while (lo < hi) {
                        size_t mid = (lo + hi + 1) / 2;
                        if (fits(with(mid)))
                            lo = mid;
                        else
                            hi = mid - 1;
                    }
                    // a full line drops its closing escape: it may fit where one glyph fewer did not
                    if (lo < most && fits(with(most))) lo = most;
                    return lo;
                };
                // where a long word or an address parts best: after a /, -
                // or . that ends a run of them and follows a letter
                auto parting = [&](size_t from, size_t n) {
                    for (size_t k = n; k > 1; k--) {
                        uint8_t c = word[from + k - 1].ch;
                        bool mark = c == '/' || c == '-' || c == '.';
                        bool runs = from + k < word.size() && (word[from + k].ch == '/' || word[from + k].ch == '-' ||
                                                               word[from + k].ch == '.');
                        if (mark && !runs && from + k < word.size()) {
                            bool letter = false;
                            for (size_t j = from; j + 1 < from + k; j++) {
                                uint8_t d = word[j].ch;
                                letter |= !(d == '/' || d == '-' || d == '.');
                            }
                            if (letter) return k;
                        }
                    }
                    return size_t{0};
                };
                size_t from = 0;
                bool whole = static_cast<int>(word.size()) <= avail() && [&] {
                    glyphrow none;
                    size_t n = longest(none, 0);
                    return n == word.size() || n == 0;
                }();
                if (!whole && !lineglyphs.empty()) {
                    // a word no line holds starts on this one where it parts
                    glyphrow before = lineglyphs;
                    before.push_back(run[i - 1]);
                    size_t k = parting(0, longest(before, 0));
                    if (k) {
                        glyphrow pc = piece(0, k);
                        before.insert(before.end(), pc.begin(), pc.end());
                        lineglyphs = before;
                        from = k;
                    }
                }
                if (!lineglyphs.empty()) flush();
                // the rest: as much as fits on each line, parted at a mark
                // where one is, else cut
                while (from < word.size()) {
                    glyphrow none;
                    size_t lo = longest(none, from);
                    // no piece keeps its colours within the line: one
                    // that fills the line's cells, drawn with fewer
                    if (lo == 0) lo = std::min(word.size() - from, static_cast<size_t>(std::max(avail(), 1)));
                    if (from + lo >= word.size()) break;
                    if (size_t k = parting(from, lo)) lo = k;
                    lineglyphs = piece(from, lo);
                    flush();
                    from += lo;
                }
                lineglyphs = piece(from, word.size() - from);
            }
            i = end;
        }
        if (!lineglyphs.empty() || !any) flush();
        run.clear();
    }
    // firstline: the source line of the code's first line
    void codeblock(const std::string &literal, const std::string &info, int firstline) {
        std::string lang = info.substr(0, info.find_first_of(" \t{"));
        std::transform(lang.begin(), lang.end(), lang.begin(), [](char c) { return static_cast<char>(tolower(c)); });
        int cols = avail();
        int wider = 0, cutline = 0, cuts = 0, at = firstline;
        for (glyphrow r : highlightcode(literal, lang, t)) {
            glyphrow p = prefix(true);
            bool shortened = false;
            if (static_cast<int>(r.size()) > cols) {
                wider = std::max(wider, static_cast<int>(r.size()));
                r.resize(static_cast<size_t>(cols - 1));
                r.push_back({CUTMARK, t.marker});
                shortened = true;
            }
            glyphrow whole = p;
            whole.insert(whole.end(), r.begin(), r.end());
            // colour goes first; then the line gives up characters before its marker
            while (!fitrow(whole, t.text, col >= 0 ? width + 1 : width, escapes, limitof(whole)) &&
                   whole.size() > p.size() + 1) {
                wider = std::max(wider, static_cast<int>(r.size()));
                if (r.back().ch != CUTMARK) r.push_back({CUTMARK, t.marker});
                r.erase(r.end() - 2);
                whole = p;
                whole.insert(whole.end(), r.begin(), r.end());
                shortened = true;
            }
            if (shortened && !cuts++) cutline = at;
            at++;
            emit(r);
        }
        // named by the first line cut, not the fence, so an editor jumps to it
        if (wider)
            warn(cutline ? cutline : line,
                 (cuts > 1 ? std::to_string(cuts) + " code lines cut, the widest of " : "code line of ") +
                     std::to_string(wider) + " columns cut at the window's " + std::to_string(cols) + " (marked " +
                     "\xC2\xBB" + ")");
    }
    void drawtable() {
        if (table.empty()) return;
        size_t ncols = 0;
        for (auto &r : table) ncols = std::max(ncols, r.size());
        int cols = avail();
        // a column takes four cells at least: those past the window's edge
        // would be cut away whole
        ncols = std::min(ncols, static_cast<size_t>(std::max(cols, 0) / 4 + 1));
        // no cell is drawn wider than the window: the narrowing below is
        // bounded by the window, not by the text
        std::vector<int> w(ncols, 1);
        for (auto &r : table)
            for (size_t c = 0; c < std::min(r.size(), ncols); c++)
                w[c] = std::max(w[c], std::min(static_cast<int>(r[c].size()), std::max(cols, 1)));
        auto total = [&] {
            int s = 1;
            for (int x : w) s += x + 3;
            return s;
        };
        bool narrowed = false;
        while (total() > cols) {
            auto widest = std::max_element(w.begin(), w.end());
            if (*widest <= 1) break;
            (*widest)--;
            narrowed = true;
        }
        if (narrowed || total() > cols) warn(line, "table wider than the window: cells cut (marked \xC2\xBB)");
        // columns of one cell each that still do not fit: the rows cut
        auto clipped = [&](glyphrow g) {
            if (static_cast<int>(g.size()) > cols) {
                g.resize(static_cast<size_t>(cols - 1));
                g.push_back({CUTMARK, t.marker});
            }
            return g;
        };
        uint8_t rule = t.rule;
        auto border = [&](uint8_t l, uint8_t m, uint8_t r) {
            glyphrow g{{l, rule}};
            for (size_t c = 0; c < ncols; c++) {
                g.insert(g.end(), static_cast<size_t>(w[c] + 2), glyph{0xC4, rule});
                g.push_back({c + 1 < ncols ? m : r, rule});
            }
            emit(clipped(g));
        };
        border(0xDA, 0xC2, 0xBF);
        for (size_t y = 0; y < table.size(); y++) {
            glyphrow g{{BAR, rule}};
            for (size_t c = 0; c < ncols; c++) {
                glyphrow cellg = c < table[y].size() ? table[y][c] : glyphrow{};
                if (static_cast<int>(cellg.size()) > w[c]) {
                    cellg.resize(static_cast<size_t>(w[c] - 1));
                    cellg.push_back({CUTMARK, t.marker});
                }
                int pad = w[c] - static_cast<int>(cellg.size());
                char a = align ? static_cast<char>(align[c]) : 0;
                int left = a == 'r' ? pad : a == 'c' ? pad / 2 : 0;
                g.insert(g.end(), static_cast<size_t>(left + 1), glyph{' ', t.text});
                g.insert(g.end(), cellg.begin(), cellg.end());
                g.insert(g.end(), static_cast<size_t>(pad - left + 1), glyph{' ', t.text});
                g.push_back({BAR, rule});
            }
            emit(clipped(g));
            if (y == 0 && table.size() > 1) border(0xC3, 0xC5, 0xB4);
        }
        border(0xC0, 0xC1, 0xD9);
        table.clear();
    }
    // One comment's command: notes, slide ends, presenterm's layout
    // commands; presenterm's others dropped with a warning. False for a
    // comment that is none of them.
    bool command(std::string_view inner, int at) {
        size_t colon = inner.find(':');
        std::string_view name = inner.substr(0, colon), arg;
        if (colon != std::string_view::npos) {
            arg = inner.substr(colon + 1);
            size_t s = arg.find_first_not_of(" \t\r\n"), e = arg.find_last_not_of(" \t\r\n");
            arg = s == std::string_view::npos ? std::string_view{} : arg.substr(s, e - s + 1);
        }
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        if (inner.starts_with("//") || (name == "comment" && colon != std::string_view::npos)) {
            // presenterm's user comments: the writer's own, never shown
        } else if (name == "notes" || name == "speaker_note") {
            if (colon == std::string_view::npos) return false;
            out.notes.emplace_back(arg);
        } else if (name == "end_slide") {
        } else if (name == "new_line" || name == "newline" || name == "new_lines" || name == "newlines") {
            int n = 1;
            if (name.ends_with("s")) {
                n = 0;
                for (char c : arg) n = c >= '0' && c <= '9' && n < 100 ? n * 10 + (c - '0') : n;
            }
            startblock();
            for (int k = 0; k < n && !full(); k++) dest().push_back({});
        } else if (name == "jump_to_middle") {
            mergecolumns();
            out.middle = static_cast<int>(out.rows.size());
            gap = false;
        } else if (name == "alignment") {
            if (arg == "left" || arg == "center" || arg == "right")
                alignment = arg[0];
            else
                warn(at, "alignment: " + std::string(arg.substr(0, 20)) + ": not left, center or right");
        } else if (name == "column_layout") {
            columnlayout(arg, at);
        } else if (name == "column") {
            column(arg, at);
        } else if (name == "font" && !arg.empty()) {
            out.font = arg;
            out.fontline = at;
        } else if (name == "reset_layout") {
            mergecolumns();
        } else if (name == "window") {
            int v[4], k = 0;
            std::string a(arg);
            if (sscanf(a.c_str(), "%d , %d , %d , %d", &v[0], &v[1], &v[2], &v[3]) == 4) k = 4;
            if (k == 4 && v[0] >= 1 && v[1] >= 1 && v[2] >= 1 && v[3] >= 1 && v[2] + v[0] <= 25 && v[3] + v[1] <= 81) {
                out.window = {v[0], v[1], v[2], v[3]};
                out.windowline = at;
            } else {
                warn(at, "window: " + a.substr(0, 30) + ": not ROWS,COLS,TOP,LEFT of a window on the screen "
                                                        "(rows from 1, at most to row 24 with its page number row; "
                                                        "columns from 1 to 80)");
            }
        } else {
            static const char *const dropped[] = {"pause",        "incremental_lists", "font_size", "include",
                                                  "list_item_newlines", "skip_slide", "no_footer", "snippet_output",
                                                  "user_comment"};
            bool known = std::any_of(std::begin(dropped), std::end(dropped), [&](const char *d) { return name == d; });
            if (!known) return false;
            warn(at, "presenterm's " + std::string(name) + " dropped: drift slides does not draw it");
        }
        return true;
    }
    // The comments in a piece of HTML, each on its own line from at; any
    // other HTML, or a comment that is no command, dropped with a warning.
    void comments(std::string_view html, int at) {
        bool other = false;
        size_t i = 0;
        auto lineof = [&](size_t pos) {
            return at ? at + static_cast<int>(std::count(html.begin(), html.begin() + static_cast<std::ptrdiff_t>(pos), '\n')) : 0;
        };
        while (i < html.size()) {
            size_t open = html.find("<!--", i);
            std::string_view before = html.substr(i, open == std::string_view::npos ? std::string_view::npos : open - i);
            if (before.find_first_not_of(" \t\r\n") != std::string_view::npos) other = true;
            if (open == std::string_view::npos) break;
            size_t close = html.find("-->", open + 4);
            std::string_view inner = html.substr(open + 4, close == std::string_view::npos ? std::string_view::npos
                                                                                            : close - open - 4);
            size_t s = inner.find_first_not_of(" \t\r\n"), e = inner.find_last_not_of(" \t\r\n");
            inner = s == std::string_view::npos ? std::string_view{} : inner.substr(s, e - s + 1);
            if (!command(inner, lineof(open))) other = true;
            if (close == std::string_view::npos) break;
            i = close + 3;
        }
        if (other) {
            std::string shown(html.substr(0, std::min<size_t>(html.find('\n'), 40)));
            warn(at, "raw HTML dropped: " + shown);
        }
    }
};

int nodeline(cmark_node *n) { return cmark_node_get_start_line(n); }

bool tightitem(cmark_node *n) {
    cmark_node *item = cmark_node_get_type(n) == CMARK_NODE_ITEM ? n : cmark_node_parent(n);
    if (!item || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
    cmark_node *list = cmark_node_parent(item);
    return list && cmark_node_get_list_tight(list);
}

// The table extension's nodes: a table, its rows and cells.
void tablenode(walkstate &w, cmark_node *n, bool enter) {
    const theme &t = w.t;
    const char *kind = cmark_node_get_type_string(n);
    std::string_view k = kind ? kind : "";
    if (k == "table") {
        if (enter) {
            w.startblock();
            w.table.clear();
            w.align = cmark_gfm_extensions_get_table_alignments(n);
        } else {
            w.drawtable();
            w.gap = true;
        }
    } else if (k == "table_row" || k == "table_header") {
        if (enter) w.table.emplace_back();
    } else if (k == "table_cell") {
        bool header = w.table.size() == 1 && cmark_gfm_extensions_get_table_row_is_header(cmark_node_parent(n));
        if (enter) {
            w.run.clear();
            w.inks.push_back(header ? t.strong : w.ink());
        } else {
            w.inks.pop_back();
            w.table.back().push_back(w.run);
            w.run.clear();
        }
    }
    // anything else (strikethrough, footnotes) shows its text
}

// A block's start or end: paragraphs, headings, code, rules, quotes, lists.
void blocknode(walkstate &w, cmark_node *n, bool enter) {
    const theme &t = w.t;
    const char *literal = cmark_node_get_literal(n);
    std::string_view lit = literal ? literal : "";
    switch (cmark_node_get_type(n)) {
    case CMARK_NODE_PARAGRAPH:
        if (enter) {
            w.run.clear();
        } else {
            // a paragraph of nothing but the slide's picture draws nothing
            if (std::any_of(w.run.begin(), w.run.end(), [](const glyph &g) { return g.ch != ' '; })) {
                w.startblock();
                w.flow();
                w.gap = true;
            }
            w.run.clear();
        }
        break;
    case CMARK_NODE_HEADING:
        if (enter && !w.titled) {
            w.titled = w.intitle = true;
            w.out.titleline = nodeline(n);
        } else if (enter) {
            w.run.clear();
            w.inks.push_back(t.heading);
        } else if (w.intitle) {
            w.intitle = false;
        } else {
            w.inks.pop_back();
            w.startblock();
            w.flow();
            w.gap = true;
        }
        break;
    case CMARK_NODE_HTML_BLOCK:
        w.comments(lit, nodeline(n));
        break;
    case CMARK_NODE_CODE_BLOCK: {
        w.startblock();
        const char *info = cmark_node_get_fence_info(n);
        // a fence's code starts on the line after it
        int fencelength = 0, fenceoffset = 0;
        char fencechar = 0;
        bool fenced = cmark_node_get_fenced(n, &fencelength, &fenceoffset, &fencechar) != 0;
        w.codeblock(std::string(lit), info ? info : "", nodeline(n) + (fenced ? 1 : 0));
        w.gap = true;
        break;
    }
    case CMARK_NODE_THEMATIC_BREAK: // one inside a quote or a list: a rule
        w.startblock();
        w.emit(glyphrow(static_cast<size_t>(w.avail()), glyph{0xC4, t.rule}));
        w.gap = true;
        break;
    case CMARK_NODE_BLOCK_QUOTE:
        if (enter) {
            w.startblock();
            w.frames.push_back({{{BAR, t.quote}, {' ', t.text}}, {{BAR, t.quote}, {' ', t.text}}, false});
            w.inks.push_back(t.quote);
        } else {
            w.frames.pop_back();
            w.inks.pop_back();
            w.gap = true;
        }
        break;
    case CMARK_NODE_LIST:
        if (enter) {
            w.startblock();
            bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
            int start = cmark_node_get_list_start(n), items = 0;
            for (cmark_node *c = cmark_node_first_child(n); c; c = cmark_node_next(c)) items++;
            int widest = static_cast<int>(std::to_string(start + std::max(items - 1, 0)).size());
            w.lists.push_back({ordered, start, ordered ? widest + 2 : 2,
                               cmark_node_get_list_delim(n) == CMARK_PAREN_DELIM ? ')' : '.',
                               cmark_node_get_list_tight(n) != 0});
        } else {
            w.lists.pop_back();
            w.gap = true;
        }
        break;
    case CMARK_NODE_ITEM:
        if (enter) {
            listlevel &l = w.lists.back();
            frame f;
            if (l.ordered) {
                std::string num = std::to_string(l.next++) + l.delim;
                num = std::string(static_cast<size_t>(l.width - 1) - num.size(), ' ') + num + ' ';
                for (char c : num) f.first.push_back({static_cast<uint8_t>(c), t.bullet});
            } else {
                f.first = {{w.lists.size() % 2 ? uint8_t(0xFE) : uint8_t(0xF9), t.bullet}, {' ', t.text}};
            }
            f.rest.assign(f.first.size(), glyph{' ', t.text});
            w.frames.push_back(f);
        } else {
            w.frames.pop_back();
            w.gap = true;
        }
        break;
    default:
        tablenode(w, n, enter);
        break;
    }
}

// Inline text and its marks, into the run of the block being read; false
// for a node that is not inline.
bool inlinenode(walkstate &w, cmark_node *n, bool enter, cmark_iter *it) {
    const theme &t = w.t;
    const char *literal = cmark_node_get_literal(n);
    std::string_view lit = literal ? literal : "";
    switch (cmark_node_get_type(n)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
        if (w.intitle) {
            w.out.title += lit;
        } else {
            w.text(lit, cmark_node_get_type(n) == CMARK_NODE_CODE ? t.code : w.ink());
        }
        break;
    case CMARK_NODE_SOFTBREAK:
        if (w.intitle)
            w.out.title += ' ';
        else
            w.run.push_back({' ', w.ink()});
        break;
    case CMARK_NODE_LINEBREAK:
        if (w.intitle)
            w.out.title += ' ';
        else
            w.run.push_back({BREAK, w.ink()});
        break;
    case CMARK_NODE_STRONG:
    case CMARK_NODE_EMPH:
        if (enter)
            w.inks.push_back(cmark_node_get_type(n) == CMARK_NODE_STRONG ? t.strong : t.emph);
        else
            w.inks.pop_back();
        break;
    case CMARK_NODE_LINK:
        if (enter) {
            w.inks.push_back(t.link);
            w.links.push_back(w.run.size());
        } else {
            w.inks.pop_back();
            std::string url = cmark_node_get_url(n) ? cmark_node_get_url(n) : "";
            std::string said;
            for (size_t k = w.links.back(); k < w.run.size(); k++) said += static_cast<char>(w.run[k].ch);
            w.links.pop_back();
            std::string shown = tocp437text(url);
            if (!w.intitle && !url.empty() && said != shown && "mailto:" + said != shown) {
                // an address nobody could type from the screen (a data: URL) is cut
                if (shown.size() > LINKCOLS) {
                    w.warn(nodeline(n), "a link's address of " + std::to_string(shown.size()) +
                                            " characters shown cut at " + std::to_string(LINKCOLS) + " (marked \xC2\xBB)");
                    shown.resize(LINKCOLS - 1);
                    shown += static_cast<char>(CUTMARK);
                }
                w.run.push_back({' ', t.marker});
                w.run.push_back({'<', t.marker});
                for (char c : shown) w.run.push_back({static_cast<uint8_t>(c), t.marker});
                w.run.push_back({'>', t.marker});
            }
        }
        break;
    case CMARK_NODE_IMAGE:
        if (!cmark_node_get_url(n) || !*cmark_node_get_url(n)) {
            w.warn(nodeline(n), "an image without a file name: no picture");
        } else if (w.out.picture.empty()) {
            w.out.picture = cmark_node_get_url(n);
            w.out.pictureline = nodeline(n) ? nodeline(n) : w.line;
        } else {
            w.warn(nodeline(n), "a second image: a slide has one picture, the first");
        }
        // its alt text is the picture's, not the window's
        cmark_iter_reset(it, n, CMARK_EVENT_EXIT);
        break;
    case CMARK_NODE_HTML_INLINE:
        w.comments(lit, nodeline(n));
        break;
    default:
        return false;
    }
    return true;
}

} // namespace

slidebody layoutbody(void *slide, const theme &t, int wincols, bool escapes, bool findtitle) {
    walkstate w(t, wincols, escapes);
    w.fullwidth = wincols;
    w.titled = !findtitle;
    cmark_iter *it = cmark_iter_new(static_cast<cmark_node *>(slide));
    for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(it);
        bool enter = ev == CMARK_EVENT_ENTER;
        bool block = (cmark_node_get_type(n) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
        if (enter && block && nodeline(n)) w.line = nodeline(n);
        if (enter && block && tightitem(n)) w.gap = false;
        if (!inlinenode(w, n, enter, it)) blocknode(w, n, enter);
    }
    cmark_iter_free(it);
    w.mergecolumns();
    return w.out;
}

} // namespace drift
