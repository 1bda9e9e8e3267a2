// drift import: art of any format into pairs, one page or every page.
#include <cctype>
#include <cstdio>
#include <optional>

#include "import/import.h"
#include "shared/files.h"
#include "shared/options.h"
#include "import/doctext.h"
#include "import/formats/formats.h"
#include "shared/pairs.h"

namespace drift {

namespace {

// The name a pair takes from its art: the file's name without directory
// or extension, written in the current directory.
std::string namefrom(const std::string &art) {
    size_t slash = art.rfind('/');
    std::string base = slash == std::string::npos ? art : art.substr(slash + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base.empty() ? "art" : base;
}

// The rows below which nothing shows: how many pages --split makes.
int contentrows(const canvas &c) {
    for (int y = c.height() - 1; y >= 0; y--)
        for (int x = 0; x < c.width(); x++) {
            cell k = c.at(x, y);
            bool glyphless = k.ch == ' ' || k.ch == 0 || k.ch == 0xFF;
            if (!glyphless || (k.attr & 0x70) || (c.ice && (k.attr & 0x80))) return y + 1;
        }
    return 0;
}

// The first bytes of a file, or none when it cannot be read: reading it
// whole then says why.
std::string head(const std::string &path) {
    std::string out(4096, '\0');
    FILE *f = fopen(path.c_str(), "rb");
    size_t n = f ? fread(out.data(), 1, out.size(), f) : 0;
    if (f) fclose(f);
    out.resize(n);
    return out;
}

// The image kind a file's name promises.
std::optional<imagekind> kindbyname(const std::string &path) {
    size_t dot = path.rfind('.'), slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    std::string ext;
    for (char ch : path.substr(dot + 1)) ext += static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    if (ext == "jpe" || ext == "jfif") ext = "jpeg";
    return imagekindnamed(ext);
}

} // namespace

void reportlosses(const std::string &art, const std::vector<loss> &losses) {
    for (const loss &l : losses) say(art + ": " + l.text());
}

std::string readart(const std::string &art, std::optional<format> fmt, const importoptions &options, canvas &c) {
    std::string bytes, error;
    if (!fmt) {
        // an image is never art: its signature decides, never a guess
        std::string first = head(art);
        std::optional<imagekind> kind = options.imageformat ? options.imageformat : imagekindof(first);
        if (!kind && !first.empty())
            if (std::optional<imagekind> named = kindbyname(art))
                return art + ": not a " + std::string(imagekindname(*named)) +
                       " image: its first bytes are not an image's (use --format to read it as art)";
        if (kind) {
            error = readimage(art, *kind, options.image, c);
            return error.empty() ? "" : art + ": " + error;
        }
    }
    if (!readfile(art, bytes, error)) return error;
    if (bytes.empty()) return art + ": empty: there is no art in it";
    bool guessed = false;
    format f = fmt ? *fmt : detect(bytes, art, &guessed);
    if (guessed && lookslikebinary(bytes))
        return art + ": does not look like text-mode art (use --format to read it anyway)";
    error = importart(bytes, f, options, c);
    return error.empty() ? "" : art + ": " + error;
}

int cmdimport(const std::vector<std::string> &args) {
    std::string art, name, textfile;
    std::optional<format> fmt;
    importoptions options;
    int atcol = 1, atrow = 1;
    bool at = false, split = false, force = false, quiet = false, vespin = false;
    std::optional<bool> ice;
    std::optional<layout> window;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= args.size()) {
                say("import: " + a + " needs a value");
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "-o" || a == "--output") {
            if (!value(name)) return USAGE;
        } else if (a == "--format") {
            if (!value(v)) return USAGE;
            fmt = formatnamed(v);
            options.imageformat = imagekindnamed(v);
            if (!fmt && !options.imageformat) {
                say("import: unknown format '" + v +
                    "' (ans, bin, bsave, xb, adf, idf, pcboard, avatar, utf8; png, jpeg, gif, webp, bmp or svg)");
                return USAGE;
            }
        } else if (a == "--width") {
            if (!value(v)) return USAGE;
            if (!wholenumber(v, 1, 65535, options.width)) {
                say("import: --width takes a number of columns from 1 to 65535, not '" + v + "'");
                return USAGE;
            }
        } else if (a == "--fit") {
            if (!value(v)) return USAGE;
            if (v == "contain") options.image.fit = fitmode::contain;
            else if (v == "cover") options.image.fit = fitmode::cover;
            else if (v == "stretch") options.image.fit = fitmode::stretch;
            else {
                say("import: --fit takes contain, cover or stretch, not '" + v + "'");
                return USAGE;
            }
        } else if (a == "--aspect") {
            if (!value(v)) return USAGE;
            if (v == "square") options.image.aspect = aspectmode::square;
            else if (v == "vga") options.image.aspect = aspectmode::vga;
            else {
                say("import: --aspect takes square or vga, not '" + v + "'");
                return USAGE;
            }
        } else if (a == "--glyphs") {
            if (!value(v)) return USAGE;
            if (v == "all") options.image.glyphs = glyphchoice::all;
            else if (v == "blocks") options.image.glyphs = glyphchoice::blocks;
            else {
                say("import: --glyphs takes all or blocks, not '" + v + "'");
                return USAGE;
            }
        } else if (a == "--at") {
            if (!value(v)) return USAGE;
            size_t comma = v.find(',');
            if (comma == std::string::npos || !wholenumber(std::string_view(v).substr(0, comma), 1, MAXWIDTH, atcol) ||
                !wholenumber(std::string_view(v).substr(comma + 1), 1, MAXHEIGHT, atrow)) {
                say("import: --at takes COL,ROW counted from 1, not '" + v + "'");
                return USAGE;
            }
            at = true;
        } else if (a == "--split") {
            split = true;
        } else if (a == "--ice") {
            ice = true;
        } else if (a == "--no-ice") {
            ice = false;
        } else if (a == "--window") {
            if (!value(v)) return USAGE;
            layout l;
            if (!parsewindow(v, l)) {
                say("import: --window takes ROWS,COLS,TOP,LEFT,ATTR, not '" + v + "'");
                return USAGE;
            }
            window = l;
        } else if (a == "--text") {
            if (!value(textfile)) return USAGE;
        } else if (a == "--for") {
            if (!value(v)) return USAGE;
            if (v != "vespin" && v != "lumora") {
                say("import: --for takes lumora or vespin, not '" + v + "'");
                return USAGE;
            }
            vespin = v == "vespin";
        } else if (a == "--force") {
            force = true;
        } else if (a == "--quiet" || a == "-q") {
            quiet = true;
        } else if (a == "--" && i + 1 < args.size() && art.empty()) {
            art = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            say("import: unknown option '" + a + "' (try drift import --help)");
            return USAGE;
        } else if (art.empty()) {
            art = a;
        } else {
            say("import: one art file at a time ('" + art + "' and '" + a + "')");
            return USAGE;
        }
    }
    if (art.empty()) {
        say("import: which art file? (drift import ART [-o NAME] ...)");
        return USAGE;
    }
    if (at && split) {
        say("import: --at and --split go one at a time");
        return USAGE;
    }
    if (!textfile.empty() && !window) {
        say("import: --text needs a --window to show it in");
        return USAGE;
    }
    if (!textfile.empty()) {
        const layout &w = *window;
        if (w.rows == 0 || w.cols == 0 || w.top < 1 || w.left < 1 || w.top > PAGEROWS || w.left > PAGECOLS) {
            say("import: --window " + std::to_string(w.rows) + "," + std::to_string(w.cols) + "," +
                std::to_string(w.top) + "," + std::to_string(w.left) + ": " +
                (w.rows == 0 || w.cols == 0 ? std::string("a window of 0 ") + (w.rows == 0 ? "rows" : "columns")
                                            : std::string("its top left corner is off the 80x25 screen")) +
                ", so none of the --text would show");
            return USAGE;
        }
    }
    if (!name.empty()) {
        if (std::string fault = namefault(pairbase(name)); !fault.empty()) {
            say("import: " + fault);
            return USAGE;
        }
    }

    options.image.ice = ice.value_or(true);
    canvas c;
    std::string error = readart(art, fmt, options, c);
    if (!error.empty()) {
        say(error);
        return IOFAIL;
    }

    layout l = window ? *window : layout{};
    l.blinkflag = (ice ? *ice : c.ice) ? 1 : 0;
    std::string text;
    std::vector<loss> textlosses;
    if (!textfile.empty()) {
        std::string raw;
        if (!readfile(textfile, raw, error)) {
            say(error);
            return IOFAIL;
        }
        doctext d = converttext(raw, l.cols, static_cast<uint8_t>(l.attr), !vespin);
        text = d.text;
        textlosses = d.losses;
    }

    if (name.empty()) {
        name = namefrom(art);
        if (char bad = unreachable(name)) {
            name = reachable(name);
            say(art + ": the pair is named " + name + ", since the viewers cannot reach a name holding '" +
                std::string(1, bad) + "'");
        }
    }
    name = pairbase(name);
    std::vector<loss> losses = c.losses;
    int pages = 1;
    if (split) {
        pages = std::max(1, (contentrows(c) + PAGEROWS - 1) / PAGEROWS);
        if (pages > 60)
            losses.push_back({"page{s} beyond the 60 the viewers take from one pattern", static_cast<uint64_t>(pages - 60),
                              "show them with a second pattern"});
    }
    std::vector<loss> framing = c.pageloss(atcol - 1, atrow - 1, split);
    losses.insert(losses.end(), framing.begin(), framing.end());

    int digits = 2;
    for (int n = pages; n >= 100; n /= 10) digits++;
    std::vector<target> files;
    for (int p = 0; p < pages; p++) {
        std::string pairname = name;
        if (split) {
            std::string num = std::to_string(p + 1);
            pairname += std::string(static_cast<size_t>(digits) - num.size(), '0') + num;
        }
        page pg = c.pageat(atcol - 1, atrow - 1 + p * PAGEROWS);
        for (target &t : pairfiles(pairname, debfile(pg), detfile(l, text))) files.push_back(std::move(t));
    }
    error = writefiles(files, force);
    if (!error.empty()) {
        say(error);
        return IOFAIL;
    }
    listwritten(files, quiet);
    reportlosses(art, losses);
    if (!textfile.empty()) reportlosses(textfile, textlosses);
    return DONE;
}

} // namespace drift
