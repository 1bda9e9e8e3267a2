// ncurses drawing whole 80x25 frames onto a file that stands in for the
// terminal: the presenter's peer. Kept apart, since its names (getch,
// delay) are the console's too.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class peercurses {
public:
    // direct: TERM names a direct-colour terminal, colours are 0xRRGGBB;
    // else palette indexes.
    peercurses(bool direct, const char *term);
    ~peercurses();
    peercurses(const peercurses &) = delete;
    peercurses &operator=(const peercurses &) = delete;
    // One frame, every cell handed over, then one refresh.
    void draw(const wchar_t *ch, const int *fg, const int *bg, const std::vector<bool> &blink);
    size_t bytes();
    std::string all();

private:
    struct impl;
    impl *p;
};
