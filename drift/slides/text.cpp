// A slide's body as window lines: one walk over the Markdown tree, one case
// per construct, the layout state in one struct.
#include <algorithm>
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

bool fitrow(glyphrow &r, uint8_t docattr, int wincols, bool escapes) {
    // the frames lose their colour before the text does
    if (static_cast<int>(encodedsize(r, docattr, wincols, escapes)) > SLIDELINEBYTES) plainframes(r, docattr);
    while (static_cast<int>(encodedsize(r, docattr, wincols, escapes)) > SLIDELINEBYTES) {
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
    bool full() {
        if (out.rows.size() <= SLIDELINES) return false;
        out.rowsdropped++;
        return true;
    }
    void emit(const glyphrow &content) {
        glyphrow r = prefix();
        if (full()) return;
        r.insert(r.end(), content.begin(), content.end());
        fitrow(r, t.text, width, escapes);
        out.rows.push_back(r);
    }
    void startblock() {
        if (gap && !out.rows.empty() && !full()) {
            // a blank line between blocks: bars of quotes, no list markers
            glyphrow r = prefix(true, true);
            while (!r.empty() && r.back().ch == ' ') r.pop_back();
            out.rows.push_back(r);
        }
        gap = false;
    }
    // Whether the text fits a line after the prefix, frames in their
    // colours or, as emit draws them when they must, plain.
    bool fits(const glyphrow &candidate) {
        if (static_cast<int>(candidate.size()) > avail()) return false;
        glyphrow r = prefix(true);
        r.insert(r.end(), candidate.begin(), candidate.end());
        if (static_cast<int>(encodedsize(r, t.text, width, escapes)) <= SLIDELINEBYTES) return true;
        plainframes(r, t.text);
        return static_cast<int>(encodedsize(r, t.text, width, escapes)) <= SLIDELINEBYTES;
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
                if (!lineglyphs.empty()) flush();
                // a word no line holds: as much of it as fits on each line,
                // then the rest; the pieces found by halving, never by
                // trying each length in turn, and the word never copied whole
                auto piece = [&](size_t from, size_t n) {
                    auto a = word.begin() + static_cast<std::ptrdiff_t>(from);
                    return glyphrow(a, a + static_cast<std::ptrdiff_t>(n));
                };
                size_t from = 0;
                auto restfits = [&] {
                    size_t n = word.size() - from;
                    return static_cast<int>(n) <= avail() && fits(piece(from, n));
                };
                while (from < word.size() && !restfits()) {
                    size_t most = std::min(word.size() - from, static_cast<size_t>(std::max(avail(), 1)));
                    size_t lo = 1, hi = most;
                    while (lo < hi) {
                        size_t mid = (lo + hi + 1) / 2;
                        if (fits(piece(from, mid)))
                            lo = mid;
                        else
                            hi = mid - 1;
                    }
                    // a full line drops its closing escape: it may fit where one glyph fewer did not
                    if (lo < most && fits(piece(from, most))) lo = most;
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
    void codeblock(const std::string &literal, const std::string &info) {
        std::string lang = info.substr(0, info.find_first_of(" \t{"));
        std::transform(lang.begin(), lang.end(), lang.begin(), [](char c) { return static_cast<char>(tolower(c)); });
        int cols = avail();
        int wider = 0;
        for (glyphrow r : highlightcode(literal, lang, t)) {
            glyphrow p = prefix(true);
            if (static_cast<int>(r.size()) > cols) {
                wider = std::max(wider, static_cast<int>(r.size()));
                r.resize(static_cast<size_t>(cols - 1));
                r.push_back({CUTMARK, t.marker});
            }
            glyphrow whole = p;
            whole.insert(whole.end(), r.begin(), r.end());
            // colour goes first; then the line gives up characters before its marker
            while (!fitrow(whole, t.text, width, escapes) && whole.size() > p.size() + 1) {
                wider = std::max(wider, static_cast<int>(r.size()));
                if (r.back().ch != CUTMARK) r.push_back({CUTMARK, t.marker});
                r.erase(r.end() - 2);
                whole = p;
                whole.insert(whole.end(), r.begin(), r.end());
            }
            emit(r);
        }
        if (wider)
            warn(line, "code line of " + std::to_string(wider) + " columns cut at the window's " + std::to_string(cols) +
                           " (marked " + "\xC2\xBB" + ")");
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
    // The comments this command reads: notes and slide ends. False for
    // any other HTML.
    bool comments(std::string_view html, int at) {
        bool other = false;
        size_t i = 0;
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
            bool named = false;
            for (std::string_view key : {"notes:", "speaker_note:"})
                if (inner.starts_with(key)) {
                    std::string_view note = inner.substr(key.size());
                    size_t ns = note.find_first_not_of(" \t\r\n");
                    out.notes.emplace_back(ns == std::string_view::npos ? std::string_view{} : note.substr(ns));
                    named = true;
                }
            if (inner == "end_slide") named = true;
            if (!named) other = true;
            if (close == std::string_view::npos) break;
            i = close + 3;
        }
        if (other) {
            std::string shown(html.substr(0, std::min<size_t>(html.find('\n'), 40)));
            warn(at, "raw HTML dropped: " + shown);
        }
        return !other;
    }
};

int nodeline(cmark_node *n) { return cmark_node_get_start_line(n); }

bool tightitem(cmark_node *n) {
    cmark_node *item = cmark_node_get_type(n) == CMARK_NODE_ITEM ? n : cmark_node_parent(n);
    if (!item || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
    cmark_node *list = cmark_node_parent(item);
    return list && cmark_node_get_list_tight(list);
}

} // namespace

slidebody layoutbody(void *slide, const theme &t, int wincols, bool escapes, bool findtitle) {
    walkstate w(t, wincols, escapes);
    w.titled = !findtitle;
    cmark_iter *it = cmark_iter_new(static_cast<cmark_node *>(slide));
    for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(it);
        bool enter = ev == CMARK_EVENT_ENTER;
        bool block = (cmark_node_get_type(n) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
        if (enter && block && nodeline(n)) w.line = nodeline(n);
        if (enter && block && tightitem(n)) w.gap = false;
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
        case CMARK_NODE_HTML_BLOCK:
            w.comments(lit, nodeline(n));
            break;
        case CMARK_NODE_CODE_BLOCK: {
            w.startblock();
            const char *info = cmark_node_get_fence_info(n);
            w.codeblock(std::string(lit), info ? info : "");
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
        default: {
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
            break;
        }
        }
    }
    cmark_iter_free(it);
    return w.out;
}

} // namespace drift
