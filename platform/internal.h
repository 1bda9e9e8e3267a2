// State and helpers shared by the console's own files; not for callers.
#pragma once

#include <cstdint>
#include <string>

#include "host.h"

union REGS;

namespace con {

struct consolestate {
    unsigned char vram[VIDBYTES];
    int mode = 3;
    bool mono = false;
    unsigned char attr = 0x07, normattr = 0x07;
    int curx = 1, cury = 1;
    int cursortype = 2;
    bool blink = true;
    int bells = 0;
    bool viewing = false;
    // the program looked at the tick count since the last idle poll
    bool clockread = false;
    // the monotonic end of the last delay's wait, and when it returned
    int64_t delaydeadline = -1, delayend = -1;
    // what showdocument and showline were told
    std::string docname;
    bool hasdoc = false;
    int topline = 0;
};

extern consolestate st;

// The host, installing the terminal host on first use.
host *hostp();

// Count a bell and present at once, so that it sounds in its place.
void bell();
// Present, flush the printer and take input that has arrived.
void pollinput();
// Present, then wait for input until the tick count would change.
void idlepoll();
// Empty the key buffer and the mouse counters (a fresh console).
void resetinput();
void resetmouse();
// Whether a mouse report came in since the last call.
bool takeunseenmouse();
// Write pending printer output to PRN; show the notice when it fails.
void flushprinter(bool notify);
// A mouse action of the kind lumora's getinput turns into a key (a
// vertical motion of more than one mickey, or a press), taken as it
// takes it; false when there is none or no mouse was found.
bool takemouseaction();
// Wait for one key or mouse action and take it (the printer notice).
void waitanykey();
// The mouse driver's INT 33h functions (mouse.cpp).
void int33(union REGS *r);

} // namespace con
