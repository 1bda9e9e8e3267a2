// lumora's viewer: paging and scrolling over the document, auto-scroll
// paced by the BIOS tick count, and the hot-key services.
#include "viewer.h"

#include "engine.h"

#include "dosnames.h"

uint16_t lumora::viewdoc(void) {
    int16_t topline = 0;
    // The last top line that still fills the window: 100 lines in 20 rows give 80. A document
    // shorter than the window gives a negative value, hence the 0 below.
    int16_t maxtop = held(static_cast<int32_t>(linecount) - winrows);
    if (maxtop < 0) maxtop = 0;
    uint16_t scrollon = 0;
    int32_t lasttick = 0;
    int16_t entrydelay = scrolldelay;
    // A non-zero start makes the first pass draw the page; later, a poll that returned 0 skips the
    // drawing here.
    uint16_t lastcode = 1;

    for (;;) {
        if (lastcode != 0) drawpage(topline);

        lastcode = getinput();

        switch (lastcode) {
        case 0: break;
        case keychar(KESC):
        case KF5:
        case KF6:
            return lastcode;
        case KUP:
        case KLEFT:
            topline = held(topline - 1);
            break;
        case KDOWN:
        case KRIGHT:
            topline = held(topline + 1);
            break;
        case KPGUP: topline = held(topline - winrows); break;
        case KPGDN: topline = held(topline + winrows); break;
        case KHOME: topline = 0; break;
        case KEND: topline = maxtop; break;
        case '+':
        case '=':
            scrolldelay = held(scrolldelay - 2);
            break;
        case '-':
        case '_':
            // stops at the top instead of wrapping round to the fastest rate
            scrolldelay = held(scrolldelay + 2);
            break;
        case '*':
        case '8':
            // Back to the delay in force when viewdoc was entered, not to a fixed default.
            scrolldelay = entrydelay;
            break;
        case KF9:
            delay(300);
            scrollon = static_cast<uint16_t>(1 - scrollon);
            break;
        default:
            if (!hotkey(lastcode, topline)) nofunction();
            break;
        }

        // The cases above move topline without checking it against the document; it goes to
        // passend with maxtop before the page is drawn again.
        passend(&topline, maxtop, &scrollon, &lasttick);
    }
}
