// drift check: every pair read as the viewers read it, and what would go
// wrong in the show said before it runs.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/stat.h>

#include "commands.h"
#include "engine.h"
#include "shared/screens.h"
#include "shared/pagetext.h"
#include "shared/unicode.h"
#include "shared/words.h"

namespace drift {

namespace {

// A line of 0 is printed as null in JSON and left out of the plain text.
struct finding {
    std::string file;
    int line; // 0: the whole file
    bool error;
    std::string message;
};

// Findings are kept in the order they are made, and cmdcheck prints and counts them only when the
// checks are over.
class findings {
public:
    void error(const std::string &file, int line, const std::string &m) { all.push_back({file, line, true, m}); }
    void warning(const std::string &file, int line, const std::string &m) { all.push_back({file, line, false, m}); }
    std::vector<finding> all;
};

// What drift web takes of a pair's file at most.
constexpr uint64_t WEBMAX = 16u << 20;

// The screen header drift writes, FDh, segment B800h (or B000h, mono),
// offset 0; the viewers skip 7 bytes whatever they hold.
bool bsaveheader(std::string_view b) {
    // The size test comes first, since the bytes after it are read by index. Bytes 5 and 6 are not
    // looked at.
    return b.size() >= 7 && static_cast<uint8_t>(b[0]) == 0xFD && b[1] == 0 &&
           (static_cast<uint8_t>(b[2]) == 0xB8 || static_cast<uint8_t>(b[2]) == 0xB0) && b[3] == 0 && b[4] == 0;
}

// Bytes of a picture as the viewers find it (a DOS name, matched without
// regard to case), a byte past drift web's bound at most; false when it
// cannot be opened or read.
bool readdos(const std::string &path, std::string &bytes) {
    FILE *f = dosfopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= WEBMAX) bytes.append(chunk, n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells the two apart.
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
            // Flipping bit 6 gives the usual caret letter: 0Dh is shown as ^M, 7Fh as ^?.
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

bool lumorataken(int v) { return v == 0 || v == 1 || v == 5 || v == 7 || (v >= 30 && v <= 37) || (v >= 40 && v <= 47); }

// Escapes of one line as lumora draws them.
void checkescapes(findings &out, const std::string &file, int line, std::string_view s, bool vespin) {
    // The search goes on one byte after each ESC, not after its sequence, so an ESC inside a
    // broken sequence is reported on its own.
    for (size_t i = s.find('\x1b'); i != std::string_view::npos; i = s.find('\x1b', i + 1)) {
        if (vespin) {
            // The quote runs through the closing m, or to the end of the text where there is none;
            // substr then clips the one byte too many.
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
        // k stops at the first byte that is neither a digit nor a semicolon. For ESC[1;31m with
        // the ESC at 0, k ends at 6, on the m; params is then "1;31" and seq the whole sequence.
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
        // The loop also runs at p equal to the size, so that an empty last number is seen: "1;"
        // gives "1" and then an empty one, which is refused.
        for (size_t p = 0; p <= params.size();) {
            size_t semi = std::min(params.find(';', p), params.size());
            std::string_view one = params.substr(p, semi - p);
            // params holds digits and semicolons only, so stoi gets one to three digits and cannot
            // throw. An empty or longer number becomes -1, which lumorataken refuses.
            int v = one.empty() || one.size() > 3 ? -1 : std::stoi(std::string(one));
            if (!lumorataken(v)) fine = false;
            p = semi + 1;
        }
        if (!fine)
            out.warning(file, line, quoted(seq) + ": lumora takes only 0, 1, 5, 7, 30-37 and 40-47; it misdraws the rest");
    }
}

// Whether a line holds UTF-8 of two bytes or more, which the viewers show
// as so many code page 437 characters. Code page 437 text forms UTF-8 here
// and there by chance (C4 BF is both a box's top right corner and U+013F),
// but a line with any byte that is not UTF-8 was not written as UTF-8.
bool hasutf8(std::string_view s) {
    bool multibyte = false;
    for (size_t i = 0; i < s.size();) {
        if (static_cast<uint8_t>(s[i]) < 0x80) {
            i++;
            continue;
        }
        bool valid;
        // nextutf8 has to move i past the character, as the loop has no step of its own here.
        nextutf8(s, i, valid);
        if (!valid) return false;
        multibyte = true;
    }
    return multibyte;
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
        // A glyph also counts as hidden when the low three bits of its colour equal the
        // background's, brightness left out. So 87h on a letter is a blinking cell, while 87h on a
        // space, or 9Fh on a letter with its coloured background, is a bright one.
        bool glyphless = ch == ' ' || ch == 0 || ch == 0xFF || (a & 0x07) == ((a >> 4) & 0x07);
        (!glyphless && (a & 0x70) == 0 ? blinking : bright)++;
    }
    // Without bit 7 in any cell the flag makes no difference to the picture, and nothing is said.
    // With blinkflag 0 one such cell is enough for a warning; with it set, a single bright cell is
    // enough to keep quiet.
    int cells = blinking + bright;
    if (cells == 0) return;
    std::string n = counted(static_cast<uint64_t>(cells), "cell{s}");
    if (blink == 0)
        out.warning(det, layoutline,
                    "blinkflag 0 makes " + n + " of " + deb + " blink (attribute bit 7); the picture " +
                        (bright > blinking ? "seems made for bright backgrounds: blinkflag 1"
                                           : "seems made for blinking, as it is"));
    else if (bright == 0)
        out.warning(det, layoutline,
                    "blinkflag " + std::to_string(blink) + " gives " + n + " of " + deb +
                        " bright backgrounds; the picture seems made for blinking: blinkflag 0");
}

// What the viewers' reading of a document passes over: the bytes as they
// are, up to the Ctrl-Z that ends the text and after it.
struct rawdoc {
    // newlines counts the line feeds before the first Ctrl-Z and after the bytes behind it; the
    // Ctrl-Z itself is in neither.
    uint64_t size = 0, newlines = 0, after = 0;
    bool ctrlz = false;
};

bool scanraw(const std::string &det, rawdoc &r) {
    // Opened as binary, so that the Ctrl-Z and what follows it are counted too.
    FILE *f = dosfopen(det.c_str(), "rb");
    if (!f) return false;
    struct stat st;
    if (fstat(fileno(f), &st) == 0) r.size = static_cast<uint64_t>(st.st_size);
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        for (size_t i = 0; i < n; i++) {
            // This test comes first, so that after the first Ctrl-Z each byte counts as hidden,
            // line feeds and further Ctrl-Zs included. A line feed, Ctrl-Z, "b" and a line feed
            // give newlines 1 and after 2.
            if (r.ctrlz) r.after++;
            else if (chunk[i] == '\x1a') r.ctrlz = true;
            else if (chunk[i] == '\n') r.newlines++;
        }
    }
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// A document line kept for its checks: the first bytes, enough for any
// window, while its whole length is counted.
constexpr size_t KEPT = 64u << 10;

// length can be more than text holds, so a test of how long the line is has to use length.
struct docline {
    std::string text;
    uint64_t length = 0;
    int rows = 0;    // as the viewers split it, a blank one after a full 80 included
    bool ended = false;
};

// The row messages go by the full length and hold for a line of any size; escapes and UTF-8 are
// looked for in the kept bytes only. A length of 80 with one row is a last line without a line
// feed, which has no blank row after it and gets no warning.
void checkline(findings &out, const std::string &det, int fileline, const docline &l, bool vespin) {
    if (l.length == 80 && l.rows == 2)
        out.warning(det, fileline, "a line of exactly 80 characters shows a blank row after it");
    else if (l.length > 80)
        out.warning(det, fileline,
                    "line of " + counted(l.length, "character{s}") + ": the viewers split it after every 80, into " +
                        counted(static_cast<uint64_t>(l.rows), "line{s}") +
                        (l.rows > 0 && l.length % 80 == 0 && l.ended ? ", the last one blank" : ""));
    checkescapes(out, det, fileline, l.text, vespin);
    if (hasutf8(l.text))
        out.warning(det, fileline, "UTF-8 bytes show as other characters: the viewers draw code page 437 "
                                   "(drift new or import --text converts a UTF-8 file)");
}

// The document read by the viewers' own code: the layout line's numbers
// as they take them, then line by line as they split it.
void checkdoc(findings &out, const std::string &deb, const std::string &det, const unsigned char *image, bool vespin) {
    // The file is gone through three times: as raw bytes for size, line feeds and Ctrl-Z, as text
    // for the numbers and the line they end on, and as text again for the rows. The second pass
    // needs the line feeds counted by the first, and the third needs the line found by the second.
    rawdoc raw;
    if (!scanraw(det, raw)) {
        out.error(det, 0, "missing or unreadable: the viewers end the show at " + deb);
        return;
    }
    if (raw.size > WEBMAX) out.warning(det, 0, "over 16 MB: drift web refuses it");

    int v[7] = {0, 0, 0, 0, 0, 0, 0};
    // where the numbers end: from the line feeds left after them
    int got = 0, layoutline = 1;
    if (FILE *f = dosfopen(det.c_str(), "rt")) {
        // A negative result counts as no numbers read. If the file does not open this time, got
        // stays 0 and ends in the same error.
        got = std::max(readlayout(f, v), 0);
        uint64_t left = 0;
        char chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) left += static_cast<uint64_t>(std::count(chunk, chunk + n, '\n'));
        fclose(f);
        layoutline = 1 + static_cast<int>(raw.newlines - std::min(left, raw.newlines));
    }
    if (got < 7) {
        out.error(det, layoutline,
                  "layout line does not parse: " + std::to_string(got) +
                      " of the 7 numbers ROWS,COLS,TOP,LEFT,ATTR,BLINKFLAG,SPARE read (each comma right after its "
                      "number); the viewers end the show here");
        // The picture is not checked either, since without the numbers there is no blinkflag to
        // judge it by.
        return;
    }
    int16_t w[7];
    // Each number is cut to 16 bits with its sign: 65537 becomes 1 and 40000 becomes -25536. The
    // checks below go by these values.
    for (int k = 0; k < 7; k++) w[k] = static_cast<int16_t>(v[k]);
    int rows = w[0], cols = w[1], top = w[2], left = w[3], attr = w[4] & 0xFF, blink = w[5];

    // A Ctrl-Z that is the very last byte hides nothing and is passed over in silence.
    if (raw.ctrlz && raw.after > 0)
        out.warning(det, 1 + static_cast<int>(raw.newlines),
                    "Ctrl-Z ends the text here; the " + counted(raw.after, "byte{s} after it never show{s|}"));

    bool text = false;
    if (FILE *f = dosfopen(det.c_str(), "rt")) {
        // Read again only to bring this newly opened file past the numbers; the values in use are
        // already in w.
        readlayout(f, v);
        int fileline = layoutline + (skiplayout(f) ? 1 : 0);
        int doclines = 0;
        bool warnedmax = false;
        docline l;
        char row[81];
        for (;;) {
            bool more = readrow(f, row);
            if (more) {
                size_t n = strlen(row);
                // A long line comes in several rows, and only its last one ends in a line feed.
                // Until then the pieces are gathered in l.
                l.ended = n > 0 && row[n - 1] == '\n';
                size_t chars = n - (l.ended ? 1 : 0);
                if (l.text.size() < KEPT) l.text.append(row, std::min(chars, KEPT - l.text.size()));
                l.length += chars;
                l.rows++;
                // Rows are counted here, not lines of the file, so a line of 200 characters uses
                // up three of the 3999. The warning is given once, at the 4000th row, and the
                // lines after it are still checked.
                if (++doclines > 3999 && !warnedmax) {
                    out.warning(det, fileline, "more than 3999 lines: the viewers drop this line and the rest");
                    warnedmax = true;
                }
            }
            // A line is complete at its line feed, or at the end of the file if rows are still
            // waiting. Without the test of l.rows, a file ending in a line feed would have an
            // empty line checked after it.
            if ((!more && l.rows > 0) || l.ended) {
                // Remembered for the window checks below: a document of blanks alone loses nothing
                // by a window without size or by invisible colours.
                if (l.text.find_first_not_of(" \t") != std::string::npos) text = true;
                checkline(out, det, fileline, l, vespin);
                l = docline();
                fileline++;
            }
            if (!more) break;
        }
        fclose(f);
    }

    if (rows < 1 || cols < 1) {
        if (text)
            out.warning(det, layoutline, "the layout line gives the window " +
                                             std::to_string(rows < 1 ? rows : cols) +
                                             (rows < 1 ? " rows" : " columns") + ": none of the text shows");
    } else {
        // Rows and columns count from 1, so the last column is left + cols - 1: 40 columns from 41
        // end at 80 and fit, from 42 they end at 81. The page number goes on the row below the
        // window, so a window of rows 1 to 25 fits but has its number on row 26.
        if (top < 1 || left < 1 || left + cols - 1 > 80 || top + rows - 1 > 25)
            out.warning(det, layoutline,
                        "window rows " + std::to_string(top) + "-" + std::to_string(top + rows - 1) + ", columns " +
                            std::to_string(left) + "-" + std::to_string(left + cols - 1) +
                            " is outside the 80x25 screen: clipped");
        else if (top + rows > 25)
            out.warning(det, layoutline,
                        "page number row " + std::to_string(top + rows) + " is below the 25th: not shown");
        // With blinkflag set the background has four bits, without it three, as bit 7 then means
        // blinking. Attribute 255 is thus invisible with the flag at 1 (15 on 15) but not with it
        // at 0 (15 on 7).
        int fg = attr & 0x0F, bg = blink ? attr >> 4 : (attr >> 4) & 0x07;
        if (text && fg == bg)
            out.warning(det, layoutline, "the text's colour, attribute " + std::to_string(w[4]) +
                                             ", is its own background: the text is invisible");
    }
    checkpicture(out, deb, det, layoutline, image, blink);
}

} // namespace

// The options are read first, so a usage mistake returns before any file is touched. The patterns
// are then turned into one list of pictures, the list is checked as a whole, each pair is checked,
// and the findings are printed. Warnings alone still return DONE; one error makes it FOUND.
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
            // The ++i steps over the value, which would otherwise be taken as a pattern.
            vespin = args[++i] == "vespin";
        } else if (a == "--json") {
            json = true;
        } else if (a.size() > 1 && a[0] == '-') {
            say("check: unknown option '" + a + "' (try drift check --help)");
            return USAGE;
        } else {
            // A lone "-" is also taken as a pattern, since an option needs something after the
            // dash.
            patterns.push_back(a);
        }
    }
    if (patterns.empty()) patterns.push_back("*.DEB");

    findings out;
    std::vector<std::string> pictures;
    bool unreadable = false; // a picture named outright that is no file
    for (const std::string &p : patterns) {
        // The 5 leaves room in form for a four-character extension and the closing zero, so this
        // has to come before pairpath.
        if (p.size() >= MAXPATH - 5) {
            out.error(p, 0, "pattern longer than the viewers take");
            continue;
        }
        static char form[MAXPATH], drive[MAXDRIVE], dir[MAXDIR];
        pairpath(form, p.c_str(), ".DEB");
        fnsplit(form, drive, dir, nullptr, nullptr);
        struct ffblk block;
        // The size before the search shows afterwards whether this pattern added a picture.
        size_t before = pictures.size();
        for (int found = findfirst(form, &block, 0x23); found == 0; found = findnext(&block))
            pictures.push_back(std::string(drive) + dir + block.ff_name);
        if (pictures.size() == before) {
            // An empty answer means there is no particular reason to give; otherwise the text is
            // split at its first ": " into file and reason. unreadable then keeps the general
            // error below from being added to this one. A single pattern without a match is left
            // to that error, so it is not reported twice.
            if (std::string why = whynopair(p); !why.empty()) {
                size_t colon = why.find(": ");
                out.error(why.substr(0, colon), 0, why.substr(colon + 2) + ": the viewers end the show here");
                unreadable = true;
            } else if (patterns.size() > 1) {
                out.warning(p, 0, "matches no pictures");
            }
        }
    }
    if (pictures.empty() && !unreadable)
        out.error(patterns.size() == 1 ? patterns[0] : "drift check", 0,
                  "no pictures match: the viewers end with \"Error: No file(s) found\"");
    if (pictures.size() > MAXFILES) {
        // Index MAXFILES is the first picture left out, and after counts those behind it: with
        // MAXFILES + 3 pictures it is 2. The pictures past the limit are still checked below.
        size_t after = pictures.size() - MAXFILES - 1;
        out.error(pictures[MAXFILES], 0,
                  std::to_string(pictures.size()) + " pictures match; the viewers take the first " +
                      std::to_string(MAXFILES) + " and never show this one" +
                      (after ? " or the " + std::to_string(after) + " after it" : ""));
    }
    // Maps each lower-case name to the first spelling met. A name found twice by overlapping
    // patterns is spelled the same and gets no warning here, but its pair is checked and counted
    // twice.
    std::map<std::string, std::string> folded;
    for (const std::string &deb : pictures) {
        std::string key = deb;
        // tolower is undefined for negative values other than EOF, and a char above 7Fh can be
        // negative, so it goes through unsigned char.
        for (char &c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        auto [it, fresh] = folded.emplace(key, deb);
        if (!fresh && it->second != deb)
            out.warning(deb, 0, "differs from " + it->second + " only in case: on DOS they are one file");
    }

    for (const std::string &deb : pictures) {
        std::string bytes;
        // The file is read only when picturefault has nothing against it, so its reason is the one
        // reported. A picture with a fault has its document left unchecked.
        std::string why = picturefault(deb);
        if (why.empty() && !readdos(deb, bytes)) why = "cannot be read";
        if (!why.empty()) {
            out.error(deb, 0, why + ": the viewers end the show here");
            continue;
        }
        if (bytes.size() > WEBMAX) out.warning(deb, 0, "over 16 MB: drift web refuses it");
        if (!bsaveheader(bytes)) out.warning(deb, 0, "no BSAVE header: the viewers skip its first 7 bytes all the same");
        static char detpath[MAXPATH];
        pairpath(detpath, deb.c_str(), ".DET");
        // The image starts 7 bytes in and checkpicture reads 4000 bytes of it, so a picture must
        // have at least 4007 bytes to get this far.
        checkdoc(out, deb, detpath, reinterpret_cast<const unsigned char *>(bytes.data()) + 7, vespin);
    }

    int errors = 0, warnings = 0;
    for (const finding &f : out.all) {
        (f.error ? errors : warnings)++;
        std::string line;
        if (json) {
            line = "{\"file\":" + jsonbytes(f.file) + ",\"line\":" + (f.line ? std::to_string(f.line) : "null") +
                   ",\"severity\":\"" + (f.error ? "error" : "warning") + "\",\"message\":" + jsonbytes(f.message) + "}";
        } else {
            line = f.file + ":" + (f.line ? std::to_string(f.line) + ":" : "") + " " + (f.error ? "error" : "warning") +
                   ": " + f.message;
        }
        printf("%s\n", line.c_str());
    }
    if (json)
        printf("{\"pairs\":%zu,\"errors\":%d,\"warnings\":%d}\n", pictures.size(), errors, warnings);
    else
        printf("%s checked: %s, %s\n", counted(pictures.size(), "pair{s}").c_str(),
               counted(static_cast<uint64_t>(errors), "error{s}").c_str(),
               counted(static_cast<uint64_t>(warnings), "warning{s}").c_str());
    return errors ? FOUND : DONE;
}

} // namespace drift
