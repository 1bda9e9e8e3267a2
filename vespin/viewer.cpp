// vespin's viewer: BIOS key codes, paging and auto-scroll over the
// document, and the text recoloured with Left and Right.
#include "viewer.h"

#include "engine.h"

#include "dosnames.h"

namespace {

// Left and Right move only the foreground, round through all 16 values,
// the background's own colour included.
int16_t stepcolour(int16_t attr, int by) {
    unsigned a = static_cast<unsigned>(attr) & 0xFF;
    return static_cast<int16_t>((a & 0xF0) | ((a + static_cast<unsigned>(by)) & 0x0F));
}

} // namespace

uint16_t vespin::viewdoc(void) {
    int16_t topline = 0;
    int16_t maxtop = held(static_cast<int32_t>(linecount) - winrows - 1);
    if (maxtop < 0) maxtop = 0;
    uint16_t scrollon = 0;
    int32_t lasttick = 0;
    int16_t entrydelay = scrolldelay;
    uint16_t entryattr = static_cast<uint16_t>(docattr);
    uint16_t lastcode = 1;

    for (;;) {
        if (lastcode != 0) drawpage(topline);

        lastcode = static_cast<uint16_t>(bioskey(1));
        if (lastcode != 0) bioskey(0);

        switch (lastcode) {
        case 0x0000:
        case KESC:
        case KF6:
            break;
        case KF5:
            if (curfile != 0) {
                curfile = static_cast<int16_t>(curfile - 2);
                return KF5;
            }
            break;
        case KUP: topline = held(topline - 1); break;
        case KDOWN: topline = held(topline + 1); break;
        case KPGUP: topline = held(topline - winrows); break;
        case KPGDN: topline = held(topline + winrows); break;
        case KHOME: topline = 0; break;
        case KEND: topline = maxtop; break;
        case KLEFT: docattr = stepcolour(docattr, -1); break;
        case KRIGHT: docattr = stepcolour(docattr, 1); break;
        case KSPACE: docattr = static_cast<int16_t>(entryattr & 0xFF); break;
        case KPLUS:
        case KEQUAL:
        case KPADPLUS:
            scrolldelay = held(scrolldelay - 2);
            break;
        case KMINUS:
        case KUNDERSCORE:
        case KPADMINUS:
            // stops at the top instead of wrapping round to the fastest rate
            scrolldelay = held(scrolldelay + 2);
            break;
        case KSTAR:
        case K8:
        case KPADSTAR:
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

        passend(&topline, maxtop, &scrollon, &lasttick);

        if (lastcode == KF6 || lastcode == KESC) return lastcode;
    }
}
