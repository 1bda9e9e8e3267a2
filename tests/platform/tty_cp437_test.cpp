// Code page 437 glyphs for the screen, and back for typed characters.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tty.h"

namespace {

using con::tty::cp437;
using con::tty::fromunicode;
using con::tty::utf8;

// Checked against a picture of the PC's character set.
TEST(TtyCp437, Glyphs) {
    struct {
        unsigned char code;
        const char *want;
    } rows[] = {
        {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x07, "•"}, {0x0D, "♪"},
        {0x10, "►"}, {0x11, "◄"}, {0x18, "↑"}, {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"},
        {0x1F, "▼"}, {0x20, " "}, {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"},
        {0x9B, "¢"}, {0x9E, "₧"}, {0xA8, "¿"}, {0xA9, "⌐"}, {0xB0, "░"}, {0xB1, "▒"},
        {0xB2, "▓"}, {0xB3, "│"}, {0xBA, "║"}, {0xBF, "┐"}, {0xC4, "─"}, {0xC5, "┼"},
        {0xC9, "╔"}, {0xCD, "═"}, {0xCE, "╬"}, {0xD9, "┘"}, {0xDA, "┌"}, {0xDB, "█"},
        {0xDC, "▄"}, {0xDD, "▌"}, {0xDE, "▐"}, {0xDF, "▀"}, {0xE0, "α"}, {0xE1, "ß"},
        {0xE3, "π"}, {0xE6, "µ"}, {0xEA, "Ω"}, {0xEC, "∞"}, {0xF0, "≡"}, {0xF1, "±"},
        {0xF8, "°"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFB, "√"}, {0xFC, "ⁿ"}, {0xFD, "²"},
        {0xFE, "■"}, {0xFF, " "},
    };
    for (const auto &r : rows) {
        const auto &g = utf8(r.code);
        EXPECT_EQ(std::string(g.bytes, g.len), r.want) << std::hex << int(r.code);
    }
}

// Every code draws something printable, and no two codes but the blanks
// look alike (a slip in the table would show as a duplicate).
TEST(TtyCp437, AllCodesDistinctAndPrintable) {
    std::set<char32_t> seen;
    for (int i = 0; i < 256; i++) {
        char32_t u = cp437[i];
        EXPECT_TRUE(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) << i;
        const auto &g = utf8(static_cast<unsigned char>(i));
        EXPECT_GE(g.len, 1);
        EXPECT_LE(g.len, 3);
        if (i != 0x00 && i != 0xFF) {
            EXPECT_TRUE(seen.insert(u).second) << "code " << i << " repeats";
        }
    }
}

TEST(TtyCp437, TypedCharactersBack) {
    for (int i = 0x80; i < 0xFF; i++) EXPECT_EQ(fromunicode(cp437[i]), i) << i;
    EXPECT_EQ(fromunicode(U'a'), 'a');
    EXPECT_EQ(fromunicode(0x00A0), 0xFF);
    EXPECT_EQ(fromunicode(0x20AC), -1); // euro
    EXPECT_EQ(fromunicode(0x263A), -1); // the smiley is Ctrl-A, not a character to type
    EXPECT_EQ(fromunicode(0x2190), -1); // the left arrow would be Esc
    EXPECT_EQ(fromunicode(0x1B), -1);
}

} // namespace
