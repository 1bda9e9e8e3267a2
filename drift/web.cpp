// drift web: one HTML file that plays the show in a browser. The page holds
// the compiled program (the web player, built by emscripten), the pairs the
// patterns name, found exactly as the program finds them, and the VGA
// glyphs with their licence notice.
#include "engine.h"

#include <cstdio>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "shared/pagetext.h"
#include "commands.h"
#include "shared/font.h"
#include "shared/screens.h"

namespace drift {

namespace {

// Relative on purpose: findplayer joins it both to the parent of the executable's folder and to
// DRIFT_PREFIX.
const char *const PLAYERDIR = "share/driftpager";

// stat follows symbolic links, so a link to a regular file passes, while a folder of the same name
// does not.
bool isfile(const std::string &path) {
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

std::string exedir() {
    char buf[4096];
    // readlink writes no terminating NUL, so the string below is built from the returned length.
    // On failure the result is empty and findplayer leaves out the places beside the executable.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string p(buf, static_cast<size_t>(n));
    return p.substr(0, p.rfind('/'));
}

// The player beside drift in the build tree, or where make install put it;
// DRIFT_PLAYER names the folder instead.
std::string findplayer(const std::string &program, std::vector<std::string> &tried) {
    std::string file = "player-" + program + ".js";
    std::vector<std::string> dirs;
    const char *env = getenv("DRIFT_PLAYER");
    // A non-empty DRIFT_PLAYER replaces the other places rather than going before them; set but
    // empty counts as unset. Otherwise a program in /opt/bin looks in /opt/bin/player, then
    // /opt/bin/../share/driftpager, then under DRIFT_PREFIX.
    if (env && *env) {
        dirs.push_back(env);
    } else {
        std::string here = exedir();
        if (!here.empty()) {
            dirs.push_back(here + "/player");
            dirs.push_back(here + "/../" + PLAYERDIR);
        }
        dirs.push_back(std::string(DRIFT_PREFIX) + "/" + PLAYERDIR);
    }
    for (const std::string &d : dirs) {
        std::string p = d + "/" + file;
        // Recorded before the test, so that when nothing is found the caller can list each path
        // that was looked for.
        tried.push_back(p);
        if (isfile(p)) return p;
    }
    return "";
}

// A JSON string; < is escaped so that nothing in it can end the script.
std::string jsonstr(const std::string &s) {
    std::string out = "\"";
    for (char ch : s) {
        // Where char is signed, a byte of 0x80 or more would be negative and count as a control
        // character in the test below. As unsigned it is copied through unchanged.
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            char b[8];
            snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Raw text inside a script element must never hold its end tag.
std::string scriptsafe(std::string s) {
    // Each </ becomes the three characters <\/ and the search resumes after them. Inside a
    // JavaScript string literal \/ still means /, so the player's strings keep their value.
    for (size_t at = 0; (at = s.find("</", at)) != std::string::npos; at += 3) s.replace(at, 2, "<\\/");
    return s;
}

// A file of a pair by its DOS name, whole; empty when read, else why not.
// A page holds all of it, so there is a bound far past any real pair.
constexpr size_t PAIRFILEMAX = 16u << 20;

// The reason comes back without the file's name; collect puts that in front. The bytes are only
// meaningful when the reason is empty.
std::string readdos(const std::string &path, std::string &bytes) {
    FILE *f = dosfopen(path.c_str(), "rb");
    if (!f) return "cannot be read";
    bytes.clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= PAIRFILEMAX) bytes.append(buf, n);
    // Asked before fclose, since the stream may not be used afterwards. fread returning 0 alone
    // does not tell an error from the end of the file.
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) return "cannot be read";
    // The loop stops at the first block that passes the bound, so at most one 64 KB block too many
    // is held. A file of exactly 16 MB is accepted.
    if (bytes.size() > PAIRFILEMAX) return "larger than " + std::to_string(PAIRFILEMAX >> 20) + " MB";
    return "";
}

// Decides whether a picture's own name can serve in the page's paths: 1 to 64 characters with no
// space, slash or other punctuation. Otherwise collect makes up a name.
bool plainname(const std::string &s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// The 256 glyphs of 16 rows for the page, one byte a row (bit 7 leftmost),
// and the notice that goes with them: the font's own and its licence.
bool vgaglyphs(std::string &glyphs, std::string &notice, std::string &error) {
    font f;
    if (!loadfont(fontface::vga9, f, error)) return false;
    // The whole row table is copied in one go, glyph after glyph, 256 times 16 bytes or 4096 in
    // all.
    glyphs.assign(reinterpret_cast<const char *>(&f.rows[0][0]), sizeof f.rows);
    notice = "VGA glyphs rasterised from the " + fontnotice(fontface::vga9) + "\n";
    std::string text, ignored;
    // The licence text is optional: when it can't be read the reason is dropped and the notice
    // keeps its first line alone.
    if (readfile("/usr/share/doc/fonts-pc/copyright", text, ignored)) notice += "\n" + text;
    return true;
}

struct pair {
    std::string deb, det;   // bytes
    // Also the identity of the pair within the page: entries with the same name are the same file,
    // and page stores their bytes once.
    std::string name;       // in the page: folder and name of the picture, no extension
};

struct options {
    std::vector<std::string> patterns;
    std::string out;
    bool vespin = false, force = false, quiet = false;
    std::string aspect = "square";
};

// Fills o from the words and returns DONE, or USAGE once the message has been said. The checks on
// the whole come after the loop, so options and patterns may be mixed in any order.
int parse(const std::vector<std::string> &args, options &o) {
    bool opts = true;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        // Only the first -- ends the options; a later one is taken as a pattern, like each word
        // after it.
        if (opts && a == "--") {
            opts = false;
        } else if (opts && (a == "-o" || a == "--output" || a == "--aspect")) {
            // The next word is the value whatever it looks like: -o --force names a page called
            // --force. When an option is repeated the last value stands.
            if (i + 1 >= args.size()) {
                say("web: " + a + " needs a value");
                return USAGE;
            }
            (a == "--aspect" ? o.aspect : o.out) = args[++i];
        } else if (opts && a == "--vespin") {
            o.vespin = true;
        } else if (opts && a == "--force") {
            o.force = true;
        } else if (opts && (a == "--quiet" || a == "-q")) {
            // A lone - is not an option and falls through to the patterns.
            o.quiet = true;
        } else if (opts && a.size() > 1 && a[0] == '-') {
            say("web: unknown option " + a + " (try drift web --help)");
            return USAGE;
        } else {
            o.patterns.push_back(a);
        }
    }
    if (o.patterns.empty()) {
        say("web: name the pairs to show (drift web PATTERN... -o SHOW.html)");
        return USAGE;
    }
    if (o.out.empty()) {
        say("web: name the page to write with -o SHOW.html");
        return USAGE;
    }
    if (o.aspect != "square" && o.aspect != "vga") {
        say("web: --aspect is vga or square, not " + o.aspect);
        return USAGE;
    }
    return DONE;
}

// The pairs in the order the program takes them: its own collection of
// the patterns, the same 60 at most.
int collect(const options &o, std::vector<pair> &pairs, std::vector<std::string> &paths) {
    // collectfiles takes writable C strings, so each pattern is copied with its own NUL. argv
    // points into these copies, which must outlive the call.
    std::vector<std::vector<char>> words;
    for (const std::string &p : o.patterns) {
        std::vector<char> w(p.begin(), p.end());
        w.push_back('\0');
        words.push_back(std::move(w));
    }
    std::vector<char *> argv;
    for (auto &w : words) argv.push_back(w.data());
    filecount = 0;
    collectfiles(static_cast<int>(argv.size()), argv.data());
    // One pattern with a reason against it fails the whole command, even when the others found
    // pictures.
    for (const std::string &p : o.patterns)
        if (std::string why = whynopair(p); !why.empty()) {
            say("web: " + why);
            return IOFAIL;
        }
    if (filecount == 0) {
        say("web: no pictures (.DEB) match " + o.patterns[0] + (o.patterns.size() > 1 ? " or the others" : ""));
        return IOFAIL;
    }
    std::map<std::string, std::string> seen; // real path -> name in the page
    std::map<std::string, int> taken;        // names in the page, any case
    for (int i = 0; i < filecount; i++) {
        std::string debpath = filelist[i];
        char detpath[MAXPATH];
        pairpath(detpath, debpath.c_str(), ".DET");
        pair p;
        std::string why = picturefault(debpath);
        // The first fault found is the one reported; the picture is read only when picturefault
        // had nothing to say.
        if (why.empty()) why = readdos(debpath, p.deb);
        if (!why.empty()) {
            say("web: " + debpath + ": " + why);
            return IOFAIL;
        }
        if (why = readdos(detpath, p.det); !why.empty()) {
            say("web: " + debpath + ": its document " + detpath + " " + why);
            return IOFAIL;
        }
        char real[PATH_MAX];
        // Two spellings of one path, or a link and its target, resolve to the same key and so
        // share a name. If realpath fails the path as given is the key.
        std::string key = realpath(debpath.c_str(), real) ? real : debpath;
        auto s = seen.find(key);
        if (s != seen.end()) {
            p.name = s->second;
        } else {
            char name[MAXFILE];
            fnsplit(debpath.c_str(), nullptr, nullptr, name, nullptr);
            // A name unfit for the page is replaced by its place in the list: the third picture
            // becomes PAIR3.
            std::string stem = plainname(name) ? name : "PAIR" + std::to_string(i + 1);
            // the same name from two folders: the second gets a folder of its own
            int uses = taken[lower(stem)]++;
            // Names are counted without regard to case. If A/SHOW.DEB comes first and B/show.deb
            // fifth, they become SHOW and 5/show; the position keeps the folder unique.
            p.name = uses == 0 ? stem : std::to_string(i + 1) + "/" + stem;
            seen[key] = p.name;
        }
        // A repeated picture is pushed again under its earlier name, so the show plays it as often
        // as the patterns name it.
        pairs.push_back(std::move(p));
        paths.push_back(debpath);
    }
    return DONE;
}

std::string page(const options &o, const std::vector<pair> &pairs, const std::string &player,
                 const std::string &glyphs, const std::string &notice) {
    std::string title = o.out;
    size_t slash = title.rfind('/');
    if (slash != std::string::npos) title = title.substr(slash + 1);
    // The ending is matched in any case, so out/Show.HTML gives the title Show. A file called just
    // .html keeps its name, so the title is not left empty.
    if (title.size() > 5 && lower(title.substr(title.size() - 5)) == ".html") title.resize(title.size() - 5);

    // appended piece by piece: GCC 12 takes a literal + string for an overlap
    std::string show = "{\"program\":";
    // Must agree with the player chosen in cmdweb; both follow from o.vespin.
    show += o.vespin ? "\"vespin\"" : "\"lumora\"";
    show += ",\"cwd\":\"/show\",\"aspect\":";
    show += jsonstr(o.aspect);
    show += ",\"glyphs\":\"";
    // Base64 holds no quote, backslash or <, so it goes between plain quotes without jsonstr.
    show += base64(glyphs);
    show += "\",\"argv\":[";
    std::map<std::string, bool> written;
    std::string files;
    // File entries gather in a string of their own, because the same loop is still writing the
    // argv list into show.
    auto file = [&files](const std::string &path, const std::string &bytes) {
        if (!files.empty()) files += ',';
        files += "{\"path\":";
        files += jsonstr(path);
        files += ",\"data\":\"";
        files += base64(bytes);
        files += "\"}";
    };
    for (size_t i = 0; i < pairs.size(); i++) {
        const pair &p = pairs[i];
        if (i) show += ',';
        show += jsonstr(p.name + ".DEB");
        // Looking up a new name creates it as false. For pairs A, B, A, argv lists three pictures
        // while files holds the bytes of A and B once each.
        if (written[p.name]) continue;
        written[p.name] = true;
        file("/show/" + p.name + ".DEB", p.deb);
        file("/show/" + p.name + ".DET", p.det);
    }
    show += "],\"files\":[";
    show += files;
    show += "]}";

    std::string html =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"drift web\">\n<title>";
    html += htmltext(title);
    html += "</title>\n"
            "<style>\n"
            "html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }\n"
            "body { display: flex; align-items: center; justify-content: center; }\n"
            "#driftscreen { display: block; touch-action: none; image-rendering: crisp-edges;"
            " image-rendering: pixelated; }\n"
            "#driftprint { position: fixed; right: 8px; bottom: 8px; padding: 4px 8px; font: 14px sans-serif;"
            " color: #fff; background: #0000aa; border: 1px solid #aaa; }\n"
            "</style>\n</head>\n<body>\n"
            "<canvas id=\"driftscreen\" width=\"720\" height=\"400\"></canvas>\n"
            "<a id=\"driftprint\" hidden></a>\n"
            "<script type=\"text/plain\" id=\"driftfontlicence\">\n";
    html += scriptsafe(notice);
    html += "\n</script>\n<script type=\"application/json\" id=\"driftshow\">";
    // Needs no scriptsafe: it is made of fixed text, base64 and jsonstr output, none of which
    // contains a <.
    html += show;
    html += "</script>\n<script>\n";
    html += scriptsafe(player);
    html += "\n</script>\n</body>\n</html>\n";
    return html;
}

} // namespace

// Everything is read and the page built in memory before writefiles is called, so a missing
// player, a bad pair or a missing font ends the command with no output begun.
int cmdweb(const std::vector<std::string> &args) {
    options o;
    if (int code = parse(args, o); code != DONE) return code;

    std::string program = o.vespin ? "vespin" : "lumora";
    std::vector<std::string> tried;
    std::string playerpath = findplayer(program, tried);
    if (playerpath.empty()) {
        std::string where;
        for (const std::string &t : tried) where += "\n  " + t;
        say("web: the web player is missing; looked for" + where +
            "\nit is built by make when emscripten is installed (Debian's emscripten package: "
            "apt-get install emscripten, then make again)");
        return IOFAIL;
    }
    std::string player, error;
    if (!readfile(playerpath, player, error)) {
        say("web: " + error);
        return IOFAIL;
    }

    std::vector<pair> pairs;
    std::vector<std::string> paths;
    if (int code = collect(o, pairs, paths); code != DONE) return code;
    // Can only be checked after collect, which turns the patterns into the actual picture paths
    // that the output is compared with.
    if (std::string why = notaninput(o.out, paths); !why.empty()) {
        say("web: " + why);
        return USAGE;
    }

    std::string glyphs, notice;
    if (!vgaglyphs(glyphs, notice, error)) {
        say("web: " + error);
        return IOFAIL;
    }

    std::string bytes = page(o, pairs, player, glyphs, notice);
    std::vector<target> out{{o.out, std::move(bytes)}};
    error = writefiles(out, o.force);
    if (!error.empty()) {
        say("web: " + error);
        return IOFAIL;
    }
    listwritten(out, o.quiet);
    return DONE;
}

} // namespace drift
