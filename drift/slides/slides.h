// drift slides: a talk written as one Markdown file made into pairs. The
// parts the command puts together, each testable alone: the themes, the
// body laid out into window lines, the title set over the background.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "slides/bigfont.h"
#include "import/canvas.h"
#include "shared/pairs.h"

namespace drift {

// The command: a talk's Markdown made into a show, once or on every change.
int cmdslides(const std::vector<std::string> &args);

// ---- themes (picture.cpp) ------------------------------------------------

struct theme {
    const char *name;
    const char *about;
    // the window: its text colour (the document's), and the colours the
    // body's constructs are drawn in; all on the text's background
    uint8_t text, strong, emph, code, heading, link, quote, bullet, rule, marker;
    // code highlighting: keyword, type, string, comment, number, preprocessor
    uint8_t keyword, type, string, comment, number, preproc;
    // the title: big letters, the plain fallback, the title slide's lines
    uint8_t title, titlealt, subtitle, byline;
    int wincols, winleft; // the window's columns, its left column from 1
    int titleleft;        // the title's first column from 0, or -1: centred
    // The background design: the page before title and window, with the
    // window's panel for rows top..top+rows (the page number row included).
    void (*paint)(page &p, const theme &t, int top, int rows);
};

const std::vector<theme> &themes();
// Null when there is no theme of that name.
const theme *themenamed(std::string_view name);

// ---- the window (text.cpp) -----------------------------------------------

struct glyph {
    uint8_t ch, attr;
    bool operator==(const glyph &) const = default;
};
using glyphrow = std::vector<glyph>;

// What the walk found in a slide beyond its window lines.
struct slidebody {
    std::vector<glyphrow> rows;        // at most SLIDELINES + 1
    size_t rowsdropped = 0;            // the rows past those, counted
    std::string title;                 // the first heading, UTF-8
    int titleline = 0;
    std::string picture;               // an image's path as written
    int pictureline = 0;
    std::vector<std::string> notes;    // UTF-8
    std::vector<std::string> warnings; // "LINE: message"
};

// The lines the viewers read: at most this many bytes, escapes included,
// and never a multiple of 80 (the viewers take a line of 80 as a line and
// an empty one after it).
enum : int { SLIDELINEBYTES = 79, SLIDELINES = 3999 };

// The body of a slide, a document node of cmark-gfm's holding the
// slide's blocks, laid out wincols wide in the theme's colours. escapes
// false: every character in the text colour (vespin). findtitle: the
// first heading is the slide's title, not in the window.
slidebody layoutbody(void *slide, const theme &t, int wincols, bool escapes, bool findtitle = true);

// A row as a document line: lumora's escapes from the text colour, each
// line setting its own colour from scratch, or plain characters.
std::string encoderow(const glyphrow &r, uint8_t docattr, int wincols, bool escapes);

// UTF-8 as code page 437 characters a .DET can hold; bytes that are not
// UTF-8 are taken as code page 437 already.
std::string tocp437text(std::string_view utf8);

// ---- the picture (picture.cpp) -------------------------------------------

// The title set in the font over the page from row top (from 0): on one
// line when it fits 78 columns, else on two split at a space, else in
// plain bright text. The rows it took; fellback says the plain text was
// used. Font warnings (missing letters) are added to warnings.
struct titleset {
    int rows = 0;
    bool fellback = false;
    int lines = 0;
};
titleset drawtitle(page &p, const theme &t, const bigfont *font, const std::string &cp437title, int top,
                   std::vector<std::string> &warnings);

// ---- the command (slides.cpp) --------------------------------------------

// Ends a running --watch from another thread (what Ctrl-C does).
void stopslideswatch();

} // namespace drift
