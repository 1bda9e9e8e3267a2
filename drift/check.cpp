// drift check: every pair read as the viewers read it, and what would go
// wrong in the show said before it runs.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>

#include "commands.h"
#include "engine.h"
#include "pagetext.h"
#include "unicode.h"

namespace drift {

namespace {

struct finding {
    std::string file;
    int line; // 0: the whole file
    bool error;
    std::string message;
};

class findings {
public:
    void error(const std::string &file, int line, const std::string &m) { all.push_back({file, line, true, m}); }
    void warning(const std::string &file, int line, const std::string &m) { all.push_back({file, line, false, m}); }
    std::vector<finding> all;
};

// Bytes of a file as the viewers find it (a DOS name, matched without
// regard to case); false when it cannot be opened or read.
bool readdos(const std::string &path, std::string &bytes) {
    FILE *f = dosfopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    char chunk[65536];
    size_t n;
    // a document beyond 4000 lines of 80 is never read further; a little
    // more shows what is cut off
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() < (16u << 20)) bytes.append(chunk, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// A fragment of document text fit to quote in a message.
std::string shown(std::string_view s) {
    std::string out;
    for (char ch : s) {
        uint8_t c = static_cast<uint8_t>(ch);
        if (c == 0x1B) out += "ESC";
        else if (c < 0x20 || c == 0x7F) {
            out += '^';
            out += static_cast<char>(c ^ 0x40);
        }
        else out += ch;
    }
    return out;
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    out += shown(s);
    out += '"';
    return out;
}

// The layout line as the viewers' "%d,%d,%d,%d,%d,%d,%d" reads it: the
// values, how many were read, where reading stopped.
struct layoutread {
    int values[7] = {0, 0, 0, 0, 0, 0, 0};
    int got = 0;
    size_t end = 0;
};

layoutread scanlayout(std::string_view t) {
    layoutread r;
    size_t i = 0;
    for (int k = 0; k < 7; k++) {
        if (k > 0) {
            if (i >= t.size() || t[i] != ',') break;
            i++;
        }
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\v' || t[i] == '\f')) i++;
        size_t start = i;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
        size_t digits = i;
        long long v = 0;
        while (i < t.size() && isdigit(static_cast<unsigned char>(t[i]))) {
            v = std::min(v * 10 + (t[i] - '0'), static_cast<long long>(INT_MAX) + 1);
            i++;
        }
        if (i == digits) {
            i = start;
            break;
        }
        v = negative ? -v : v;
        r.values[k] = static_cast<int>(std::clamp(v, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
        r.got = k + 1;
    }
    r.end = i;
    return r;
}

int lineat(std::string_view t, size_t pos) {
    return 1 + static_cast<int>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(std::min(pos, t.size())), '\n'));
}

bool lumorataken(int v) { return v == 0 || v == 1 || v == 5 || v == 7 || (v >= 30 && v <= 37) || (v >= 40 && v <= 47); }

// Escapes of one line as lumora draws them.
void checkescapes(findings &out, const std::string &file, int line, std::string_view s, bool vespin) {
    for (size_t i = s.find('\x1b'); i != std::string_view::npos; i = s.find('\x1b', i + 1)) {
        if (vespin) {
            size_t end = std::min(s.find_first_of("mM\n", i), s.size());
            out.warning(file, line, quoted(s.substr(i, end + 1 - i)) + ": vespin shows escapes as text");
            continue;
        }
        if (i + 1 >= s.size() || s[i + 1] == '\n') {
            out.warning(file, line, "unterminated escape: a lone ESC at the end of the line");
            continue;
        }
        if (s[i + 1] != '[') {
            out.warning(file, line, quoted(s.substr(i, 2)) + ": lumora takes only ESC[...m; it draws the rest as text");
            continue;
        }
        size_t k = i + 2;
        while (k < s.size() && (isdigit(static_cast<unsigned char>(s[k])) || s[k] == ';')) k++;
        if (k >= s.size() || s[k] == '\n' || s[k] == '\r') {
            out.warning(file, line, "unterminated escape " + quoted(s.substr(i, k - i)) + ": the rest of the row is blank");
            continue;
        }
        std::string_view seq = s.substr(i, k + 1 - i);
        std::string_view params = s.substr(i + 2, k - i - 2);
        if (s[k] != 'm' && s[k] != 'M') {
            out.warning(file, line, quoted(seq) + ": lumora takes only ESC[...m; it draws the rest as text");
            continue;
        }
        if (params.empty()) {
            out.warning(file, line, quoted(seq) + " changes nothing in lumora (ESC[0m resets)");
            continue;
        }
        bool fine = true;
        for (size_t p = 0; p <= params.size();) {
            size_t semi = std::min(params.find(';', p), params.size());
            std::string_view one = params.substr(p, semi - p);
            int v = one.empty() || one.size() > 3 ? -1 : std::stoi(std::string(one));
            if (!lumorataken(v)) fine = false;
            p = semi + 1;
        }
        if (!fine)
            out.warning(file, line, quoted(seq) + ": lumora takes only 0, 1, 5, 7, 30-37 and 40-47; it misdraws the rest");
    }
}

// Whether a line holds UTF-8 of two bytes or more, which the viewers show
// as so many code page 437 characters.
bool hasutf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (static_cast<uint8_t>(s[i]) < 0x80) {
            i++;
            continue;
        }
        bool valid;
        nextutf8(s, i, valid);
        if (valid) return true;
    }
    return false;
}

// Bit 7 under blinkflag: art made for bright backgrounds sets it on cells
// whose background shows (blanks, coloured backgrounds); art made to blink
// sets it on glyphs over black.
void checkpicture(findings &out, const std::string &deb, const std::string &det, int layoutline,
                  const unsigned char *image, int blink) {
    int blinking = 0, bright = 0;
    for (int i = 0; i < 2000; i++) {
        uint8_t ch = image[2 * i], a = image[2 * i + 1];
        if (!(a & 0x80)) continue;
        bool glyphless = ch == ' ' || ch == 0 || ch == 0xFF || (a & 0x07) == ((a >> 4) & 0x07);
        (!glyphless && (a & 0x70) == 0 ? blinking : bright)++;
    }
    int cells = blinking + bright;
    if (cells == 0) return;
    std::string n = std::to_string(cells);
    if (blink == 0)
        out.warning(det, layoutline,
                    "blinkflag 0 makes " + n + " cells of " + deb + " blink (attribute bit 7); the picture " +
                        (bright > blinking ? "seems made for bright backgrounds: blinkflag 1"
                                           : "seems made for blinking, as it is"));
    else if (bright == 0)
        out.warning(det, layoutline,
                    "blinkflag " + std::to_string(blink) + " gives " + n + " cells of " + deb +
                        " bright backgrounds; the picture seems made for blinking: blinkflag 0");
}

void checkdoc(findings &out, const std::string &deb, const std::string &det, const std::string &raw,
              const unsigned char *image, bool vespin) {
    // DOS text: CRs dropped, a Ctrl-Z ends it
    std::string t;
    size_t sub = raw.find('\x1a');
    for (size_t i = 0; i < std::min(sub, raw.size()); i++)
        if (raw[i] != '\r') t += raw[i];
    layoutread l = scanlayout(t);
    if (l.got < 7) {
        out.error(det, lineat(t, l.end),
                  "layout line does not parse: " + std::to_string(l.got) +
                      " of the 7 numbers ROWS,COLS,TOP,LEFT,ATTR,BLINKFLAG,SPARE read (each comma right after its "
                      "number); the viewers end the show here");
        return;
    }
    int layoutline = lineat(t, l.end);
    int16_t v[7];
    for (int k = 0; k < 7; k++) v[k] = static_cast<int16_t>(l.values[k]);
    int rows = v[0], cols = v[1], top = v[2], left = v[3], attr = v[4] & 0xFF, blink = v[5];

    // the rest of the layout line: at most 9 characters, up to its line feed
    size_t pos = l.end;
    for (int k = 0; k < 9 && pos < t.size(); k++)
        if (t[pos++] == '\n') break;
    if (sub != std::string::npos) {
        size_t after = raw.size() - sub - 1;
        if (after > 0)
            out.warning(det, lineat(t, t.size()),
                        "Ctrl-Z ends the text here; the " + std::to_string(after) + " bytes after it never show");
    }

    bool text = false;
    int doclines = 0;
    int fileline = layoutline + (pos > 0 && t[pos - 1] == '\n' ? 1 : 0);
    bool warnedmax = false;
    while (pos < t.size()) {
        size_t nl = t.find('\n', pos);
        size_t end = nl == std::string::npos ? t.size() : nl;
        std::string_view line(t.data() + pos, end - pos);
        size_t parts = std::max<size_t>(1, (line.size() + 79) / 80);
        if (line.size() > 80)
            out.warning(det, fileline,
                        "line of " + std::to_string(line.size()) + " characters: the viewers split it after every 80, into " +
                            std::to_string(parts) + " lines");
        if (doclines + static_cast<int>(parts) > 3999 && !warnedmax) {
            out.warning(det, fileline, "more than 3999 lines: the viewers drop this line and the rest");
            warnedmax = true;
        }
        doclines += static_cast<int>(parts);
        if (line.find_first_not_of(" \t") != std::string_view::npos) text = true;
        checkescapes(out, det, fileline, line, vespin);
        if (hasutf8(line))
            out.warning(det, fileline, "UTF-8 bytes show as other characters: the viewers draw code page 437 "
                                       "(drift new or import --text converts a UTF-8 file)");
        pos = end + 1;
        fileline++;
    }

    if (rows < 1 || cols < 1) {
        if (text)
            out.warning(det, layoutline, std::string(rows < 1 ? "winrows" : "wincols") + " " +
                                             std::to_string(rows < 1 ? rows : cols) +
                                             " below 1 with text present: none of it shows");
    } else {
        if (top < 1 || left < 1 || left + cols - 1 > 80 || top + rows - 1 > 25)
            out.warning(det, layoutline,
                        "window rows " + std::to_string(top) + "-" + std::to_string(top + rows - 1) + ", columns " +
                            std::to_string(left) + "-" + std::to_string(left + cols - 1) +
                            " is outside the 80x25 screen: clipped");
        else if (top + rows > 25)
            out.warning(det, layoutline,
                        "page number row " + std::to_string(top + rows) + " is below the 25th: not shown");
        int fg = attr & 0x0F, bg = blink ? attr >> 4 : (attr >> 4) & 0x07;
        if (text && fg == bg)
            out.warning(det, layoutline, "docattr " + std::to_string(v[4]) + ": its foreground is its background, the text is invisible");
    }
    checkpicture(out, deb, det, layoutline, image, blink);
}

} // namespace

int cmdcheck(const std::vector<std::string> &args) {
    std::vector<std::string> patterns;
    bool vespin = false, json = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        if (a == "--for") {
            if (i + 1 >= args.size() || (args[i + 1] != "vespin" && args[i + 1] != "lumora")) {
                say("check: --for takes lumora or vespin");
                return USAGE;
            }
            vespin = args[++i] == "vespin";
        } else if (a == "--json") {
            json = true;
        } else if (a.size() > 1 && a[0] == '-') {
            say("check: unknown option '" + a + "' (try drift check --help)");
            return USAGE;
        } else {
            patterns.push_back(a);
        }
    }
    if (patterns.empty()) patterns.push_back("*.DEB");

    findings out;
    std::vector<std::string> pictures;
    for (const std::string &p : patterns) {
        if (p.size() >= MAXPATH - 5) {
            out.error(p, 0, "pattern longer than the viewers take");
            continue;
        }
        static char form[MAXPATH], drive[MAXDRIVE], dir[MAXDIR];
        pairpath(form, p.c_str(), ".DEB");
        fnsplit(form, drive, dir, nullptr, nullptr);
        struct ffblk block;
        size_t before = pictures.size();
        for (int found = findfirst(form, &block, 0x23); found == 0; found = findnext(&block))
            pictures.push_back(std::string(drive) + dir + block.ff_name);
        if (pictures.size() == before && patterns.size() > 1) out.warning(p, 0, "matches no pictures");
    }
    if (pictures.empty())
        out.error(patterns.size() == 1 ? patterns[0] : "drift check", 0,
                  "no pictures match: the viewers end with \"Error: No file(s) found\"");
    if (pictures.size() > MAXFILES)
        out.error(pictures[MAXFILES], 0,
                  std::to_string(pictures.size()) + " pictures match; the viewers take the first " +
                      std::to_string(MAXFILES) + " and never show this one or the " +
                      std::to_string(pictures.size() - MAXFILES - 1) + " after it");
    std::map<std::string, std::string> folded;
    for (const std::string &deb : pictures) {
        std::string key = deb;
        for (char &c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        auto [it, fresh] = folded.emplace(key, deb);
        if (!fresh && it->second != deb)
            out.warning(deb, 0, "differs from " + it->second + " only in case: on DOS they are one file");
    }

    for (const std::string &deb : pictures) {
        std::string bytes;
        if (!readdos(deb, bytes)) {
            out.error(deb, 0, "cannot be read: the viewers end the show here");
            continue;
        }
        if (bytes.size() < 7 + IMAGEBYTES) {
            out.error(deb, 0, std::to_string(bytes.size()) + " bytes, fewer than the 4007 of a picture: the viewers end the show here");
            continue;
        }
        static char detpath[MAXPATH];
        pairpath(detpath, deb.c_str(), ".DET");
        std::string raw;
        if (!readdos(detpath, raw)) {
            out.error(detpath, 0, "missing or unreadable: the viewers end the show at " + deb);
            continue;
        }
        checkdoc(out, deb, detpath, raw, reinterpret_cast<const unsigned char *>(bytes.data()) + 7, vespin);
    }

    int errors = 0, warnings = 0;
    for (const finding &f : out.all) {
        (f.error ? errors : warnings)++;
        std::string line;
        if (json) {
            line = "{\"file\":" + jsonstring(f.file) + ",\"line\":" + (f.line ? std::to_string(f.line) : "null") +
                   ",\"severity\":\"" + (f.error ? "error" : "warning") + "\",\"message\":" + jsonstring(f.message) + "}";
        } else {
            line = f.file + ":" + (f.line ? std::to_string(f.line) + ":" : "") + " " + (f.error ? "error" : "warning") +
                   ": " + f.message;
        }
        printf("%s\n", line.c_str());
    }
    if (json)
        printf("{\"pairs\":%zu,\"errors\":%d,\"warnings\":%d}\n", pictures.size(), errors, warnings);
    else
        printf("%zu pair%s checked: %d error%s, %d warning%s\n", pictures.size(), pictures.size() == 1 ? "" : "s",
               errors, errors == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s");
    return errors ? FOUND : DONE;
}

} // namespace drift
