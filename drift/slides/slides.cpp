// drift slides: a talk in one Markdown file made into a show, one pair a
// slide, rebuilt in place as the talk is written.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include "shared/files.h"
#include "shared/options.h"
#include "import/formats/formats.h"
#include "slides/slides.h"
#include "tty.h"
#include "shared/unicode.h"

namespace drift {

namespace {

// The viewers collect this many pairs from one pattern.
enum : int { MAXSLIDES = 60 };
// The bars a line may hold: a window shows a table of 18 columns at most.
enum : int { MAXBARS = 2000 };
constexpr size_t MAXTALKBYTES = 16u << 20;

// The files a build wrote, kept in the output folder so that the next
// build may replace or remove them without --force.
const char *const manifestname = ".drift-slides";
const char *const manifesthead = "# drift slides wrote these files; it replaces and removes them on a rebuild";

std::atomic<bool> stopping{false};

struct options {
    std::string talk, dir, theme, font;
    bool vespin = false, watch = false, force = false, quiet = false, allowoutside = false;
    bool themegiven = false, fontgiven = false;
};

struct outfile {
    std::string name; // in the output folder
    std::string bytes;
};

// What one build makes: every file of the show, or the messages that
// stopped it.
struct build {
    std::vector<outfile> files;
    std::vector<std::string> slides; // pair names in order
    std::vector<std::string> watched; // the files it read or named, for --watch
    std::vector<std::string> warnings, errors;
    int code = DONE;
};

std::string dirof(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string trimmed(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string_view::npos ? "" : std::string(s.substr(a, b - a + 1));
}

// Bytes that are not UTF-8 taken as code page 437, the way a DOS editor
// wrote them; how many there were and the first one's line.
std::string asutf8(const std::string &raw, uint64_t &bad, int &line) {
    std::string out;
    int at = 1;
    for (size_t i = 0; i < raw.size();) {
        size_t start = i;
        bool valid;
        char32_t u = nextutf8(raw, i, valid);
        if (u == '\n') at++;
        if (valid) {
            out.append(raw, start, i - start);
            continue;
        }
        if (!bad++) line = at;
        const con::tty::glyph &g = con::tty::utf8(static_cast<uint8_t>(u));
        out.append(g.bytes, g.len);
    }
    return out;
}

struct frontmatter {
    std::map<std::string, std::string> values;
    std::map<std::string, int> line; // each value's line in the talk
    int lines = 0;                   // the lines it took, both --- included
};

// The keys drift slides reads; others (tags:, ...) belong to other tools.
const char *const frontkeys[] = {"title", "subtitle", "author", "date", "theme", "font"};

// The line of the deepest bracket in YAML text from the talk's line first:
// where nesting too deep most likely is.
int deepestline(std::string_view yaml, int first) {
    int depth = 0, most = 0, line = first, at = first;
    for (char c : yaml) {
        if (c == '\n') line++;
        if (c == '[' || c == '{') {
            if (++depth > most) {
                most = depth;
                at = line;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            depth--;
        }
    }
    return at;
}

// The block between a first line "---" and the next "---" (or "..."),
// read as YAML; the lines it took are blanked in text so that the
// Markdown's lines keep their numbers. False with a message "LINE: ...";
// keys it does not use are named once in warnings.
bool readfront(std::string &text, frontmatter &fm, std::string &error, std::vector<std::string> &warnings) {
    if (!(text.starts_with("---\n") || text.starts_with("---\r\n"))) return true;
    size_t pos = text.find('\n') + 1;
    int line = 2;
    size_t end = std::string::npos;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string l = trimmed(std::string_view(text).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        if (l == "---" || l == "...") {
            end = nl == std::string::npos ? text.size() : nl;
            break;
        }
        if (nl == std::string::npos) break;
        pos = nl + 1;
        line++;
    }
    if (end == std::string::npos) return true; // a first thematic break, not front matter
    size_t body = text.find('\n') + 1;
    std::string yaml = text.substr(body, pos - body);
    std::string unused;
    int unusedline = 0, unusedcount = 0;
    try {
        YAML::Node n = YAML::Load(yaml);
        if (!n.IsMap()) return true; // not key: value lines: a first thematic break and a slide
        for (auto kv : n) {
            int at = kv.first.Mark().line + 2;
            if (!kv.first.IsScalar()) {
                error = std::to_string(at) + ": front matter: a key that is not a name";
                return false;
            }
            std::string key = kv.first.as<std::string>();
            // presenterm's spellings of the same things
            std::string listed;
            if (key == "sub_title") key = "subtitle";
            if (key == "authors" && kv.second.IsSequence()) {
                for (auto a : kv.second)
                    if (a.IsScalar()) listed += (listed.empty() ? "" : ", ") + trimmed(a.as<std::string>());
                key = "author";
            }
            bool known = false;
            for (const char *k : frontkeys) known |= key == k;
            // presenterm's theme is a map of its own: not one of drift's
            if (key == "theme" && kv.second.IsMap()) known = false;
            if (!known) {
                // a few named, the rest counted: one line whatever the front matter
                if (++unusedcount <= 5) unused += (unused.empty() ? "" : ", ") + key.substr(0, 40);
                if (!unusedline) unusedline = at;
                continue;
            }
            if (!listed.empty()) {
                fm.values[key] = listed;
                fm.line[key] = at;
                continue;
            }
            std::string value = kv.second.IsScalar() ? trimmed(kv.second.as<std::string>()) : "";
            if (kv.second.IsNull() || (kv.second.IsScalar() && value.empty())) {
                error = std::to_string(at) + ": front matter: " + key + " is empty (give it a value or leave the line out)";
                return false;
            }
            if (!kv.second.IsScalar()) {
                error = std::to_string(at) + ": front matter: " + key + " is a " +
                        (kv.second.IsSequence() ? "list" : "map") + ", not one value";
                return false;
            }
            fm.values[key] = value;
            fm.line[key] = at;
        }
    } catch (const YAML::DeepRecursion &) {
        error = std::to_string(deepestline(yaml, 2)) + ": front matter: nested too deep";
        return false;
    } catch (const YAML::Exception &e) {
        error = std::to_string(e.mark.line >= 0 ? e.mark.line + 2 : 2) + ": front matter: " + e.msg;
        return false;
    }
    if (unusedcount > 5) unused += " and " + std::to_string(unusedcount - 5) + " more";
    if (!unused.empty())
        warnings.push_back(std::to_string(unusedline) + ": front matter: " + unused +
                           " not used (drift slides reads title, subtitle, author, date, theme and font)");
    fm.lines = line;
    for (size_t i = 0; i < end; i++)
        if (text[i] != '\n') text[i] = ' ';
    return true;
}

bool endsslide(cmark_node *n) {
    if (cmark_node_get_type(n) == CMARK_NODE_THEMATIC_BREAK) return true;
    if (cmark_node_get_type(n) != CMARK_NODE_HTML_BLOCK) return false;
    std::string s = trimmed(cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "");
    if (!s.starts_with("<!--") || !s.ends_with("-->")) return false;
    return trimmed(std::string_view(s).substr(4, s.size() - 7)) == "end_slide";
}

// NN and up to six letters or digits of the title: a DOS name.
std::string pairname(int n, const std::string &title) {
    std::string name = (n < 10 ? "0" : "") + std::to_string(n);
    for (char c : title) {
        if (name.size() == 8) break;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
    }
    return name;
}

// A line of the title slide under the title, placed as the theme places it.
void centred(page &p, const theme &t, const std::string &cp437text, int y, uint8_t fg) {
    if (y < 0 || y >= PAGEROWS) return;
    std::string s = cp437text.substr(0, 78);
    // placed as the theme says only where the whole line fits the row
    int x0 = t.titleleft >= 0 && t.titleleft + 2 + static_cast<int>(s.size()) <= PAGECOLS
                 ? t.titleleft + 2
                 : (PAGECOLS - static_cast<int>(s.size())) / 2;
    for (size_t i = 0; i < s.size(); i++) {
        size_t at = static_cast<size_t>(y * PAGECOLS + x0 + static_cast<int>(i)) * 2;
        uint8_t bg = p[at + 1] & 0x70;
        p[at] = static_cast<uint8_t>(s[i]);
        p[at + 1] = static_cast<uint8_t>(bg | ((fg & 0x0F) == bg >> 4 ? (~fg & 0x0F) : (fg & 0x0F)));
    }
}

// The file a --font names, "" for a font's name: FILE.flf, FILE.tlf, or
// FILE.tdf with an optional :N.
std::string fontfile(const std::string &name) {
    std::string file = name;
    size_t colon = file.rfind(':');
    if (colon != std::string::npos && file.find_first_not_of("0123456789", colon + 1) == std::string::npos)
        file.resize(colon);
    std::string lower = file;
    for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return file.find('/') != std::string::npos || lower.ends_with(".flf") || lower.ends_with(".tlf") ||
                   lower.ends_with(".tdf")
               ? file
               : "";
}

// A slide's picture: the file it names, and whether that leads out of the
// talk's folder.
struct picturefile {
    std::string path; // to read and to name in messages
    bool outside = false;
};

// A link's %XX escapes as the bytes they stand for (a Markdown image's
// path is a URL: "my%20art.ans").
std::string unescaped(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        // %00 stays as written: no file name holds a NUL
        if (s[i] == '%' && i + 2 < s.size() && isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            isxdigit(static_cast<unsigned char>(s[i + 2])) && s.compare(i + 1, 2, "00") != 0) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The picture a talk names, relative to the talk's folder; outside when,
// links resolved, it is not in that folder or below. Whoever builds a
// talk someone else wrote must not find their own files in the show.
picturefile findpicture(const std::string &talk, const std::string &written) {
    namespace fs = std::filesystem;
    picturefile f;
    auto joined = [&](const std::string &name) { return name[0] == '/' ? name : dirof(talk) + name; };
    f.path = joined(unescaped(written));
    std::error_code ec;
    // a file named with a percent sign in it, as written
    if (f.path != joined(written) && !fs::exists(f.path, ec) && fs::exists(joined(written), ec)) f.path = joined(written);
    std::error_code e1, e2;
    fs::path folder = fs::path(talk).parent_path();
    folder = fs::weakly_canonical(fs::absolute(folder.empty() ? fs::path(".") : folder, e1), e1);
    fs::path file = fs::weakly_canonical(fs::absolute(f.path, e2), e2);
    auto mismatch = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    f.outside = e1 || e2 || mismatch.first != folder.end() || mismatch.second == file.end();
    return f;
}

// A slide's picture, from a file findpicture allowed, as the page of the
// pair: art or an image, as drift import reads it with its default
// options, its losses in warnings. False with a message "PATH: ...".
bool readpicture(const std::string &path, page &p, int &blinkflag, std::vector<std::string> &warnings,
                 std::string &error) {
    canvas c;
    error = readart(path, std::nullopt, importoptions{}, c);
    if (!error.empty()) return false;
    std::vector<loss> losses = c.losses, framing = c.pageloss(0, 0, false);
    losses.insert(losses.end(), framing.begin(), framing.end());
    for (const loss &x : losses) warnings.push_back(path + ": " + x.text());
    p = c.pageat(0, 0);
    blinkflag = c.ice ? 1 : 0;
    return true;
}

struct segment {
    cmark_node *first, *last;
    int line;
};

struct parsed {
    cmark_parser *parser;
    cmark_node *doc;
    parsed(const std::string &text) {
        cmark_gfm_core_extensions_ensure_registered();
        parser = cmark_parser_new(CMARK_OPT_DEFAULT);
        for (const char *e : {"table", "strikethrough", "autolink"})
            if (cmark_syntax_extension *x = cmark_find_syntax_extension(e)) cmark_parser_attach_syntax_extension(parser, x);
        cmark_parser_feed(parser, text.data(), text.size());
        doc = cmark_parser_finish(parser);
    }
    ~parsed() {
        cmark_node_free(doc);
        cmark_parser_free(parser);
    }
    parsed(const parsed &) = delete;
    parsed &operator=(const parsed &) = delete;
};

// A picture slide's window placed (by hand, on the picture's calm area,
// or on a band of the theme's), its rows laid out again at its width.
void placepicturewindow(void *slide, const theme &t, bool vespin, bool findtitle, page &p, const slidebody &body,
                        const std::string &cptitle, std::vector<glyphrow> &rows, layout &l) {
    int want = static_cast<int>(rows.size()) + (cptitle.empty() ? 0 : 1);
    if (want == 0) return;
    windowplace w = placewindow(p, l.blinkflag != 0, t, want, body.window);
    if (w.l.cols != t.wincols) rows = layoutbody(slide, t, w.l.cols, !vespin, findtitle).rows;
    // the title not big: the window's first line, over the art
    if (!cptitle.empty()) {
        glyphrow r;
        for (char ch : cptitle.substr(0, static_cast<size_t>(w.l.cols))) r.push_back({static_cast<uint8_t>(ch), t.heading});
        rows.insert(rows.begin(), r);
    }
    l.rows = w.l.rows;
    l.cols = w.l.cols;
    l.top = w.l.top;
    l.left = w.l.left;
    if (w.colour >= 0) {
        // written on the calm colour: the text keeps its colours where they show
        l.attr = oncalm(t.text, w.colour, t.text);
        for (glyphrow &r : rows)
            for (glyph &g : r) g.attr = oncalm(g.attr, w.colour, t.text);
    } else if (w.how != windowplace::BYHAND) {
        paintband(p, t, l.top, l.rows);
    }
}

// What of a slide's body is left below a window of shown rows: the line
// of the first construct cut (the first code line not shown, for code)
// and how it is said. The blocks are laid out a growing prefix at a time,
// the rest of them held aside, until the rows pass the window.
bool fenced(cmark_node *n) {
    int length = 0, offset = 0;
    char ch = 0;
    return cmark_node_get_fenced(n, &length, &offset, &ch) != 0;
}

struct cutoff {
    int line = 0;
    std::string what;
};
cutoff belowwindow(cmark_node *slide, const theme &t, int cols, bool escapes, bool findtitle, int shown, int total) {
    std::vector<cmark_node *> blocks;
    for (cmark_node *n = cmark_node_first_child(slide); n; n = cmark_node_next(n)) blocks.push_back(n);
    std::unique_ptr<cmark_node, void (*)(cmark_node *)> aside(cmark_node_new(CMARK_NODE_DOCUMENT), cmark_node_free);
    int before = 0;
    cutoff c;
    for (size_t k = 0; k < blocks.size(); k++) {
        for (size_t j = k + 1; j < blocks.size(); j++) cmark_node_append_child(aside.get(), blocks[j]);
        int rows = static_cast<int>(layoutbody(slide, t, cols, escapes, findtitle).rows.size());
        for (size_t j = k + 1; j < blocks.size(); j++) cmark_node_append_child(slide, blocks[j]);
        if (rows <= shown) {
            before = rows;
            continue;
        }
        cmark_node *n = blocks[k];
        c.line = cmark_node_get_start_line(n);
        int left = total - shown;
        std::string lines = std::to_string(left) + (left == 1 ? " line" : " lines");
        bool last = k + 1 == blocks.size();
        if (cmark_node_get_type(n) == CMARK_NODE_CODE_BLOCK) {
            // its first row after the gap line before it, if any
            int seen = std::max(shown - before - (before > 0 ? 1 : 0), 0);
            c.line += (fenced(n) ? 1 : 0) + seen;
            c.what = lines + (last ? " of code" : "") + " below the window";
        } else {
            c.what = lines + " below the window";
        }
        return c;
    }
    c.what = std::to_string(total - shown) + " lines below the window";
    return c;
}

// The talk's text as UTF-8, or false with the build failed: a talk no
// show could hold, and lines no table parser should be given, are not read.
bool readtalk(const std::string &talk, build &b, std::string &text) {
    std::string raw, error;
    // cmark-gfm's tree can take a hundred times a text's size: a talk no
    // show could hold (60 slides of the viewers' 3999 lines) is not read
    if (!readfile(talk, raw, error, MAXTALKBYTES)) {
        b.errors.push_back(error);
        b.code = IOFAIL;
        return false;
    }
    if (raw.starts_with("\xEF\xBB\xBF")) raw.erase(0, 3);
    uint64_t bad = 0;
    int badline = 0;
    text = asutf8(raw, bad, badline);
    if (bad)
        b.warnings.push_back(talk + ":" + std::to_string(badline) + ": " + std::to_string(bad) +
                             " bytes that are not UTF-8 read as code page 437");
    // cmark-gfm's tables take time by the square of a row's cells: a
    // line of thousands of bars is no table anyone shows
    int line = 1, bars = 0;
    for (char c : text) {
        if (c == '\n') {
            line++;
            bars = 0;
        } else if (c == '|' && ++bars > MAXBARS) {
            b.errors.push_back(talk + ":" + std::to_string(line) + ": more than " + std::to_string(MAXBARS) +
                               " '|' on one line: not read (a table that wide could never be shown)");
            b.code = IOFAIL;
            return false;
        }
    }
    return true;
}

// The talk's slides: the blocks between its slide breaks, each with the
// line it starts on.
std::vector<segment> splitslides(const parsed &md, const frontmatter &fm) {
    std::vector<segment> segments;
    segment cur{cmark_node_first_child(md.doc), nullptr, fm.lines + 1};
    for (cmark_node *n = cmark_node_first_child(md.doc); n; n = cmark_node_next(n)) {
        if (endsslide(n)) {
            segments.push_back({cur.first, n, cur.line});
            cur = {cmark_node_next(n), nullptr, cmark_node_get_end_line(n) + 1};
        }
    }
    segments.push_back({cur.first, nullptr, cur.line});
    // a talk whose first slide has its own heading right after the front
    // matter (presenterm's way): the title slide is one of its own
    if (fm.values.count("title")) {
        cmark_node *n = segments[0].first;
        while (n && n != segments[0].last && cmark_node_get_type(n) == CMARK_NODE_HTML_BLOCK) n = cmark_node_next(n);
        if (n && n != segments[0].last && cmark_node_get_type(n) == CMARK_NODE_HEADING)
            segments.insert(segments.begin(), {nullptr, nullptr, segments[0].line});
    }
    return segments;
}

// A slide without a picture: the theme's picture with the title set at
// its top (a title slide's in the page's middle, with its byline), and
// the window under it, in l. at: the slide's place for messages.
void themedpage(page &p, layout &l, const theme &t, frontmatter &fm, bool titleslide, bool bodyless,
                const std::string &cptitle, const bigfont *slidefont, const bigfont *slidesmaller,
                const std::string &at, const std::string &name, std::vector<std::string> &warnings) {
    std::vector<std::string> fontwarnings;
    page scratch{};
    // a title slide with no window may take the page's middle; one
    // with a window leaves it twelve rows under its lines
    int most = TITLEROWS;
    titleset ts;
    int titletop = 1;
    if (titleslide) {
        int extra = (fm.values.count("subtitle") ? 2 : 0) +
                    (fm.values.count("author") || fm.values.count("date") ? 2 : 0) +
                    (fm.values.count("author") && fm.values.count("date") ? 1 : 0);
        most = bodyless ? 2 * TITLEROWS : std::clamp(24 - 12 - 3 - extra - titletop, 1, static_cast<int>(TITLEROWS));
        ts = drawtitle(scratch, t, slidefont, cptitle, 0, fontwarnings, slidesmaller, most);
        titletop = bodyless ? std::max(1, (PAGEROWS - ts.rows - extra) / 2) : 1;
        int below = titletop + ts.rows + extra; // the first free row, from 0
        if (!bodyless) {
            l.top = below + 3;
            l.rows = std::max(1, 24 - l.top);
        }
    } else if (!cptitle.empty()) {
        ts = drawtitle(scratch, t, slidefont, cptitle, titletop, fontwarnings, slidesmaller);
        l.top = titletop + ts.rows + 3;
        l.rows = std::max(1, 24 - l.top);
    } else {
        l.top = 3;
        l.rows = 21;
    }
    if (l.rows > 0) {
        l.cols = t.wincols;
        l.left = t.winleft;
    }
    t.paint(p, t, l.top, l.rows);
    if (!cptitle.empty()) {
        fontwarnings.clear();
        ts = drawtitle(p, t, slidefont, cptitle, titletop, fontwarnings, slidesmaller, most);
        for (const std::string &w : fontwarnings) warnings.push_back(at + w);
        if (ts.fellback)
            warnings.push_back(at + "slide " + name + ": the title is too wide for " + slidefont->name() +
                               (slidesmaller && slidesmaller->name() != slidefont->name() ? " and " + slidesmaller->name() : "") +
                               " even on two lines: drawn in plain text");
    }
    if (titleslide) {
        int y = titletop + ts.rows + 1;
        if (fm.values.count("subtitle")) {
            centred(p, t, tocp437text(fm.values["subtitle"]), y, t.subtitle);
            y += 2;
        }
        for (const char *key : {"author", "date"})
            if (fm.values.count(key)) centred(p, t, tocp437text(fm.values[key]), y++, t.byline);
    }
}

// A slide's own title font and its smaller font, loaded once for the
// talk however many slides name it; false with error when it cannot be.
bool ownfont(const std::string &talk, const theme &t, const slidebody &body,
             std::map<std::string, std::unique_ptr<bigfont>> &loaded, const bigfont *&font, const bigfont *&smaller,
             build &b, std::string &error) {
    std::string fontname = body.font;
    if (!fontfile(fontname).empty() && fontname[0] != '/') fontname = dirof(talk) + fontname;
    auto known = loaded.find(fontname);
    if (known == loaded.end()) {
        if (std::string file = fontfile(fontname); !file.empty()) b.watched.push_back(file);
        std::unique_ptr<bigfont> f = loadbigfont(fontname, error);
        if (!f) return false;
        known = loaded.emplace(fontname, std::move(f)).first;
    }
    font = known->second.get();
    // none when it cannot be had: a long title is then plain
    auto small = loaded.find("\n" + fontname);
    if (small == loaded.end()) {
        std::string ignored;
        small = loaded.emplace("\n" + fontname, loadbigfont(smallerfont(t, fontname), ignored)).first;
    }
    smaller = small->second.get();
    return true;
}

build makeshow(const options &o) {
    build b;
    const std::string &talk = o.talk;
    auto fail = [&](int code, const std::string &m) {
        b.errors.push_back(m);
        b.code = code;
        return b;
    };
    std::string text, error;
    if (!readtalk(talk, b, text)) return b;
    frontmatter fm;
    std::vector<std::string> frontwarnings;
    if (!readfront(text, fm, error, frontwarnings)) return fail(IOFAIL, talk + ":" + error);
    for (const std::string &w : frontwarnings) b.warnings.push_back(talk + ":" + w);
    // where a front matter value was given, for its messages
    auto from = [&](const char *key) { return talk + ":" + std::to_string(fm.line[key]) + ": "; };

    std::string themename = o.themegiven ? o.theme : fm.values.count("theme") ? fm.values["theme"] : "harbour";
    const theme *th = themenamed(themename);
    if (!th)
        return fail(USAGE, (o.themegiven ? "" : from("theme")) + "unknown theme '" + themename +
                               "' (drift slides --list-themes lists them)");
    const theme &t = *th;
    std::string fontspec = o.fontgiven ? o.font : t.font;
    if (!o.fontgiven && fm.values.count("font")) {
        fontspec = fm.values["font"];
        // a font file the talk names is beside the talk
        if (!fontfile(fontspec).empty() && fontspec[0] != '/') fontspec = dirof(talk) + fontspec;
    }
    if (std::string file = fontfile(fontspec); !file.empty()) b.watched.push_back(file); // watched like the pictures
    std::unique_ptr<bigfont> font = loadbigfont(fontspec, error);
    if (!font)
        return fail(USAGE, (!o.fontgiven && fm.values.count("font") ? from("font") : "") +
                               (error.find("--list-fonts") == std::string::npos
                                    ? error + " (drift slides --list-fonts lists the fonts)"
                                    : error));
    // a long title's smaller font; none when it cannot be had
    std::unique_ptr<bigfont> smaller = loadbigfont(smallerfont(t, fontspec), error);
    if (font->height() > TITLEROWS)
        b.warnings.push_back(talk + ": the font " + font->name() + " is " + std::to_string(font->height()) +
                             " rows high, more than a title's " + std::to_string(TITLEROWS) + ": titles are set in " +
                             (smaller ? smaller->name() : std::string("plain text")) +
                             (smaller && smaller->height() > TITLEROWS ? " or plain text" : ""));

    std::map<std::string, std::unique_ptr<bigfont>> slidefonts;
    parsed md(text);
    std::vector<segment> segments = splitslides(md, fm);

    std::string title = fm.values.count("title") ? fm.values["title"] : "";
    struct made {
        std::string deb, det, notes, title;
    };
    std::vector<made> slides;
    for (size_t s = 0; s < segments.size(); s++) {
        const segment &seg = segments[s];
        bool titleslide = s == 0 && !title.empty();
        // the slide's blocks moved into a document of their own: one walk
        std::unique_ptr<cmark_node, void (*)(cmark_node *)> slide(cmark_node_new(CMARK_NODE_DOCUMENT), cmark_node_free);
        for (cmark_node *n = seg.first; n && n != seg.last;) {
            cmark_node *next = cmark_node_next(n);
            cmark_node_append_child(slide.get(), n);
            n = next;
        }
        slidebody body = layoutbody(slide.get(), t, t.wincols, !o.vespin, !titleslide);
        for (const std::string &w : body.warnings) b.warnings.push_back(talk + ":" + w);
        std::string heading = titleslide ? title : body.title;
        bool empty = body.rows.empty() && heading.empty() && body.picture.empty();
        if (empty) {
            if (!body.notes.empty())
                b.warnings.push_back(talk + ":" + std::to_string(seg.line) + ": notes of an empty slide dropped");
            continue;
        }
        int number = static_cast<int>(slides.size()) + 1;
        std::string name = pairname(number, heading);
        std::string at = talk + ":" + std::to_string(body.titleline ? body.titleline : seg.line) + ": ";
        // the rest of the talk is not made: a talk of a million slides
        // costs no more than one of 61
        if (number > MAXSLIDES)
            return fail(IOFAIL, at + "slide " + std::to_string(number) + ": more than the " + std::to_string(MAXSLIDES) +
                                    " slides the viewers show from one pattern");

        // <!-- font: NAME --> sets this slide's title in a font of its own
        const bigfont *slidefont = font.get(), *slidesmaller = smaller.get();
        if (!body.font.empty() && !ownfont(talk, t, body, slidefonts, slidefont, slidesmaller, b, error))
            return fail(USAGE, talk + ":" + std::to_string(body.fontline) + ": " + error);
        page p{};
        layout l;
        l.attr = t.text;
        std::vector<glyphrow> rows = body.rows;
        std::string cptitle = tocp437text(heading);
        if (!body.picture.empty()) {
            // the slide's picture: art imported as drift import reads it
            std::string where = talk + ":" + std::to_string(body.pictureline) + ": ";
            picturefile pf = findpicture(talk, body.picture);
            const std::string &path = pf.path;
            b.watched.push_back(path); // watched even while it is missing
            if (pf.outside && !o.allowoutside)
                return fail(IOFAIL, where + body.picture + ": outside the talk's folder (--allow-outside reads it)");
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
                return fail(IOFAIL, where + path + ": not a file");
            int blinkflag = 0;
            if (!readpicture(path, p, blinkflag, b.warnings, error)) return fail(IOFAIL, where + error);
            l.blinkflag = blinkflag;
            placepicturewindow(slide.get(), t, o.vespin, !titleslide, p, body, cptitle, rows, l);
        } else {
            if (body.window.rows)
                b.warnings.push_back(talk + ":" + std::to_string(body.windowline) +
                                     ": window: only a picture slide's window is placed by hand: the theme's used");
            themedpage(p, l, t, fm, titleslide, rows.empty(), cptitle, slidefont, slidesmaller, at, name, b.warnings);
        }
        if (l.rows > 0 && static_cast<int>(rows.size()) > l.rows) {
            // a picture slide's title is its window's first row, no block's
            int extra = static_cast<int>(rows.size() - body.rows.size());
            cutoff c = belowwindow(slide.get(), t, l.cols, !o.vespin, !titleslide, l.rows - extra,
                                   static_cast<int>(body.rows.size()));
            b.warnings.push_back(talk + ":" + std::to_string(c.line ? c.line : seg.line) + ": slide " + name + ": " +
                                 c.what);
        }
        if (rows.size() > SLIDELINES)
            return fail(IOFAIL, at + "slide " + name + ": " + std::to_string(rows.size() + body.rowsdropped) +
                                    " lines, more than the viewers' " + std::to_string(SLIDELINES));
        std::string doc;
        if (body.middle >= 0 && l.rows > 0) {
            // <!-- jump_to_middle -->: what follows it centred in the window
            int after = static_cast<int>(rows.size()) - body.middle;
            int blanks = std::max(0, (l.rows - after) / 2 - body.middle);
            rows.insert(rows.begin() + body.middle, static_cast<size_t>(blanks), glyphrow{});
        }
        for (const glyphrow &r : rows) doc += encoderow(r, static_cast<uint8_t>(l.attr), l.cols, !o.vespin) + "\r\n";
        if (l.rows == 0) doc.clear();
        std::string notes;
        for (const std::string &n : body.notes) notes += n + "\n";
        slides.push_back({debfile(p), detfile(l, doc), notes, name});
    }
    if (slides.empty()) return fail(IOFAIL, talk + ": no slides (nothing but blank lines and slide breaks)");
    for (const made &m : slides) {
        b.slides.push_back(m.title);
        b.files.push_back({m.title + ".DEB", m.deb});
        b.files.push_back({m.title + ".DET", m.det});
        if (!m.notes.empty()) b.files.push_back({m.title + ".NOTES", m.notes});
    }
    return b;
}

// What a build left in its folder: which talk built it, and each file it
// wrote with a hash of what it wrote. Lines "talk PATH" (from the folder),
// "file HASH NAME"; a bare NAME is an older drift's, with no hash.
struct manifest {
    std::string talk;
    std::map<std::string, std::string> files; // name: hash, or "" not known
};

// FNV-1a, 64 bits: enough to tell a file drift wrote from one changed since.
std::string contenthash(std::string_view bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : bytes) {
        h ^= static_cast<uint8_t>(c);
        h *= 0x100000001b3ull;
    }
    char out[17];
    snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

manifest readmanifest(const std::string &dir) {
    manifest m;
    std::string bytes, error;
    if (!readfile(dir + manifestname, bytes, error)) return m;
    // a name with a slash is no file of this folder's
    auto name = [](const std::string &n) { return !n.empty() && n.find('/') == std::string::npos && n != "." && n != ".."; };
    size_t at = 0;
    while (at < bytes.size()) {
        size_t nl = bytes.find('\n', at);
        std::string line = bytes.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (line.starts_with("talk ")) {
            m.talk = line.substr(5);
        } else if (line.starts_with("file ") && line.size() > 22 && line[21] == ' ') {
            if (name(line.substr(22))) m.files[line.substr(22)] = line.substr(5, 16);
        } else if (!line.empty() && line[0] != '#' && name(line)) {
            m.files[line] = "";
        }
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return m;
}

// The talk as the manifest names it: its path from the folder, links
// resolved, so that moving both together keeps it the same talk.
std::string talkfrom(const std::string &dir, const std::string &talk) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path d = fs::weakly_canonical(fs::absolute(dir.empty() ? "." : dir, ec), ec);
    fs::path t = fs::weakly_canonical(fs::absolute(talk, ec), ec);
    return t.lexically_relative(d).string();
}

struct applied {
    std::vector<target> written;
    std::vector<std::string> removed;
    std::set<std::string> pairs; // pairs with a file rewritten
};

// Writes what changed, all of it or none, and removes what the show no
// longer has; every target checked before anything is written. Only files
// that still hold what drift wrote are replaced or removed without
// --force, never the talk itself, and never into a folder another talk
// built.
bool writeshow(const options &o, const build &b, applied &done, std::string &error) {
    std::string dir = o.dir.empty() || o.dir.back() == '/' ? o.dir : o.dir + "/";
    std::string shown = o.dir.empty() ? "." : o.dir;
    manifest old = readmanifest(dir);
    std::string talk = talkfrom(o.dir, o.talk);
    if (!old.talk.empty() && old.talk != talk && !o.force) {
        error = shown + ": a show drift slides built from " + old.talk + " (from that folder); building " + o.talk +
                " there would replace it (use --force to build it there, or another -o)";
        return false;
    }
    std::map<std::string, std::string> now;
    for (const outfile &f : b.files) {
        now[f.name] = contenthash(f.bytes);
        std::string path = dir + f.name, bytes;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                error = path + ": " + strerror(errno);
                return false;
            }
        } else if (std::string err; S_ISREG(st.st_mode) && readfile(path, bytes, err) && bytes == f.bytes) {
            continue; // as it is: not rewritten, so a watching viewer need not reload it
        } else if (!o.force) {
            auto mine = old.files.find(f.name);
            if (mine == old.files.end()) {
                error = path + ": already exists and drift slides did not write it (use --force to replace it)";
                return false;
            }
            if (!mine->second.empty() && S_ISREG(st.st_mode) && contenthash(bytes) != mine->second) {
                error = path + ": changed since drift slides wrote it (use --force to replace it)";
                return false;
            }
        }
        done.written.push_back({path, f.bytes});
        if (!f.name.ends_with(".NOTES")) done.pairs.insert(pairbase(f.name));
    }
    // every changed file and the manifest at once: all written or none
    std::vector<target> files = done.written;
    std::string list = std::string(manifesthead) + "\ntalk " + talk + "\n";
    for (const auto &[name, hash] : now) list += "file " + hash + " " + name + "\n";
    std::string current, err;
    if (!readfile(dir + manifestname, current, err) || current != list) files.push_back({dir + manifestname, list});
    error = writefiles(files, true);
    if (!error.empty()) {
        done.written.clear();
        done.pairs.clear();
        return false;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path thetalk = fs::weakly_canonical(fs::absolute(o.talk, ec), ec);
    for (const auto &[name, hash] : old.files) {
        if (now.count(name)) continue;
        std::string path = dir + name, bytes;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (fs::weakly_canonical(fs::absolute(path, ec), ec) == thetalk) continue;
        if (hash.empty()) {
            say(path + ": left in place (listed by an older drift slides, which kept no hash of it)");
            continue;
        }
        if (!readfile(path, bytes, err) || contenthash(bytes) != hash) {
            say(path + ": changed since drift slides wrote it: left in place");
            continue;
        }
        if (unlink(path.c_str()) == 0) done.removed.push_back(path);
    }
    return true;
}

// Set while a build is made and nothing is being written: Ctrl-C may then
// end the program at once, and the show is as it was.
volatile sig_atomic_t building = 0;
bool handling = false; // the signals are this command's (--watch)

void onsignal(int) {
    stopping = true;
    if (building) _exit(DONE);
}

// The signals that end drift held back while files are written and
// removed: it never stops with a temporary file left or half a show.
struct holdsignals {
    sigset_t old;
    holdsignals() {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGINT);
        sigaddset(&s, SIGTERM);
        sigaddset(&s, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &s, &old);
    }
    ~holdsignals() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    holdsignals(const holdsignals &) = delete;
    holdsignals &operator=(const holdsignals &) = delete;
};

// A build's message as drift check writes its findings, FILE:LINE:
// first so that an editor's list of errors jumps to the line; a message
// about no one file names the program.
void tell(const std::string &m, bool error) {
    const char *kind = error ? "error: " : "warning: ";
    size_t c = m.find(": ");
    std::string_view where = c == std::string::npos ? std::string_view{} : std::string_view(m).substr(0, c);
    bool located = !where.empty() && where.find(' ') == std::string_view::npos &&
                   where.find_first_of("/.:") != std::string_view::npos;
    std::string line = located ? std::string(where) + ": " + kind + m.substr(c + 2) : "drift: " + (kind + m);
    line += '\n';
    fwrite(line.data(), 1, line.size(), stderr);
}

// One build and its writing; the exit code. Quiet rebuilds (--watch)
// print one line instead of the files.
int once(const options &o, build &b, applied &done, bool rebuild) {
    fflush(stdout);
    building = handling;
    b = makeshow(o);
    building = 0;
    for (const std::string &w : b.warnings) tell(w, false);
    for (const std::string &e : b.errors) tell(e, true);
    if (b.code != DONE) return b.code;
    std::string error;
    {
        holdsignals held;
        std::error_code ec;
        if (!o.dir.empty()) std::filesystem::create_directories(o.dir, ec);
        if (!writeshow(o, b, done, error)) {
            say(error);
            return IOFAIL;
        }
        listwritten(done.written, o.quiet || rebuild);
        if (!o.quiet)
            for (const std::string &r : done.removed) printf("removed %s\n", r.c_str());
        fflush(stdout);
    }
    return DONE;
}

int watch(const options &o, build first) {
    int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) {
        say("slides: --watch: " + std::string(strerror(errno)));
        return IOFAIL;
    }
    // editors write a file by renaming a new one over it: the folders are
    // watched, and the names in them
    namespace fs = std::filesystem;
    auto whole = [](const fs::path &p) { return fs::absolute(p).lexically_normal(); };
    std::set<std::string> names;
    std::map<int, fs::path> folders;
    // files in folders that do not exist yet: looked for now and then
    std::set<std::string> unwatched;
    auto follow = [&](const build &b) {
        std::vector<std::string> files = b.watched;
        files.push_back(o.talk);
        for (const std::string &f : files) {
            std::string d = dirof(f);
            names.insert(whole(f).string());
            int wd = inotify_add_watch(fd, d.empty() ? "." : d.c_str(),
                                       IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB);
            if (wd >= 0)
                folders[wd] = whole(d.empty() ? "." : d);
            else
                unwatched.insert(f);
        }
    };
    follow(first);
    alignas(inotify_event) char buf[8192];
    bool dirty = false;
    while (!stopping) {
        pollfd pf{fd, POLLIN, 0};
        int r = poll(&pf, 1, dirty ? 60 : 200);
        if (r < 0 && errno != EINTR) break;
        if (r > 0) {
            ssize_t n;
            while ((n = read(fd, buf, sizeof buf)) > 0) {
                for (char *p = buf; p < buf + n;) {
                    auto *e = reinterpret_cast<inotify_event *>(p);
                    if (e->len && folders.count(e->wd)) {
                        if (names.count((folders[e->wd] / e->name).lexically_normal().string())) dirty = true;
                    }
                    p += sizeof(inotify_event) + e->len;
                }
            }
            continue; // a quiet moment first: an editor's save is several events
        }
        for (auto it = unwatched.begin(); it != unwatched.end();) {
            std::error_code ec;
            if (fs::exists(*it, ec)) {
                dirty = true;
                it = unwatched.erase(it);
            } else {
                ++it;
            }
        }
        if (!dirty) continue;
        dirty = false;
        build b;
        applied done;
        int code = once(o, b, done, true);
        // what this build named, found or not: a picture that is missing
        // now rebuilds the show when it appears
        follow(b);
        if (code != DONE) {
            printf("%s: not rebuilt (see above); the show is as it was\n", o.talk.c_str());
        } else {
            std::string list;
            for (const std::string &p : done.pairs) list += " " + p;
            printf("%s: rebuilt, %zu slide%s, %zu pair%s rewritten%s%s\n", o.talk.c_str(), b.slides.size(),
                   b.slides.size() == 1 ? "" : "s", done.pairs.size(), done.pairs.size() == 1 ? "" : "s",
                   list.empty() ? "" : ":", list.c_str());
        }
        fflush(stdout);
    }
    close(fd);
    return DONE;
}

} // namespace

void stopslideswatch() { stopping = true; }

int cmdslides(const std::vector<std::string> &args) {
    options o;
    bool listthemes = false, listfonts = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= args.size()) {
                say("slides: " + a + " needs a value");
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "-o" || a == "--output") {
            if (!value(o.dir)) return USAGE;
        } else if (a == "--theme") {
            if (!value(o.theme)) return USAGE;
            o.themegiven = true;
        } else if (a == "--font") {
            if (!value(o.font)) return USAGE;
            o.fontgiven = true;
        } else if (a == "--for") {
            std::string v;
            if (!value(v)) return USAGE;
            if (v != "vespin" && v != "lumora") {
                say("slides: --for takes lumora or vespin, not '" + v + "'");
                return USAGE;
            }
            o.vespin = v == "vespin";
        } else if (a == "--watch") {
            o.watch = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--allow-outside") {
            o.allowoutside = true;
        } else if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (a == "--list-themes") {
            listthemes = true;
        } else if (a == "--list-fonts") {
            listfonts = true;
        } else if (a == "--" && i + 1 < args.size() && o.talk.empty()) {
            o.talk = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            say("slides: unknown option '" + a + "' (try drift slides --help)");
            return USAGE;
        } else if (o.talk.empty()) {
            o.talk = a;
        } else {
            say("slides: one talk at a time ('" + o.talk + "' and '" + a + "')");
            return USAGE;
        }
    }
    if (listthemes) {
        for (const theme &t : themes()) printf("%-10s %s\n", t.name, t.about);
        return DONE;
    }
    if (listfonts) {
        std::vector<std::string> fonts = figletfonts();
        if (fonts.empty()) {
            say("slides: no fonts in drift's own folder nor in " + figletdir() +
                " (install Debian's figlet package, or drift with make install)");
            return IOFAIL;
        }
        for (const std::string &f : fonts) printf("%s\n", f.c_str());
        return DONE;
    }
    if (o.talk.empty()) {
        say("slides: which talk? (drift slides TALK.md [-o DIR] ...)");
        return USAGE;
    }
    build b;
    applied done;
    if (!o.watch) return once(o, b, done, false);
    // Ctrl-C ends the watch, in the middle of a build too
    struct sigaction sa {};
    sa.sa_handler = onsignal;
    sigemptyset(&sa.sa_mask);
    struct sigaction oldint {}, oldterm {};
    sigaction(SIGINT, &sa, &oldint);
    sigaction(SIGTERM, &sa, &oldterm);
    handling = true;
    stopping = false;
    int code = once(o, b, done, false);
    // a talk being written may be wrong for a while: it is watched anyway
    if (code != DONE) printf("%s: not built (see above); watching it for changes\n", o.talk.c_str());
    code = stopping ? DONE : watch(o, b);
    handling = false;
    sigaction(SIGINT, &oldint, nullptr);
    sigaction(SIGTERM, &oldterm, nullptr);
    return code;
}

} // namespace drift
