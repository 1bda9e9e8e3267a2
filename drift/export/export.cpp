// drift export: the screens a viewer shows, as pictures, PDF pages, a web
// page, ANSI art, raw cells or terminal text.
#include <cstdio>
#include <map>

#include "shared/files.h"
#include "shared/options.h"
#include "export/exports.h"
#include "shared/words.h"

namespace drift {

namespace {

// Turns the command's words into finished files. parse fills one options struct, fits refuses
// options the chosen format has no use for, and cmdexport then finds the pairs, makes the screens,
// loads a font where one is needed and encodes everything in memory. Output names are checked
// before encoding and the bytes are written last, so an earlier failure leaves no file behind. The
// helpers report trouble as a string, empty when all is well, and cmdexport turns it into a
// message and an exit code.
enum class kind { png, pdf, html, ans, bin, txt };

// The keys serve as --format values and as file extensions. "htm" is accepted only as an
// extension: parse refuses it, and fits skips it when it turns a kind back into a name.
const std::map<std::string, kind> formats = {
    {"png", kind::png}, {"pdf", kind::pdf}, {"html", kind::html}, {"htm", kind::html},
    {"ans", kind::ans}, {"bin", kind::bin}, {"txt", kind::txt},
};

// The defaults stand until parse overwrites them. An empty formatname means --format was not
// given, and cmdexport then goes by the extension of out.
struct options {
    std::vector<std::string> patterns;
    std::string out, formatname;
    screenrequest request;
    exportinfo info;
    bool force = false, quiet = false;
    // the options given, for the checks against the format
    std::map<std::string, bool> given;
};

// The cast to unsigned char matters: tolower is undefined for a negative char, which a byte of
// UTF-8 can be.
std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Returns the exit code so that a caller can report and leave in one statement.
int usage(const std::string &message) {
    say("export: " + message + " (try drift export --help)");
    return USAGE;
}

// Reads the words into o; a message when they do not make a request.
std::string parse(const std::vector<std::string> &args, options &o) {
    // The loop below takes the options in the order of this list, so a repeated one overwrites the
    // earlier value: --scale 2 --scale 3 leaves 3.
    std::vector<givenoption> given;
    std::string problem =
        splitwords(args, {"-o", "--output", "--format", "--page", "--top", "--font", "--scale", "--aspect", "--blink",
                          "--title", "--author", "--group"},
                   {"--vespin", "--all-pages", "--picture-only", "--truecolor", "--plain", "--force", "--quiet"},
                   o.patterns, given);
    if (!problem.empty()) return problem;
    for (const auto &[a, value] : given) {
        o.given[a] = true;
        if (a == "-o") {
            if (value.empty()) return "-o needs a file name";
            o.out = value;
        } else if (a == "--format") {
            o.formatname = lower(value);
            // The value is compared in lower case, so PNG passes, but the message quotes it as
            // typed.
            if (!formats.count(o.formatname) || o.formatname == "htm")
                return "--format must be png, pdf, html, ans, bin or txt, not '" + value + "'";
        } else if (a == "--page" || a == "--top") {
            // Both options store their number in request.n, and pick tells which meaning it has.
            // That is why they cannot be combined, which is checked once all words are read.
            if (!wholenumber(value, 1, 99999, o.request.n))
                return a + " must be a whole number from 1, not '" + value + "'";
            o.request.pick = a == "--page" ? which::pgdn : which::top;
        } else if (a == "--font") {
            if (value != "vga9" && value != "vga8") return "--font must be vga9 or vga8, not '" + value + "'";
            o.info.face = value == "vga9" ? fontface::vga9 : fontface::vga8;
        } else if (a == "--scale") {
            if (!wholenumber(value, 1, 16, o.info.shape.scale))
                return "--scale must be a whole number from 1 to 16, not '" + value + "'";
        } else if (a == "--aspect") {
            if (value != "vga" && value != "square") return "--aspect must be vga or square, not '" + value + "'";
            o.info.shape.aspectvga = value == "vga";
        } else if (a == "--blink") {
            if (value != "on" && value != "off") return "--blink must be on or off, not '" + value + "'";
            o.info.shape.blinkon = value == "on";
        } else if (a == "--title") {
            o.info.title = value;
        } else if (a == "--author") {
            o.info.author = value;
        } else if (a == "--group") {
            o.info.group = value;
        } else if (a == "--vespin") {
            o.request.vespin = true;
        } else if (a == "--all-pages") {
            o.request.pick = which::all;
        } else if (a == "--picture-only") {
            o.request.pictureonly = true;
        } else if (a == "--truecolor") {
            o.info.truecolor = true;
        } else if (a == "--plain") {
            o.info.plain = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        }
    }
    // These checks wait for the end of the loop because they depend on the whole request, not on
    // the order of the words.
    if (o.patterns.empty()) return "no pattern given (which pairs to export?)";
    if (o.out.empty()) return "no output file given (-o OUT)";
    // Each bool counts as 0 or 1, so --page 2 --top 3 makes 2 and is refused, while --page given
    // twice still makes 1. Looking up with [] also adds a false entry for an option not given.
    int choices = o.given["--page"] + o.given["--top"] + o.given["--all-pages"];
    if (choices > 1) return "--page, --top and --all-pages exclude each other";
    if (o.given["--truecolor"] && o.given["--plain"]) return "--truecolor and --plain exclude each other";
    return "";
}

// The options each format has use for.
std::string fits(const options &o, kind f) {
    // An option without a row here, such as --page or --force, is accepted with every format. A
    // new option that only some formats use needs a row, or it would be ignored silently
    // elsewhere.
    const std::map<std::string, std::vector<kind>> uses = {
        {"--font", {kind::png, kind::pdf, kind::html}},
        {"--scale", {kind::png, kind::pdf, kind::html}},
        {"--aspect", {kind::png, kind::pdf, kind::html}},
        {"--blink", {kind::png, kind::pdf}},
        {"--title", {kind::png, kind::pdf, kind::html, kind::ans, kind::bin}},
        {"--author", {kind::png, kind::pdf, kind::html, kind::ans, kind::bin}},
        {"--group", {kind::png, kind::pdf, kind::html, kind::ans, kind::bin}},
        {"--truecolor", {kind::txt}},
        {"--plain", {kind::txt}},
    };
    std::string name;
    // Two names map to html, so htm is skipped to make the message say html.
    for (const auto &[n, v] : formats)
        if (v == f && n != "htm") name = n;
    for (const auto &[option, with] : uses) {
        auto g = o.given.find(option);
        // Finding the entry is not enough: parse's own lookup leaves --truecolor in the map as
        // false when it was not given.
        if (g == o.given.end() || !g->second) continue;
        bool ok = false;
        for (kind w : with) ok |= w == f;
        if (!ok) return option + " does not apply to " + name + " files";
    }
    // Lengths are measured after conversion, one byte a character, as the record stores them. A
    // title of 35 letters é is 70 bytes of UTF-8 but 35 here, and fits.
    if (f == kind::ans || f == kind::bin) {
        // the SAUCE record's fields
        const std::pair<const char *, std::pair<const std::string *, size_t>> fields[] = {
            {"--title", {&o.info.title, 35}}, {"--author", {&o.info.author, 20}}, {"--group", {&o.info.group, 20}}};
        for (const auto &[option, field] : fields)
            if (cp437text(*field.first).size() > field.second)
                return std::string(option) + " is longer than the " + std::to_string(field.second) +
                       " characters SAUCE holds";
    }
    return "";
}

// OUT for one screen; with several, the screen's number before the
// extension (show.png: show01.png, show02.png, ...).
std::string numbered(const std::string &out, size_t index, size_t count) {
    if (count == 1) return out;
    std::string digits = std::to_string(index + 1);
    // At least two digits, more when the count needs them, so the names sort in screen order: 12
    // screens start at 01, 100 screens at 001.
    size_t width = std::max<size_t>(2, std::to_string(count).size());
    while (digits.size() < width) digits = "0" + digits;
    // A dot starts an extension only inside the last part of the path and not as its first
    // character. So a.b/show becomes a.b/show01 and out/.png becomes out/.png01, while
    // out/show.png becomes out/show01.png.
    size_t slash = out.rfind('/');
    size_t dot = out.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1 ||
        (slash == std::string::npos && dot == 0))
        return out + digits;
    return out.substr(0, dot) + digits + out.substr(dot);
}

} // namespace

int cmdexport(const std::vector<std::string> &args) {
    options o;
    std::string problem = parse(args, o);
    if (!problem.empty()) return usage(problem);

    std::string name = o.formatname;
    // Here htm does count, in any case: show.HTM gives html. A name without an extension leaves
    // name empty, which is no key of formats, so the user is asked for --format.
    if (name.empty()) {
        size_t slash = o.out.rfind('/');
        size_t dot = o.out.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
            name = lower(o.out.substr(dot + 1));
        if (!formats.count(name))
            return usage(o.out + ": cannot tell the format from the name (use --format png|pdf|html|ans|bin|txt)");
    }
    // at cannot throw: the name was checked either by parse or just above.
    kind f = formats.at(name);
    problem = fits(o, f);
    if (!problem.empty()) return usage(problem);
    // Only a warning, the export goes on. The converted text is dropped here, as the call is made
    // for its count.
    if (f == kind::ans || f == kind::bin) {
        const std::pair<const char *, const std::string *> fields[] = {
            {"--title", &o.info.title}, {"--author", &o.info.author}, {"--group", &o.info.group}};
        for (const auto &[option, text] : fields) {
            uint64_t unknown = 0;
            cp437text(*text, &unknown);
            if (unknown)
                say("export: " + std::string(option) + ": " +
                    counted(unknown, "character{s} with no code page 437 shape written as ? in the SAUCE record"));
        }
    }

    std::vector<std::string> pairs;
    std::string error;
    std::string note;
    bool found = findpairs(o.patterns, pairs, error, &note);
    // Says each line of note, which must end in a newline to be shown. This comes before found is
    // tested, so the notes appear even when the search fails.
    for (size_t at = 0, end; (end = note.find('\n', at)) != std::string::npos; at = end + 1)
        say("export: " + note.substr(at, end - at));
    if (!found) {
        say("export: " + error);
        return IOFAIL;
    }
    std::vector<screen> screens;
    if (!makescreens(pairs, o.request, screens, error)) {
        say("export: " + error);
        return IOFAIL;
    }

    font glyphs;
    std::string fontbytes;
    // The other formats need no font, so they work without one being loaded. html also takes the
    // font file's raw bytes, which it embeds.
    if (f == kind::png || f == kind::pdf || f == kind::html) {
        if (!loadfont(o.info.face, glyphs, error) ||
            (f == kind::html && !readfile(fontfile(o.info.face), fontbytes, error))) {
            say("export: " + error);
            return IOFAIL;
        }
    }

    // every file or none: each name is checked before any file is made
    bool onefile = f == kind::pdf || f == kind::html;
    // A PDF or web page holds all screens in one file, so numbered gets a count of 1 and leaves
    // the name as given.
    size_t files = onefile ? 1 : screens.size();
    std::vector<std::string> paths;
    for (size_t i = 0; i < files; i++) {
        paths.push_back(numbered(o.out, i, files));
        // Keeps an output from replacing one of the pairs being exported. --force has no say here.
        if (std::string why = notaninput(paths.back(), pairs); !why.empty()) {
            say("export: " + why);
            return USAGE;
        }
    }
    if (std::string why = checktargets(paths, o.force); !why.empty()) {
        say("export: " + why);
        return IOFAIL;
    }

    std::vector<std::string> pictures;
    // PNGs are made in one batch because pngfiles spreads the work over threads. The loop below
    // then only hands them out, pictures[i] belonging to screens[i].
    if (f == kind::png && !pngfiles(screens, glyphs, o.info, pictures, error)) {
        say("export: " + error);
        return IOFAIL;
    }
    std::vector<target> out;
    // Only collects bytes. For pdf and html it runs once and passes all screens, for the rest
    // screen i goes to paths[i].
    for (size_t i = 0; i < files; i++) {
        std::string bytes;
        bool ok = true;
        int replaced = 0;
        switch (f) {
        case kind::png: bytes = std::move(pictures[i]); break;
        case kind::pdf: ok = pdffile(screens, glyphs, o.info, bytes, error); break;
        case kind::html: bytes = htmlfile(screens, o.info, fontbytes); break;
        case kind::ans: bytes = ansfile(screens[i], o.info, replaced); break;
        case kind::bin: bytes = binfile(screens[i], o.info); break;
        case kind::txt: bytes = txtfile(screens[i], o.info); break;
        }
        if (!ok) {
            say("export: " + error);
            return IOFAIL;
        }
        // Only ansfile sets replaced, so the other formats never get here.
        if (replaced > 0)
            say("export: " + paths[i] + ": " +
                counted(static_cast<uint64_t>(replaced),
                        "cell{s} {holds|hold} a character ANSI art cannot (tab, line end, end of file) and "
                        "{shows|show} the nearest glyph; a .bin keeps every cell"));
        out.push_back({paths[i], std::move(bytes)});
    }
    error = writefiles(out, o.force);
    if (!error.empty()) {
        say("export: " + error);
        return IOFAIL;
    }
    listwritten(out, o.quiet);
    return DONE;
}

} // namespace drift
