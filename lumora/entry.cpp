// lumora's entry: patterns, the viewing state, the endless rotation of
// document pairs, and the closing banner.
#include "entry.h"

#include "engine.h"
#include "viewer.h"

#include "dosnames.h"

namespace {

const char *const version = "2.4";

// 213 characters of code page 437, printed with a single cprintf.
const char *banner() {
    // An empty first character marks the text as not built yet, so later calls return the same
    // buffer. The 213 characters and a terminator take 214 of the 256 bytes.
    static char text[256];
    if (!text[0])
        makebanner(text, 36, "LUMORA DriftPager Displayer  V.2.4", "Text-mode presentations, 80x25",
                   "Thank you for reading.");
    return text;
}

void usage() {
    printf("Usage: lumora [OPTION]... [PATTERN]...\n"
           "Show the document pairs that the patterns name (NAME.DEB picture, NAME.DET\n"
           "text), one after another and round again, until Esc. Without a pattern it\n"
           "asks for one.\n"
           "\n"
           "Keys: PgDn/PgUp page, Up/Down or Left/Right a line, Home/End, F1 help,\n"
           "F2 shell, F5/F6 previous/next pair, F7 blank screen, F8 print, F9 auto-scroll,\n"
           "+/- faster/slower, * or 8 resume the rate, F10 blink or bright backgrounds,\n"
           "Esc quit.\n"
           "Mouse: move up/down to scroll, left button previous, right next, middle\n"
           "page down.\n"
           "\n"
           "Environment: COMSPEC or SHELL (F2), PRN (F8), COLORTERM, NO_COLOR,\n"
           "LUMORA_NOMOUSE, LUMORA_BLINK (sgr or off).\n"
           "\n"
           "%s\n"
           "Exit status: 0 after Esc or at a pair that cannot be loaded (named on\n"
           "standard error), 2 an unknown option, 3 no terminal (or TERM=dumb), 4 no\n"
           "file found.\n",
           sharehelp);
}

void restorescreen(void) {
    setblink(1);
    // The background must be set before clrscr, which fills the screen with the current attribute
    // and would otherwise leave the last colour behind.
    textbackground(0);
    clrscr();
    mousereset();
    _wscroll = 1;
    _setcursortype(_NORMALCURSOR);
}

} // namespace

int lumoramain(int argc, char **argv) {
    prog = LUMORA;
    filecount = 0;
    lasteffect = 0;
    boldbit = 0;
    blinkbit = 0;

    std::vector<char *> patterns(static_cast<size_t>(argc) + 1);
    int count = 0;
    // A result of zero or more is an exit status and ends the run here, before the mouse and file
    // work; a negative one means go on with count patterns.
    int code = startup(argc, argv, "lumora", version, usage, patterns.data(), &count);
    if (code >= 0) return code;

    // Only the low byte is kept; zero there means no mouse, and the driver calls below are
    // skipped.
    mousepresent = static_cast<unsigned char>(mousereset() & 0xFF);
    if (mousepresent) {
        mousecursor(0);
        mousesetpos(320, 96);
        mouseratio(8, 4);
    }

    collectfiles(count, patterns.data());

    if (filecount == 0) {
        restorescreen();
        printf("\n\n\r\aError: No file(s) found\n");
        textattr(0x40);
        cprintf("%s", banner());
        return 4;
    }

    curfile = 0;
    for (;;) {
        if (!loadpair()) break;
        transition(screen);
        uint16_t result = lumora::viewdoc();
        // The index moves first and is wrapped after: with three pairs, F5 at 0 gives -1 and then
        // 2, F6 at 2 gives 3 and then 0. With one pair both keys load it again.
        if (result == KF5) curfile--;
        if (result == KF6) curfile++;
        if (curfile < 0) curfile = static_cast<int16_t>(filecount - 1);
        if (curfile >= filecount) curfile = 0;
        // Freed before the test for Esc, so that the last document's lines are released too.
        freelines(linecount);
        if (result == keychar(KESC)) break;
    }

    restorescreen();
    textattr(0x1E);
    cprintf("%s", banner());
    return 0;
}
