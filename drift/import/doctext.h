// A text file (UTF-8, SGR colours) made into the text of a .DET: code page
// 437, lumora's own colour escapes, lines that fit the window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/canvas.h"

namespace drift {

struct doctext {
    std::string text; // DOS text: CR LF after each line
    int lines = 0;
    std::vector<loss> losses;
};

// Lines wider than wincols are wrapped at a space where there is one; the
// colours of SGR sequences become escapes lumora draws the same (0, 1, 5,
// 30-37, 40-47), each coloured line starting from its own colour, since
// lumora starts a row with whatever the row drawn before it left. For
// vespin (escapes false) the text is plain, since vespin shows escapes as
// text: colours other than the document's are dropped and counted.
doctext converttext(std::string_view utf8, int wincols, uint8_t docattr, bool escapes = true);

// The character a .DET holds for code, which it cannot hold where code is
// one of its line ends, Ctrl-Z, ESC or tab; any other code is itself.
uint8_t detheld(uint8_t code);

// The lumora escape (parameters only, "0;1;31") that takes its drawing
// state from (drawattr, boldbit, blinkbit) to attribute want; the state
// is updated. Exposed for its tests.
struct lumorastate {
    uint8_t drawattr, boldbit = 0, blinkbit = 0;
};
std::string lumoraescape(lumorastate &s, uint8_t want, uint8_t docattr);

} // namespace drift
