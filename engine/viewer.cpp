// The pieces of the viewer loop that both programs share: moves held in
// 16 bits, the hot keys, and the end of a pass with its auto-scroll step.
#include "engine.h"

#include "dosnames.h"

int16_t held(int32_t v) {
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

int hotkey(uint16_t code, int16_t topline) {
    switch (code) {
    case KF10:
        blinkstate = static_cast<unsigned char>(1 - blinkstate);
        setblink(blinkstate);
        return 1;
    case KF1: showhelp(); return 1;
    case KF2:
        dosshell();
        drawpage(topline);
        return 1;
    case KF7:
        blankscreen();
        drawpage(topline);
        return 1;
    case KF8: printdoc(); return 1;
    default: return 0;
    }
}

void passend(int16_t *topline, int16_t maxtop, uint16_t *scrollon, int32_t *lasttick) {
    // the BIOS day: the tick count starts again from 0 at midnight
    constexpr int32_t DAYTICKS = 1573040;
    if (scrolldelay < 0) scrolldelay = 0;

    if (*scrollon == 1) {
        int32_t now = static_cast<int32_t>(biostime(0, 0L));
        int32_t since = now - *lasttick;
        // across midnight the day's length keeps the difference what the
        // clock really ran
        if (since < 0) since += DAYTICKS;
        if (since > static_cast<int32_t>(scrolldelay)) {
            *topline = held(*topline + 1);
            if (*topline < 0) *topline = 0;
            if (*topline > maxtop) *topline = maxtop;
            *lasttick = now;
            drawpage(*topline);
        }
    }

    if (*topline < 0) *topline = 0;
    if (*topline >= maxtop) {
        *topline = maxtop;
        *scrollon = 0;
    }
}
