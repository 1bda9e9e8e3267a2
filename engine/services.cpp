// The viewer services behind the hot keys: the command interpreter, the
// blank screen, printing the document, and what attribute bit 7 means.
#include "engine.h"

#include "dosnames.h"

namespace {

// Paper knows no colours: an escape sequence is left out up to its final
// "m", and it never reaches past the line's end.
void printlumora(const char *line) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line);
    while (*p) {
        if (*p == 0x1B) {
            p++;
            while (*p && *p != 'm' && *p != 'M') p++;
            if (*p) p++;
            continue;
        }
        putc(*p < 0x20 ? 0x20 : *p, stdprn);
        p++;
    }
}

// The printer's line is 80 characters; control characters would steer
// it, so they show as the middle dot.
void printvespin(const char *line) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line);
    for (int i = 0; i < 80 && p[i]; i++) putc(p[i] < 0x20 ? 0xFA : p[i], stdprn);
}

} // namespace

void dosshell(void) {
    _wscroll = 1;
    if (prog == LUMORA) textcolor(7);
    clrscr();
    _setcursortype(_NORMALCURSOR);
    if (prog == LUMORA)
        printf("Type 'EXIT' to return to document   \n");
    else
        printf("Type 'EXIT' to resume document display\n");
    if (system("") == -1) printf("shell unsucessful");
    _setcursortype(_NOCURSOR);
    _wscroll = 0;
    transition(screen);
}

void blankscreen(void) {
    textbackground(0);
    clrscr();
    if (prog == LUMORA) {
        while (getinput() != KF7) {
        }
    } else {
        while (bioskey(0) != KF7) {
        }
    }
    transition(screen);
}

// Lines end in VT and CR rather than a line feed; a form feed follows
// every 55th line after the first and the whole document.
void printdoc(void) {
    int last = prog == LUMORA ? linecount - 1 : linecount - 2;
    if (last >= MAXLINES) last = MAXLINES - 1;
    for (int i = 0; i <= last; i++) {
        if (linetable[i]) {
            if (prog == LUMORA)
                printlumora(linetable[i]);
            else
                printvespin(linetable[i]);
        }
        putc(0x0B, stdprn);
        putc(0x0D, stdprn);
        if (i % 55 == 0 && i != 0) putc(0x0C, stdprn);
    }
    putc(0x0C, stdprn);
}

void setblink(int flag) {
    union REGS r{};
    r.x.ax = 0x1003;
    r.h.bl = static_cast<uint8_t>(flag & 0xFF);
    int86(0x10, &r, &r);
}
