// From Unicode to code page 437: UTF-8 decoding, the console's own glyph
// table read backwards, and a fallback for what code page 437 lacks.
#pragma once

#include <cstdint>
#include <string_view>

namespace drift {

// The character at b[i], i moved past it. A byte that starts no valid
// sequence comes back as itself with valid false (one byte taken).
char32_t nextutf8(std::string_view b, size_t &i, bool &valid);

struct cp437char {
    enum how : uint8_t { EXACT, NEAREST, UNKNOWN, ZEROWIDTH };
    uint8_t code; // '?' when UNKNOWN, nothing to draw when ZEROWIDTH
    how kind;
    bool wide; // takes two columns on a terminal
};

// The code page 437 character that shows u: the console's glyph (the PC
// glyphs of 01h-1Fh and 7Fh included), else the nearest shape, else '?'.
cp437char tocp437(char32_t u);

} // namespace drift
