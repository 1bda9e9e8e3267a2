// Big title letters for slides: FIGlet fonts (.flf) and TheDraw fonts
// (.tdf), set into a block of cells that a picture is drawn under.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/canvas.h"

namespace drift {

// One cell of a set title. A cell without ink leaves the picture under it
// showing. own: the attribute is the font's (TheDraw colour fonts);
// otherwise the one who draws the title colours it.
struct bigcell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool ink = false;
    bool own = false;
};

// A title set on one line of the font: width x height cells, row by row.
struct bigtext {
    int width = 0, height = 0;
    std::vector<bigcell> cells;
    const bigcell &at(int x, int y) const { return cells[size_t(y) * size_t(width) + size_t(x)]; }
};

class bigfont {
public:
    virtual ~bigfont() = default;
    // text is code page 437. The title on one line, however wide: no
    // wrapping here, the caller splits lines that do not fit. Letters the
    // font lacks are skipped, each named once in warnings ("the font NAME
    // has no letter "é"", the letter in UTF-8). The title is always
    // height() rows high.
    //
    // FIGlet: as figlet -w 80 sets the text, hardblanks as blanks; letters
    // above 127 are the font's German and code tagged ones for the
    // character's Unicode code. TheDraw: letters '!' to '~' the font's
    // spacing apart; a space in the text is a blank half an average letter
    // of the font wide (at least 1).
    //
    // widest: letters are set while the line is at most this many columns
    // wide; once it is wider the rest are left out (and still named when
    // the font lacks them), so a title far wider than a screen costs no
    // more than one that just passes it.
    virtual bigtext set(std::string_view text, std::vector<std::string> &warnings, int widest) const = 0;
    bigtext set(std::string_view text, std::vector<std::string> &warnings) const {
        return set(text, warnings, std::numeric_limits<int>::max());
    }
    // The font's height in rows.
    virtual int height() const = 0;
    // What --list-fonts and messages call it: the name it was loaded by.
    virtual std::string name() const = 0;
};

// A FIGlet font name in the figlet fonts folder ("standard", "big"), a
// path to a .flf file, or a path to a .tdf file with an optional ":N"
// (the N-th font in the file, from 1). Null with a message on failure;
// the message for a name that is none of these names --list-fonts.
std::unique_ptr<bigfont> loadbigfont(const std::string &fontname, std::string &error);

// The FIGlet font names found in the fonts folder, sorted.
std::vector<std::string> figletfonts();

// The folder FIGlet font names are looked up in: DRIFT_FIGLETDIR when set,
// else where Debian's figlet keeps its fonts.
std::string figletdir();

// The readers behind loadbigfont, from a file's bytes; name is what the
// font is called in messages. which: the N-th font of a .tdf, from 1.
std::unique_ptr<bigfont> readfiglet(std::string_view bytes, const std::string &name, std::string &error);
std::unique_ptr<bigfont> readthedraw(std::string_view bytes, int which, const std::string &name,
                                     std::string &error);

} // namespace drift
