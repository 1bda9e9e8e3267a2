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
    // Only the last extension goes: "scene/logo.v2.ans" gives "logo.v2". A name whose only dot
    // comes first, such as ".ans", stays whole, and a path ending in a slash leaves nothing, so
    // "art" stands in.
    size_t slash = art.rfind('/');
    std::string base = slash == std::string::npos ? art : art.substr(slash + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base.empty() ? "art" : base;
}

// The rows below which nothing shows: how many pages --split makes.
int contentrows(const canvas &c) {
    // Searches from the bottom up, so the first visible cell found settles it: if that is on row
    // 30 counted from 0, the answer is 31. A canvas with nothing visible gives 0.
    for (int y = c.height() - 1; y >= 0; y--)
        for (int x = 0; x < c.width(); x++) {
            cell k = c.at(x, y);
            // Space, 0 and FFh all draw as blanks in code page 437, so such a cell can show only
            // through its background.
            bool glyphless = k.ch == ' ' || k.ch == 0 || k.ch == 0xFF;
            // Bits 4 to 6 are the background colour. Bit 7 brightens it only under ice; otherwise
            // it means blinking, and a blank blinking on black shows nothing.
            if (!glyphless || (k.attr & 0x70) || (c.ice && (k.attr & 0x80))) return y + 1;
        }
    return 0;
}

// The first bytes of a file, or none when it cannot be read: reading it
// whole then says why.
std::string head(const std::string &path) {
    std::string out(4096, '\0');
    FILE *f = fopen(path.c_str(), "rb");
    // A file shorter than the buffer is no failure: the string is cut to what was read.
    size_t n = f ? fread(out.data(), 1, out.size(), f) : 0;
    if (f) fclose(f);
    out.resize(n);
    return out;
}

// The image kind a file's name promises.
std::optional<imagekind> kindbyname(const std::string &path) {
    size_t dot = path.rfind('.'), slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "v1.2/logo" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    std::string ext;
    // The cast matters: tolower is undefined for the negative values a plain char can hold from
    // bytes above 7Fh.
    for (char ch : path.substr(dot + 1)) ext += static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    if (ext == "jpe" || ext == "jfif") ext = "jpeg";
    return imagekindnamed(ext);
}

} // namespace

// Each loss is prefixed with the file it came from, so the art and the --text file can be reported
// in separate calls.
void reportlosses(const std::string &art, const std::vector<loss> &losses) {
    for (const loss &l : losses) say(art + ": " + l.text());
}

// Tries the image route first, then text-mode art, and returns an empty string once c is filled. A
// named art format skips the image checks altogether, so even a file with an image's signature is
// then read as art.
std::string readart(const std::string &art, std::optional<format> fmt, const importoptions &options, canvas &c) {
    std::string bytes, error;
    if (!fmt) {
        // an image is never art: its signature decides, never a guess
        std::string first = head(art);
        // A named image format overrides the signature and goes straight to the decoder.
        std::optional<imagekind> kind = options.imageformat ? options.imageformat : imagekindof(first);
        // An empty head means an unreadable or empty file; it falls through to the checks below,
        // which give the real reason instead of a complaint about the extension.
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
    // Binary-looking bytes are refused only when the format was a guess. With --format, guessed
    // stays false and the bytes are read as asked.
    if (guessed && lookslikebinary(bytes))
        return art + ": does not look like text-mode art (use --format to read it anyway)";
    error = importart(bytes, f, options, c);
    return error.empty() ? "" : art + ": " + error;
}

namespace {

// What drift import was asked for, from its arguments.
struct request {
    std::string art, name, textfile;
    std::optional<format> fmt;
    importoptions options;
    int atcol = 1, atrow = 1;
    bool at = false, split = false, force = false, quiet = false, vespin = false;
    // Unset when neither flag is given, which lets the art's own setting decide for text-mode art.
    std::optional<bool> ice;
    std::optional<layout> window;
};

// v as one of an option's named values.
template <typename T>
bool named(const std::string &v, std::initializer_list<std::pair<const char *, T>> names, T &out) {
    // Without a match out is left alone, so the caller's default survives.
    for (const auto &[n, value] : names)
        if (v == n) {
            out = value;
            return true;
        }
    return false;
}

// The arguments into r; false when they cannot be, said.
bool readrequest(const std::vector<std::string> &args, request &r) {
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        // Takes the next argument whatever it looks like and moves i past it; a still refers to
        // the option itself, so messages name the right one.
        auto value = [&](std::string &out) {
            if (i + 1 >= args.size()) {
                say("import: " + a + " needs a value");
                return false;
            }
            out = args[++i];
            return true;
        };
        auto refuse = [&](const std::string &takes, const std::string &v) {
            say("import: " + a + " takes " + takes + ", not '" + v + "'");
            return false;
        };
        std::string v;
        if (a == "-o" || a == "--output") {
            if (!value(r.name)) return false;
        } else if (a == "--format") {
            if (!value(v)) return false;
            // Both fields are assigned each time, so a later --format fully replaces an earlier
            // one. The name must be known to at least one of the two lookups.
            r.fmt = formatnamed(v);
            r.options.imageformat = imagekindnamed(v);
            if (!r.fmt && !r.options.imageformat) {
                say("import: unknown format '" + v +
                    "' (ans, bin, bsave, xb, adf, idf, pcboard, avatar, utf8; png, jpeg, gif, webp, bmp or svg)");
                return false;
            }
        } else if (a == "--width") {
            if (!value(v)) return false;
            if (!wholenumber(v, 1, 65535, r.options.width)) return refuse("a number of columns from 1 to 65535", v);
        } else if (a == "--fit") {
            if (!value(v)) return false;
            if (!named(v, {{"contain", fitmode::contain}, {"cover", fitmode::cover}, {"stretch", fitmode::stretch}},
                       r.options.image.fit))
                return refuse("contain, cover or stretch", v);
        } else if (a == "--aspect") {
            if (!value(v)) return false;
            if (!named(v, {{"square", aspectmode::square}, {"vga", aspectmode::vga}}, r.options.image.aspect))
                return refuse("square or vga", v);
        } else if (a == "--glyphs") {
            if (!value(v)) return false;
            if (!named(v, {{"all", glyphchoice::all}, {"blocks", glyphchoice::blocks}}, r.options.image.glyphs))
                return refuse("all or blocks", v);
        } else if (a == "--at") {
            if (!value(v)) return false;
            // "10,5" puts the page's top left corner at column 10, row 5 of the art.
            size_t comma = v.find(',');
            if (comma == std::string::npos ||
                !wholenumber(std::string_view(v).substr(0, comma), 1, MAXWIDTH, r.atcol) ||
                !wholenumber(std::string_view(v).substr(comma + 1), 1, MAXHEIGHT, r.atrow))
                return refuse("COL,ROW counted from 1", v);
            r.at = true;
        } else if (a == "--split") {
            r.split = true;
        } else if (a == "--ice") {
            r.ice = true;
        } else if (a == "--no-ice") {
            r.ice = false;
        } else if (a == "--window") {
            if (!value(v)) return false;
            layout l;
            if (!parsewindow(v, l)) return refuse("ROWS,COLS,TOP,LEFT,ATTR", v);
            r.window = l;
        } else if (a == "--text") {
            if (!value(r.textfile)) return false;
        } else if (a == "--for") {
            if (!value(v)) return false;
            if (v != "vespin" && v != "lumora") return refuse("lumora or vespin", v);
            r.vespin = v == "vespin";
        } else if (a == "--force") {
            r.force = true;
        } else if (a == "--quiet" || a == "-q") {
            r.quiet = true;
        } else if (a == "--" && i + 1 < args.size() && r.art.empty()) {
            // After "--" the next argument is the art even if it begins with a dash. With nothing
            // following, or an art file already given, "--" is refused below as an unknown option.
            r.art = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            say("import: unknown option '" + a + "' (try drift import --help)");
            return false;
        } else if (r.art.empty()) {
            // A lone "-" is too short to count as an option and ends up here as a file name.
            r.art = a;
        } else {
            say("import: one art file at a time ('" + r.art + "' and '" + a + "')");
            return false;
        }
    }
    return true;
}

// The options that cannot go together, or would show nothing; said.
bool consistent(const request &r) {
    if (r.art.empty()) {
        say("import: which art file? (drift import ART [-o NAME] ...)");
        return false;
    }
    if (r.at && r.split) {
        say("import: --at and --split go one at a time");
        return false;
    }
    // This must come before the next check, which dereferences the window.
    if (!r.textfile.empty() && !r.window) {
        say("import: --text needs a --window to show it in");
        return false;
    }
    if (!r.textfile.empty()) {
        const layout &w = *r.window;
        // Only the top left corner has to be on the screen, so a window running over the right or
        // bottom edge passes. Without --text the window's size and place are not checked here.
        if (w.rows == 0 || w.cols == 0 || w.top < 1 || w.left < 1 || w.top > PAGEROWS || w.left > PAGECOLS) {
            say("import: --window " + std::to_string(w.rows) + "," + std::to_string(w.cols) + "," +
                std::to_string(w.top) + "," + std::to_string(w.left) + ": " +
                (w.rows == 0 || w.cols == 0 ? std::string("a window of 0 ") + (w.rows == 0 ? "rows" : "columns")
                                            : std::string("its top left corner is off the 80x25 screen")) +
                ", so none of the --text would show");
            return false;
        }
    }
    if (!r.name.empty()) {
        // Checked in the pairbase form, the one pairname later returns. A name taken from the art
        // is instead mended there.
        if (std::string fault = namefault(pairbase(r.name)); !fault.empty()) {
            say("import: " + fault);
            return false;
        }
    }
    return true;
}

// The pair's name: the one asked for, else the art's, made reachable.
std::string pairname(const request &r) {
    std::string name = r.name;
    if (name.empty()) {
        name = namefrom(r.art);
        // Gives the offending character, or 0 when the name is fine. A name asked for with -o is
        // not altered this way.
        if (char bad = unreachable(name)) {
            name = reachable(name);
            say(r.art + ": the pair is named " + name + ", since the viewers cannot reach a name holding '" +
                std::string(1, bad) + "'");
        }
    }
    return pairbase(name);
}

// The files of the pair, or of every page with --split, and what the
// page or pages leave out of the art.
std::vector<target> pagefiles(const request &r, const canvas &c, const std::string &name, const layout &l,
                              const std::string &text, std::vector<loss> &losses) {
    int pages = 1;
    if (r.split) {
        // Rounds up: at 25 rows a page, 51 rows of content make (51 + 24) / 25 = 3 pages. Blank
        // art still makes one.
        pages = std::max(1, (contentrows(c) + PAGEROWS - 1) / PAGEROWS);
        // Pages past the 60th are still written; the loss only tells the user.
        if (pages > 60)
            losses.push_back({"page{s} beyond the 60 the viewers take from one pattern", static_cast<uint64_t>(pages - 60),
                              "show them with a second pattern"});
    }
    // Columns and rows count from 0 here, from 1 on the command line. With --split both are 0,
    // since consistent refuses it alongside --at.
    std::vector<loss> framing = c.pageloss(r.atcol - 1, r.atrow - 1, r.split);
    losses.insert(losses.end(), framing.begin(), framing.end());

    // At least two digits, and more when the page count needs them: 99 pages take two, 100 take
    // three. Equal lengths keep the files in page order when sorted by name, as with "logo07" and
    // "logo12".
    int digits = 2;
    for (int n = pages; n >= 100; n /= 10) digits++;
    std::vector<target> files;
    for (int p = 0; p < pages; p++) {
        std::string each = name;
        if (r.split) {
            std::string num = std::to_string(p + 1);
            each += std::string(static_cast<size_t>(digits) - num.size(), '0') + num;
        }
        // Each page starts PAGEROWS below the last, and every one carries the same window and
        // text.
        page pg = c.pageat(r.atcol - 1, r.atrow - 1 + p * PAGEROWS);
        for (target &t : pairfiles(each, debfile(pg), detfile(l, text))) files.push_back(std::move(t));
    }
    return files;
}

} // namespace

// Reads the art and then the text before writing anything, so a failure in either leaves no files
// behind. Bad arguments return USAGE, failed reading or writing IOFAIL, each after its reason has
// been said.
int cmdimport(const std::vector<std::string> &args) {
    request r;
    if (!readrequest(args, r) || !consistent(r)) return USAGE;

    // Images have no setting of their own to follow, so they get 16 backgrounds unless --no-ice is
    // given.
    r.options.image.ice = r.ice.value_or(true);
    canvas c;
    std::string error = readart(r.art, r.fmt, r.options, c);
    if (!error.empty()) {
        say(error);
        return IOFAIL;
    }

    layout l = r.window ? *r.window : layout{};
    // Set after the window is copied, so it replaces any value the layout had. An explicit flag
    // wins over what the art says.
    l.blinkflag = (r.ice ? *r.ice : c.ice) ? 1 : 0;
    std::string text;
    std::vector<loss> textlosses;
    if (!r.textfile.empty()) {
        std::string raw;
        if (!readfile(r.textfile, raw, error)) {
            say(error);
            return IOFAIL;
        }
        // The text is fitted to the window's width, which consistent has made sure exists and is
        // not 0.
        doctext d = converttext(raw, l.cols, static_cast<uint8_t>(l.attr), !r.vespin);
        text = d.text;
        textlosses = d.losses;
    }

    // A copy, to which pagefiles adds what the paging itself leaves out.
    std::vector<loss> losses = c.losses;
    std::vector<target> files = pagefiles(r, c, pairname(r), l, text, losses);
    error = writefiles(files, r.force);
    if (!error.empty()) {
        say(error);
        return IOFAIL;
    }
    listwritten(files, r.quiet);
    // Losses are reported even with --quiet, and only once the files are written. They do not
    // change the exit status.
    reportlosses(r.art, losses);
    if (!r.textfile.empty()) reportlosses(r.textfile, textlosses);
    return DONE;
}

} // namespace drift
