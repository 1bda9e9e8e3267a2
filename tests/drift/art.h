// What drift's tests share: canvases drawn as readable pictures, and art
// files built with a SAUCE record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/canvas.h"
#include "import/formats/formats.h"
#include "shared/pairs.h"
#include "shared/sauce.h"
#include "slides/bigfont.h"
#include "support.h"

namespace arttest {

// Rows of the canvas's top left cols x rows, one line each: the
// characters ('.' for a space, '~' for other bytes outside ASCII), a
// space, then each cell's attribute as two hex digits.
std::string picture(const drift::canvas &c, int cols, int rows);
// The same from a page (a .DEB body).
std::string picture(const drift::page &p, int cols, int rows);

// Bytes read as format f; the test fails on an error.
drift::canvas read(std::string_view bytes, drift::format f, int width = 0);

// A record for a text file w columns wide.
drift::sauce textrecord(int w, bool ice = false);
// art, 1Ah and the record built from s.
std::string withsauce(std::string_view art, const drift::sauce &s);

// The rows of a screen's text window (cells: 80x25 character and
// attribute pairs): each row's text with the blanks at its right
// dropped and the same cells' attributes, the blank rows at the end left
// out.
void windowrows(const unsigned char *cells, const drift::layout &l, std::vector<std::string> &rows,
                std::vector<std::vector<unsigned char>> &attrs);

// A title's rows as text (inked cells' characters, blanks elsewhere),
// each without its trailing blanks.
std::vector<std::string> rowsof(const drift::bigtext &t);

// The loss report as lines of text.
std::string losses(const drift::canvas &c);

// A drift command run in the process, its exit code and what it printed.
struct ran {
    int code;
    std::string err, out;
};
ran run(int (*command)(const std::vector<std::string> &), const std::vector<std::string> &args);

// The current directory for a test's length.
class inside {
public:
    explicit inside(const std::string &dir);
    ~inside();
    inside(const inside &) = delete;
    inside &operator=(const inside &) = delete;

private:
    std::string was;
};

using testing_support::slurp;

} // namespace arttest
