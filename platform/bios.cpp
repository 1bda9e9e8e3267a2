// The software interrupts: the video BIOS blink switch (INT 10h AX=1003h)
// and the mouse driver (INT 33h, mouse.cpp).
#include "console.h"
#include "internal.h"

int int86(int intno, union REGS *in, union REGS *out) {
    if (out != in) *out = *in;
    if (intno == 0x10) {
        if (out->x.ax == 0x1003) con::st.blink = (out->h.bl & 1) != 0;
    } else if (intno == 0x33) {
        con::int33(out);
    }
    return out->x.ax;
}
