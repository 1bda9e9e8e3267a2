// drift new: a pair that looks good at once, a framed title over shade and
// a window holding the text.
#include "commands.h"
#include "import/doctext.h"
#include "export/exports.h"
#include "shared/pairs.h"

namespace drift {

namespace {

// The high four bits are the background and the low four the foreground: 0x3E is background 3,
// cyan, under foreground 14, yellow. All values stay below 0x80, so the blink bit is clear.
enum : uint8_t {
    SHADE = 0x19,  // light blue shade on blue
    FRAME = 0x3F,  // white on cyan
    TITLE = 0x3E,  // yellow on cyan
    BORDER = 0x1B, // light cyan on blue
    TEXT = 0x1F,   // the document's colour: white on blue
    SHADOW = 0x08, // what a box's shadow leaves of the cells under it
    HINT = 0x1E,
};

// Where the text goes: rows 7-20 and the page number on row 21, inside a
// border on rows 6 and 22, columns 4 to 77.
const layout window{14, 70, 7, 6, TEXT, 0, 0};

// A page painted in memory, where later calls overwrite earlier ones: a box has to be drawn before
// the text inside it.
class picture {
public:
    picture() {
        for (int y = 0; y < PAGEROWS; y++)
            for (int x = 0; x < PAGECOLS; x++) set(x, y, 0xB0, SHADE);
    }
    void set(int x, int y, uint8_t ch, uint8_t attr) {
        // Cells outside the page are dropped silently, so callers may draw past an edge without
        // clipping first.
        if (x < 0 || y < 0 || x >= PAGECOLS || y >= PAGEROWS) return;
        // A cell is two bytes, character then attribute. At 80 columns, cell (3, 5) starts at (5 *
        // 80 + 3) * 2 = 806.
        size_t i = static_cast<size_t>(y * PAGECOLS + x) * 2;
        cells[i] = ch;
        cells[i + 1] = attr;
    }
    // Each byte fills one cell, so the string must already be in code page 437; UTF-8 would spread
    // one character over several cells. Nothing wraps at the right edge.
    void text(int x, int y, const std::string &s, uint8_t attr) {
        for (size_t i = 0; i < s.size(); i++) set(x + static_cast<int>(i), y, static_cast<uint8_t>(s[i]), attr);
    }
    // A box from (x0, y0) to (x1, y1) with corners and lines of a set
    // (TL, TR, BL, BR, horizontal, vertical), filled, with a shadow.
    void box(int x0, int y0, int x1, int y1, const uint8_t (&set6)[6], uint8_t line, uint8_t fill) {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                bool top = y == y0, bottom = y == y1, left = x == x0, right = x == x1;
                uint8_t ch = ' ';
                // Corners are tested first because they also lie on an edge. Bottom adds 2 and
                // right adds 1, so the bottom right corner takes entry 3, matching the order TL,
                // TR, BL, BR.
                if ((top || bottom) && (left || right))
                    ch = set6[(bottom ? 2 : 0) + (right ? 1 : 0)];
                else if (top || bottom)
                    ch = set6[4];
                else if (left || right)
                    ch = set6[5];
                set(x, y, ch, top || bottom || left || right ? line : fill);
            }
        // The shadow is two columns wide at the right and one row high below, shifted down and
        // right. For the box (3, 5) to (76, 21) it covers columns 77 and 78 on rows 6 to 22, then
        // row 22 from column 5 to 78.
        for (int y = y0 + 1; y <= y1 + 1; y++)
            for (int x = x1 + 1; x <= x1 + 2; x++) shadow(x, y);
        for (int x = x0 + 2; x <= x1 + 2; x++) shadow(x, y1 + 1);
    }
    page cells{};

private:
    // Only the attribute changes, so the character underneath shows through darkened. Just the
    // right and bottom edges are checked: box must be given corners that are not negative.
    void shadow(int x, int y) {
        if (x >= PAGECOLS || y >= PAGEROWS) return;
        cells[static_cast<size_t>(y * PAGECOLS + x) * 2 + 1] = SHADOW;
    }
};

const uint8_t doubleline[6] = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
const uint8_t singleline[6] = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};

// The widest title the frame holds.
const size_t TITLECOLS = 70;

// What a pair says before it has text of its own. UTF-8 with SGR colours
// for lumora, plain for vespin (which would show the escapes as text),
// made into the document's text like any file given with --text.
std::string startertext(const std::string &name, bool vespin) {
    // Empty strings for vespin let one body of text serve both viewers. Every coloured span has to
    // be closed with o, or its colour would run on into the following text.
    const std::string y = vespin ? "" : "\x1b[1;33m", c = vespin ? "" : "\x1b[1;36m", o = vespin ? "" : "\x1b[0m";
    const std::string viewer = vespin ? "vespin" : "lumora";
    // The --window numbers in the import example repeat the window constant, with 31 for TEXT
    // (0x1F); a change to one needs the other.
    return "Welcome to your new presentation.\n"
           "\n"
           "This pair is two files: " + y + name + ".DEB" + o + " holds the picture behind this\n"
           "window, " + y + name + ".DET" + o + " this text.\n"
           "\n"
           + c + "The text." + o + " Edit " + name + ".DET in any text editor. Its first line is\n"
           "the layout (window rows, columns, top, left, colour, blinkflag, and a\n"
           "spare value): keep it first. " +
           (vespin ? std::string("vespin shows the text in one colour,\n"
                                 "which Left and Right change; it shows colour escapes as they are,\n"
                                 "so this text has none.\n")
                   : std::string("lumora draws colour escapes such as\n"
                                 "ESC[1;33m in the text; vespin shows it in one colour.\n")) +
           "\n"
           + c + "The picture." + o + " Draw one in an art editor and import it:\n"
           "  " + y + "drift import ART -o " + name + " --window 14,70,7,6,31 --text FILE" +
           (vespin ? "\n      --for vespin" : "") + o + "\n"
           "\n"
           + c + "Before the show:" + o +
           (vespin ? " drift check --for vespin reads the pairs as vespin\n"
                     "does and says what would go wrong. Then: "
                   : " drift check reads the pairs as the viewers do\n"
                     "and says what would go wrong. Then: ") +
           y + viewer + " '*.DEB'" + o + "\n"
           "\n"
           + c + "Keys" + o + "\n"
           "  PgDn PgUp       a page ahead, a page back\n"
           "  Up Down         a line (mouse: move up and down)\n"
           "  + - *           auto-scroll faster, slower, resumed; F9 on/off\n"
           "  F5 F6           the previous pair, the next pair\n"
           "  F1 help   F2 shell   F7 blank screen   F8 print   F10 intensity\n"
           "  Left Right      vespin only: the text's colour\n"
           "  Esc             the end of the show\n";
}

} // namespace

// Arguments are checked first, then both files are built in memory and written last, so any
// earlier return leaves nothing written.
int cmdnew(const std::vector<std::string> &args) {
    std::string name, title, textfile;
    bool force = false, titled = false, quiet = false, vespin = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        if (a == "--for") {
            // The bounds test comes first, so args[i + 1] is read only when it exists.
            if (i + 1 >= args.size() || (args[i + 1] != "vespin" && args[i + 1] != "lumora")) {
                say("new: --for takes lumora or vespin");
                return USAGE;
            }
            // Assigned rather than only set, so the last --for wins.
            vespin = args[++i] == "vespin";
        } else if (a == "--title" || a == "--text") {
            if (i + 1 >= args.size()) {
                say("new: " + a + " needs a value");
                return USAGE;
            }
            (a == "--title" ? title : textfile) = args[++i];
            // The reference a still names the option although i has moved on to its value. titled
            // is kept apart from title so that an empty --title gives an empty heading, not the
            // pair's name.
            if (a == "--title") titled = true;
        } else if (a == "--force") {
            force = true;
        } else if (a == "--quiet" || a == "-q") {
            quiet = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short for this branch and is taken as NAME, while "--" is refused
            // here.
            say("new: unknown option '" + a + "' (try drift new --help)");
            return USAGE;
        } else if (name.empty()) {
            name = a;
        } else {
            say("new: one NAME at a time ('" + name + "' and '" + a + "')");
            return USAGE;
        }
    }
    if (name.empty()) {
        say("new: which NAME? (drift new NAME [--title TEXT] [--text FILE] [--for lumora|vespin])");
        return USAGE;
    }
    name = pairbase(name);
    size_t slash = name.rfind('/');
    // For "shows/intro" the base is "intro"; a name ending in a slash leaves it empty and is
    // refused below.
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty()) {
        say("new: '" + name + "' names a directory, not a pair");
        return USAGE;
    }
    if (std::string fault = namefault(name); !fault.empty()) {
        say("new: " + fault);
        return USAGE;
    }
    if (!titled) title = base;

    std::string source;
    // An empty --text value counts as none given, so the starter text is used.
    if (!textfile.empty()) {
        std::string error;
        if (!readfile(textfile, source, error)) {
            say(error);
            return IOFAIL;
        }
    } else {
        source = startertext(base, vespin);
    }
    // Both sources pass through the same conversion, with the column count and colour of the
    // window that detfile is given later. The last argument matches the starter text, which holds
    // escapes only when the pair is not for vespin.
    doctext text = converttext(source, window.cols, static_cast<uint8_t>(window.attr), !vespin);

    picture p;
    uint64_t unknown = 0;
    // Converted before it is measured: text draws a byte per cell, so size() must count columns.
    std::string heading = cp437text(title, &unknown);
    std::vector<loss> titlelosses;
    if (unknown) titlelosses.push_back({"character{s} with no code page 437 shape drawn as ?", unknown, ""});
    // The loss is recorded before the cut, so its count is the full length: 75 characters are
    // reported as 75, then cut to 70.
    if (heading.size() > TITLECOLS) {
        titlelosses.push_back({"character{s}, cut to the " + std::to_string(TITLECOLS) + " the frame holds",
                               heading.size(), ""});
        heading.resize(TITLECOLS);
    }
    // At least 40 wide, else 4 columns to spare on each side. On 80 columns a 70-character title
    // gives a width of 78 from column 1, and set and shadow drop what falls past the edge.
    int w = std::max(static_cast<int>(heading.size()) + 8, 40);
    int x0 = (PAGECOLS - w) / 2;
    p.box(x0, 1, x0 + w - 1, 3, doubleline, FRAME, TITLE);
    // Row 2 is the only row inside the frame, and the heading comes after the box, whose fill
    // would erase it.
    p.text(x0 + (w - static_cast<int>(heading.size())) / 2, 2, heading, TITLE);
    // Counted from 0, this is the border on rows 6 and 22, columns 4 to 77, that the window's note
    // counts from 1. One blank column stays between border and text on each side.
    p.box(3, 5, 76, 21, singleline, BORDER, TEXT);
    std::string hint = " F1 help   PgDn PgUp page   F5 F6 pair   Esc end ";
    // Row 23 lies just below the box's shadow on row 22.
    p.text((PAGECOLS - static_cast<int>(hint.size())) / 2, 23, hint, HINT);

    std::vector<target> files = pairfiles(name, debfile(p.cells), detfile(window, text.text));
    std::string error = writefiles(files, force);
    if (!error.empty()) {
        say(error);
        return IOFAIL;
    }
    listwritten(files, quiet);
    // Losses are reported after the files are written, without regard to quiet, and leave the exit
    // status at DONE.
    for (const loss &l : titlelosses) say("--title: " + l.text());
    for (const loss &l : text.losses) say((textfile.empty() ? name + ".DET" : textfile) + ": " + l.text());
    return DONE;
}

} // namespace drift
