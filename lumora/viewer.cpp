// PLACEHOLDER until the viewer loop lands: draws the page and waits for a
// key; Esc, F5 and F6 leave.
#include "viewer.h"

#include "engine.h"

uint16_t viewdoc(void) {
    drawpage(0);
    for (;;) {
        uint16_t c = getinput();
        if (c == 27 || c == 0x3F00 || c == 0x4000) return c;
    }
}
