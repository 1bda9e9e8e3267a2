// lumora's viewer: paging and scrolling over the document, auto-scroll
// paced by the BIOS tick count, and the hot-key services.
#include "viewer.h"

#include "engine.h"

namespace {

enum : uint16_t {
    KESC = 27, KF1 = 0x3B00, KF2 = 0x3C00, KF5 = 0x3F00, KF6 = 0x4000,
    KF7 = 0x4100, KF8 = 0x4200, KF9 = 0x4300, KF10 = 0x4400,
    KUP = 0x4800, KDOWN = 0x5000, KLEFT = 0x4B00, KRIGHT = 0x4D00,
    KPGUP = 0x4900, KPGDN = 0x5100, KHOME = 0x4700, KEND = 0x4F00,
};

// The BIOS day; the tick count starts again from 0 at midnight.
constexpr int32_t DAYTICKS = 1573040;

// Moves are made on a wider type and held in 16 bits, so a huge winrows
// or a rate key pressed thousands of times saturates instead of wrapping;
// the end of the pass brings them into range.
int16_t held(int32_t v) {
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

} // namespace

uint16_t viewdoc(void) {
    int16_t topline = 0;
    int16_t maxtop = held(static_cast<int32_t>(linecount) - winrows);
    if (maxtop < 0) maxtop = 0;
    uint16_t scrollon = 0;
    int32_t lasttick = 0;
    int16_t entrydelay = scrolldelay;
    uint16_t lastcode = 1;

    for (;;) {
        if (lastcode != 0) drawpage(topline);

        lastcode = getinput();

        switch (lastcode) {
        case 0: break;
        case KESC:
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
            scrolldelay = entrydelay;
            break;
        case KF9:
            delay(300);
            scrollon = static_cast<uint16_t>(1 - scrollon);
            break;
        case KF10:
            blinkstate = static_cast<unsigned char>(1 - blinkstate);
            setblink(blinkstate);
            break;
        case KF1: showhelp(); break;
        case KF2:
            dosshell();
            drawpage(topline);
            break;
        case KF7:
            blankscreen();
            drawpage(topline);
            break;
        case KF8: printdoc(); break;
        default: nofunction(); break;
        }

        if (scrolldelay < 0) scrolldelay = 0;

        if (scrollon == 1) {
            int32_t now = static_cast<int32_t>(biostime(0, 0L));
            int32_t since = now - lasttick;
            // across midnight the count starts again; the day's length
            // keeps the difference what the clock really ran
            if (since < 0) since += DAYTICKS;
            if (since > static_cast<int32_t>(scrolldelay)) {
                topline = held(topline + 1);
                if (topline < 0) topline = 0;
                if (topline > maxtop) topline = maxtop;
                lasttick = now;
                drawpage(topline);
            }
        }

        if (topline < 0) topline = 0;
        if (topline >= maxtop) {
            topline = maxtop;
            scrollon = 0;
        }
    }
}
