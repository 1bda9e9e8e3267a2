// PLACEHOLDER until the services land: only setblink.
#include "engine.h"

void setblink(int flag) {
    union REGS r{};
    r.x.ax = 0x1003;
    r.h.bl = static_cast<uint8_t>(flag & 0xFF);
    int86(0x10, &r, &r);
}
void dosshell(void) {}
void blankscreen(void) {}
void printdoc(void) {}
