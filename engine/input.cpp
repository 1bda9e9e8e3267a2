// Input: a small mouse layer over INT 33h and getinput, which turns mouse
// motion and buttons into the codes of the keys they stand for.
#include "engine.h"

#include "dosnames.h"

unsigned char mousepresent;
uint16_t *mouseregs;  // AX, BX, CX, DX as the last driver call left them
uint16_t *mouseinfo;  // status, row, column, presses, shown

// Every call loads the four registers from the block and stores them back,
// so a call starts from the driver's last answer except where it sets them.
void mousecall(uint16_t *regs) {
    union REGS r{};
    r.x.ax = regs[0];
    r.x.bx = regs[1];
    r.x.cx = regs[2];
    r.x.dx = regs[3];
    int86(0x33, &r, &r);
    regs[0] = r.x.ax;
    regs[1] = r.x.bx;
    regs[2] = r.x.cx;
    regs[3] = r.x.dx;
}

// The host reports DOS 3 or later, where the INT 33h vector is not examined.
uint16_t mousereset(void) {
    if (!mouseregs) {
        mouseregs = static_cast<uint16_t *>(calloc(4, sizeof(uint16_t)));
        mouseinfo = static_cast<uint16_t *>(calloc(5, sizeof(uint16_t)));
        if (!mouseregs || !mouseinfo) return 0;
    }
    for (int i = 0; i < 4; i++) mouseregs[i] = 0;
    mousecall(mouseregs);
    return mouseregs[0];
}

void mousecursor(int16_t on) {
    mouseregs[0] = on == 1 ? 1 : 2;
    mousecall(mouseregs);
    mouseinfo[4] = on == 1 ? 1 : 0;
}

void mousesetpos(int16_t x, int16_t y) {
    mouseregs[0] = 4;
    mouseregs[2] = static_cast<uint16_t>(x);
    mouseregs[3] = static_cast<uint16_t>(y);
    mousecall(mouseregs);
}

void mousemotion(int16_t *h, int16_t *v) {
    mouseregs[0] = 0x0B;
    mousecall(mouseregs);
    *h = static_cast<int16_t>(mouseregs[2]);
    *v = static_cast<int16_t>(mouseregs[3]);
}

uint16_t *mousebutton(int16_t b) {
    mouseregs[0] = 5;
    mouseregs[1] = static_cast<uint16_t>(b);
    mousecall(mouseregs);
    mouseinfo[0] = mouseregs[0];
    mouseinfo[1] = mouseregs[3];
    mouseinfo[2] = mouseregs[2];
    mouseinfo[3] = mouseregs[1];
    return mouseinfo;
}

void mouseratio(int16_t h, int16_t v) {
    mouseregs[0] = 0x0F;
    mouseregs[2] = static_cast<uint16_t>(h);
    mouseregs[3] = static_cast<uint16_t>(v);
    mousecall(mouseregs);
}

// Mouse first, in a fixed priority; a source that fires ends the call and
// the later ones keep their events for the next call.
uint16_t getinput(void) {
    if (mousepresent) {
        int16_t h, v;
        mousemotion(&h, &v);
        if (v > 1) return KDOWN;
        if (v < -1) return KUP;
        if (mousebutton(0)[3] != 0) return KF5;
        if (mousebutton(1)[3] != 0) return KF6;
        if (mousebutton(2)[3] != 0) return KPGDN;
    }
    if (!kbhit()) return 0;
    int c = getch();
    if (c != 0) return static_cast<uint16_t>(c);
    return static_cast<uint16_t>(getch() << 8);
}
