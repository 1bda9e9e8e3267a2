// What the programs should show, worked out without a terminal by the
// engine itself on the headless console: the pair's picture with its first
// page drawn, as video memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "harness.h"

namespace e2e {

enum class program { lumora, vespin };

using vram = std::array<unsigned char, 4000>;

// Video memory of the headless console as it is now.
vram shown();
// The headless screen while a pop-up (showhelp, nofunction) waits for its
// closing key, which comes a second later; afterwards it is as before.
vram whilewaiting(void (*show)(), uint16_t key);

struct page {
    std::array<unsigned char, 4000> vram{};
    bool blink = true; // the setblink state the pair asks for
    int wintop = 0, winleft = 0, winrows = 0, wincols = 0;
};

// The picture of the pair whose .DEB is debpath, with the document's first
// page and page number line drawn as the program's viewer does at the start.
page firstpage(const std::string &debpath, program p);

// Waits until the pane shows, colours and all, the first page of the pair
// samples/<debname>; on timeout why holds the difference.
bool waitfirstpage(session &s, const std::string &debname, program p, colours mode, std::string &why);

// After the program: the pane's terminal as it was found (normal screen,
// cursor on, mouse and keypad modes off, `stty -a` as before).
void expectrestored(session &s);

} // namespace e2e
