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
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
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

// The files a build wrote, kept in the output folder so that the next
// build may replace or remove them without --force.
const char *const manifestname = ".drift-slides";
const char *const manifesthead = "# drift slides wrote these files; it replaces and removes them on a rebuild";

std::atomic<bool> stopping{false};

void onsignal(int) { stopping = true; }

struct options {
    std::string talk, dir, theme, font;
    bool vespin = false, watch = false, force = false, quiet = false;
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
    std::vector<std::string> art;    // the pictures read, for --watch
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
    int lines = 0; // the lines it took, both --- included
};

// The block between a first line "---" and the next "---" (or "..."),
// read as YAML; the lines it took are blanked in text so that the
// Markdown's lines keep their numbers. False with a message.
bool readfront(std::string &text, frontmatter &fm, std::string &error) {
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
    try {
        YAML::Node n = YAML::Load(yaml);
        if (n.IsMap()) {
            for (auto kv : n) {
                std::string key = kv.first.as<std::string>();
                if (!kv.second.IsScalar()) {
                    error = std::to_string(kv.first.Mark().line + 2) + ": front matter: " + key + " is not one value";
                    return false;
                }
                fm.values[key] = kv.second.as<std::string>();
            }
        } else {
            return true; // not key: value lines: a first thematic break and a slide
        }
    } catch (const YAML::Exception &e) {
        error = std::to_string(e.mark.line + 2) + ": front matter: " + e.msg;
        return false;
    }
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
    std::string s = cp437text.substr(0, 78);
    int x0 = t.titleleft >= 0 && t.titleleft + static_cast<int>(s.size()) < PAGECOLS ? t.titleleft + 2
                                                                                    : (PAGECOLS - static_cast<int>(s.size())) / 2;
    for (size_t i = 0; i < s.size(); i++) {
        size_t at = static_cast<size_t>(y * PAGECOLS + x0 + static_cast<int>(i)) * 2;
        uint8_t bg = p[at + 1] & 0x70;
        p[at] = static_cast<uint8_t>(s[i]);
        p[at + 1] = static_cast<uint8_t>(bg | ((fg & 0x0F) == bg >> 4 ? (~fg & 0x0F) : (fg & 0x0F)));
    }
}

bool isphoto(std::string_view b) {
    return b.starts_with("\x89PNG") || b.starts_with("\xFF\xD8\xFF") || b.starts_with("GIF8");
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

build makeshow(const options &o) {
    build b;
    const std::string &talk = o.talk;
    auto fail = [&](int code, const std::string &m) {
        b.errors.push_back(m);
        b.code = code;
        return b;
    };
    std::string raw, error;
    if (!readfile(talk, raw, error)) return fail(IOFAIL, error);
    if (raw.starts_with("\xEF\xBB\xBF")) raw.erase(0, 3);
    uint64_t bad = 0;
    int badline = 0;
    std::string text = asutf8(raw, bad, badline);
    if (bad)
        b.warnings.push_back(talk + ":" + std::to_string(badline) + ": " + std::to_string(bad) +
                             " bytes that are not UTF-8 read as code page 437");
    frontmatter fm;
    if (!readfront(text, fm, error)) return fail(IOFAIL, talk + ":" + error);

    std::string themename = o.themegiven ? o.theme : fm.values.count("theme") ? fm.values["theme"] : "harbour";
    const theme *th = themenamed(themename);
    if (!th) return fail(USAGE, "unknown theme '" + themename + "' (drift slides --list-themes lists them)");
    const theme &t = *th;
    std::string fontspec = o.fontgiven ? o.font : "standard";
    if (!o.fontgiven && fm.values.count("font")) {
        fontspec = fm.values["font"];
        // a font file the talk names is beside the talk
        std::string lower = fontspec;
        for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        bool file = fontspec.find('/') != std::string::npos || lower.ends_with(".flf") ||
                    lower.find(".tdf") != std::string::npos;
        if (file && fontspec[0] != '/') fontspec = dirof(talk) + fontspec;
    }
    std::unique_ptr<bigfont> font = loadbigfont(fontspec, error);
    if (!font)
        return fail(USAGE, error.find("--list-fonts") == std::string::npos
                               ? error + " (drift slides --list-fonts lists the FIGlet fonts)"
                               : error);

    parsed md(text);
    std::vector<segment> segments;
    segment cur{cmark_node_first_child(md.doc), nullptr, fm.lines + 1};
    for (cmark_node *n = cmark_node_first_child(md.doc); n; n = cmark_node_next(n)) {
        if (endsslide(n)) {
            segments.push_back({cur.first, n, cur.line});
            cur = {cmark_node_next(n), nullptr, cmark_node_get_end_line(n) + 1};
        }
    }
    segments.push_back({cur.first, nullptr, cur.line});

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

        page p{};
        layout l;
        l.attr = t.text;
        std::vector<glyphrow> rows = body.rows;
        std::string cptitle = tocp437text(heading);
        if (!body.picture.empty()) {
            // the slide's picture: art imported as drift import reads it
            std::string path = body.picture[0] == '/' ? body.picture : dirof(talk) + body.picture;
            std::string where = talk + ":" + std::to_string(body.pictureline) + ": ";
            std::string bytes;
            b.art.push_back(path); // watched even while it is missing
            if (!readfile(path, bytes, error)) return fail(IOFAIL, where + error);
            if (isphoto(bytes))
                return fail(IOFAIL, where + path + ": a photograph, not text-mode art: a slide's picture is text-mode "
                                                   "art (ANSI, BIN, XBin, a .DEB, ...) that drift import reads");
            canvas c;
            error = readart(path, std::nullopt, importoptions{}, c);
            if (!error.empty()) return fail(IOFAIL, where + error);
            std::vector<loss> losses = c.losses, framing = c.pageloss(0, 0, false);
            losses.insert(losses.end(), framing.begin(), framing.end());
            for (const loss &x : losses) b.warnings.push_back(path + ": " + x.text());
            p = c.pageat(0, 0);
            l.blinkflag = c.ice ? 1 : 0;
            // the title not big: the window's first line, over the art
            if (!cptitle.empty()) {
                glyphrow r;
                for (char ch : cptitle.substr(0, static_cast<size_t>(t.wincols)))
                    r.push_back({static_cast<uint8_t>(ch), t.heading});
                rows.insert(rows.begin(), r);
            }
            if (!rows.empty()) {
                l.rows = std::min(static_cast<int>(rows.size()), 20);
                l.cols = t.wincols;
                l.left = t.winleft;
                l.top = 24 - l.rows;
            }
        } else {
            std::vector<std::string> fontwarnings;
            page scratch{};
            titleset ts;
            int titletop = 1;
            if (titleslide) {
                ts = drawtitle(scratch, t, font.get(), cptitle, 0, fontwarnings);
                int extra = (fm.values.count("subtitle") ? 2 : 0) +
                            (fm.values.count("author") || fm.values.count("date") ? 2 : 0) +
                            (fm.values.count("author") && fm.values.count("date") ? 1 : 0);
                titletop = rows.empty() ? std::max(1, (PAGEROWS - ts.rows - extra) / 2) : 1;
                int below = titletop + ts.rows + extra; // the first free row, from 0
                if (!rows.empty()) {
                    l.top = below + 3;
                    l.rows = std::max(1, 24 - l.top);
                }
            } else if (!cptitle.empty()) {
                ts = drawtitle(scratch, t, font.get(), cptitle, titletop, fontwarnings);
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
                ts = drawtitle(p, t, font.get(), cptitle, titletop, fontwarnings);
                for (const std::string &w : fontwarnings) b.warnings.push_back(at + w);
                if (ts.fellback)
                    b.warnings.push_back(at + "slide " + name + ": the title is too wide for " + font->name() +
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
        if (rows.size() > SLIDELINES)
            return fail(IOFAIL, at + "slide " + name + ": " + std::to_string(rows.size()) +
                                    " lines, more than the viewers' " + std::to_string(SLIDELINES));
        std::string doc;
        for (const glyphrow &r : rows) doc += encoderow(r, t.text, t.wincols, !o.vespin) + "\r\n";
        if (l.rows == 0) doc.clear();
        std::string notes;
        for (const std::string &n : body.notes) notes += n + "\n";
        slides.push_back({debfile(p), detfile(l, doc), notes, name});
    }
    if (slides.empty()) return fail(IOFAIL, talk + ": no slides (nothing but blank lines and slide breaks)");
    if (slides.size() > MAXSLIDES)
        return fail(IOFAIL, talk + ": " + std::to_string(slides.size()) + " slides, more than the " +
                                std::to_string(MAXSLIDES) + " the viewers show from one pattern");
    for (const made &m : slides) {
        b.slides.push_back(m.title);
        b.files.push_back({m.title + ".DEB", m.deb});
        b.files.push_back({m.title + ".DET", m.det});
        if (!m.notes.empty()) b.files.push_back({m.title + ".NOTES", m.notes});
    }
    return b;
}

std::set<std::string> readmanifest(const std::string &dir) {
    std::set<std::string> names;
    std::string bytes, error;
    if (!readfile(dir + manifestname, bytes, error)) return names;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t nl = bytes.find('\n', at);
        std::string line = bytes.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        // a name with a slash is no file of this folder's
        if (!line.empty() && line[0] != '#' && line.find('/') == std::string::npos && line != "." && line != "..")
            names.insert(line);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return names;
}

struct applied {
    std::vector<target> written;
    std::vector<std::string> removed;
    std::set<std::string> pairs; // pairs with a file rewritten
};

// Writes what changed, all of it or none, and removes what the show no
// longer has; every target checked before anything is written.
bool writeshow(const options &o, const build &b, applied &done, std::string &error) {
    std::string dir = o.dir.empty() || o.dir.back() == '/' ? o.dir : o.dir + "/";
    std::set<std::string> old = readmanifest(dir), now;
    for (const outfile &f : b.files) {
        now.insert(f.name);
        std::string path = dir + f.name, bytes;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                error = path + ": " + strerror(errno);
                return false;
            }
        } else if (!old.count(f.name) && !o.force) {
            error = path + ": already exists and drift slides did not write it (use --force to replace it)";
            return false;
        } else if (std::string err; S_ISREG(st.st_mode) && readfile(path, bytes, err) && bytes == f.bytes) {
            continue; // as it is: not rewritten, so a watching viewer need not reload it
        }
        done.written.push_back({path, f.bytes});
        if (!f.name.ends_with(".NOTES")) done.pairs.insert(pairbase(f.name));
    }
    // every changed file and the manifest at once: all written or none
    std::vector<target> files = done.written;
    std::string list = std::string(manifesthead) + "\n";
    for (const std::string &name : now) list += name + "\n";
    std::string current, err;
    if (!readfile(dir + manifestname, current, err) || current != list) files.push_back({dir + manifestname, list});
    error = writefiles(files, true);
    if (!error.empty()) {
        done.written.clear();
        done.pairs.clear();
        return false;
    }
    for (const std::string &name : old) {
        if (now.count(name)) continue;
        std::string path = dir + name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0) done.removed.push_back(path);
    }
    return true;
}

// One build and its writing; the exit code. Quiet rebuilds (--watch)
// print one line instead of the files.
int once(const options &o, build &b, applied &done, bool rebuild) {
    b = makeshow(o);
    for (const std::string &w : b.warnings) say(w);
    for (const std::string &e : b.errors) say(e);
    if (b.code != DONE) return b.code;
    std::error_code ec;
    if (!o.dir.empty()) std::filesystem::create_directories(o.dir, ec);
    std::string error;
    if (!writeshow(o, b, done, error)) {
        say(error);
        return IOFAIL;
    }
    listwritten(done.written, o.quiet || rebuild);
    return DONE;
}

int watch(const options &o, build first) {
    int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) {
        say("slides: --watch: " + std::string(strerror(errno)));
        return IOFAIL;
    }
    struct sigaction sa {};
    sa.sa_handler = onsignal;
    sigemptyset(&sa.sa_mask);
    struct sigaction oldint {}, oldterm {};
    sigaction(SIGINT, &sa, &oldint);
    sigaction(SIGTERM, &sa, &oldterm);
    // editors write a file by renaming a new one over it: the folders are
    // watched, and the names in them
    namespace fs = std::filesystem;
    auto whole = [](const fs::path &p) { return fs::absolute(p).lexically_normal(); };
    std::set<std::string> names;
    std::map<int, fs::path> folders;
    auto follow = [&](const build &b) {
        std::vector<std::string> files = b.art;
        files.push_back(o.talk);
        for (const std::string &f : files) {
            std::string d = dirof(f);
            names.insert(whole(f).string());
            int wd = inotify_add_watch(fd, d.empty() ? "." : d.c_str(),
                                       IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB);
            if (wd >= 0) folders[wd] = whole(d.empty() ? "." : d);
        }
    };
    follow(first);
    stopping = false;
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
        if (!dirty) continue;
        dirty = false;
        build b;
        applied done;
        if (once(o, b, done, true) != DONE) {
            printf("%s: not rebuilt (see above); the show is as it was\n", o.talk.c_str());
        } else {
            std::string list;
            for (const std::string &p : done.pairs) list += " " + p;
            printf("%s: rebuilt, %zu slide%s, %zu pair%s rewritten%s%s\n", o.talk.c_str(), b.slides.size(),
                   b.slides.size() == 1 ? "" : "s", done.pairs.size(), done.pairs.size() == 1 ? "" : "s",
                   list.empty() ? "" : ":", list.c_str());
            follow(b);
        }
        fflush(stdout);
    }
    sigaction(SIGINT, &oldint, nullptr);
    sigaction(SIGTERM, &oldterm, nullptr);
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
            say("slides: no FIGlet fonts in " + figletdir() + " (install Debian's figlet package)");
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
    int code = once(o, b, done, false);
    if (!o.watch) return code;
    // a talk being written may be wrong for a while: it is watched anyway
    if (code != DONE) printf("%s: not built (see above); watching it for changes\n", o.talk.c_str());
    return watch(o, b);
}

} // namespace drift
