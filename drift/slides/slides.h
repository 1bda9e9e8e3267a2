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
    // the title fonts by name: the theme's own, and the smaller one a long
    // title is set in before it is split
    const char *font, *smallfont;
    // a title's letters shaded top to bottom (ramp[0] the top); the colour
    // of their one-cell shadow, or NOSHADOW; the background of the calm
    // band they stand on
    uint8_t ramp[3];
    uint8_t shadow;
    uint8_t band;
};
enum : uint8_t { NOSHADOW = 0xFF };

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
    int middle = -1;                   // <!-- jump_to_middle -->: the rows from here centred
    // <!-- window: ROWS,COLS,TOP,LEFT -->, rows and columns from 1
    struct placement {
        int rows = 0, cols = 0, top = 0, left = 0;
    } window;
    int windowline = 0;
    std::string font; // <!-- font: NAME -->: the slide's title font
    int fontline = 0;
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

// ---- a picture slide's window (window.cpp) ------------------------------

// The least a calm area holds to take the window; a band's most rows.
enum : int { CALMROWS = 6, CALMCOLS = 30, BANDROWS = 10 };

// The largest rectangle of the picture in one colour (blanks of one
// background, full blocks of one foreground), rows and columns from 0;
// rows 0 when none is CALMROWS by CALMCOLS.
struct calmarea {
    int rows = 0, cols = 0, top = 0, left = 0, colour = -1;
};
calmarea largestcalm(const page &p, bool ice);

// The window of a picture slide: by hand, on the largest calm area, or
// on a band of the theme's window at the top or the bottom, whichever
// hides less of the picture. colour: the calm colour the text is written
// on, or -1 (the theme's colours).
struct windowplace {
    layout l;
    int colour = -1;
    enum { BYHAND, CALM, TOPBAND, BOTTOMBAND } how = CALM;
};
windowplace placewindow(const page &p, bool ice, const theme &t, int bodyrows, const slidebody::placement &byhand);
// The theme's window panel and frame for rows top..top+rows over the picture.
void paintband(page &p, const theme &t, int top, int rows);
// A window colour moved onto the calm colour, its foreground kept where it shows.
uint8_t oncalm(uint8_t attr, int colour, uint8_t text);

// ---- the picture (picture.cpp) -------------------------------------------

// The title set over the page from row top (from 0), at most most rows
// of it (TITLEROWS leaves a window its twelve rows): on one line of the
// font when it fits 78 columns, else on one line of the smaller font, else
// on two lines of the font, else of the smaller, split at a space, else in
// plain bright text; a title given more rows than TITLEROWS (a page of its
// own) tries two lines of the font before the smaller one. The letters are
// shaded in the theme's ramp on its calm band, with its shadow. The rows
// it took; fellback says the plain text was used; small that the smaller
// font was. Font warnings (missing letters) are added to warnings.
enum : int { TITLEROWS = 8 };
struct titleset {
    int rows = 0;
    bool fellback = false;
    int lines = 0;
    bool small = false;
};
titleset drawtitle(page &p, const theme &t, const bigfont *font, const std::string &cp437title, int top,
                   std::vector<std::string> &warnings, const bigfont *smaller = nullptr,
                   int most = TITLEROWS);

// The smaller font for a title font: the known smaller one of the same
// design (block's blocksmall, big's small, mono12's mono9, ...), else the
// theme's.
std::string smallerfont(const theme &t, const std::string &fontname);

// ---- the command (slides.cpp) --------------------------------------------

// Ends a running --watch from another thread (what Ctrl-C does).
void stopslideswatch();

} // namespace drift
