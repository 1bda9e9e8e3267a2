// vespin's entry: patterns, the viewing state, one pass over the document
// pairs in order, and the closing banner.
#include "entry.h"

#include "engine.h"
#include "viewer.h"

#include "dosnames.h"

namespace {

const char *const version = "2.5";

// 223 characters of code page 437, printed with a single cprintf.
const char *banner() {
    // The static buffer is filled on the first call, with an empty first character meaning it is
    // not built yet. Later calls return the same text, and the pointer stays good until the
    // process ends.
    static char text[256];
    if (!text[0])
        makebanner(text, 38, "VESPIN DriftPager Displayer  V.2.5",
                   "Text-mode presentations, page by page", "Thank you for reading.");
    return text;
}

void usage() {
    printf("Usage: vespin [OPTION]... [PATTERN]...\n"
           "Show the document pairs that the patterns name (NAME.DEB picture, NAME.DET\n"
           "text) once, in order; the run ends after the last. Without a pattern it asks\n"
           "for one.\n"
           "\n"
           "Keys: PgDn/PgUp page, Up/Down a line, Home/End, Left/Right text colour,\n"
           "Space the document's own colour, F1 help, F2 shell, F5/F6 previous/next pair,\n"
           "F7 blank screen, F8 print, F9 auto-scroll, +/- faster/slower, * or 8 resume\n"
           "the rate, F10 blink or bright backgrounds, Esc quit (exit code 1).\n"
           "\n"
           "Environment: COMSPEC or SHELL (F2), PRN (F8), COLORTERM, NO_COLOR,\n"
           "LUMORA_BLINK (sgr or off).\n"
           "\n"
           "%s\n"
           "Exit status: 0 after the last pair or at a pair that cannot be loaded (named\n"
           "on standard error), 1 after Esc, 2 an unknown option, 3 no terminal (or\n"
           "TERM=dumb), 4 no file found.\n",
           sharehelp);
}

// The last view ended with Esc: the sequence stops where it is.
enum { ENDED, ESCAPED };

// Runs until curfile reaches filecount. A pair that fails to load also gives ENDED, so the caller
// can't tell it from a finished run and exits with 0.
int runsequence() {
    curfile = 0;
    while (curfile < filecount) {
        if (!loadpair()) break;
        transition(screen);
        uint16_t result = vespin::viewdoc();
        if (result == KESC) return ESCAPED;
        // Each document's lines are released before the next loadpair, while linecount still
        // describes this document.
        freelines(static_cast<int16_t>(linecount - 1));
        // This step also serves F5, for which viewdoc has already lowered curfile by 2. From pair
        // 3 it returns with 1, and the increment makes 2, the previous pair. From pair 1 it passes
        // through -1 to 0.
        curfile++;
    }
    return ENDED;
}

// Black is set before clrscr because clearing fills the screen with the current background.
// Callers print their closing text and pick the banner's colour only after this.
void restorescreen(void) {
    setblink(1);
    textbackground(0);
    clrscr();
    _wscroll = 1;
    textmode(LASTMODE);
    _setcursortype(_NORMALCURSOR);
}

} // namespace

int vespinmain(int argc, char **argv) {
    prog = VESPIN;
    filecount = 0;
    lasteffect = 0;

    std::vector<char *> patterns(static_cast<size_t>(argc) + 1);
    int count = 0;
    int code = startup(argc, argv, "vespin", version, usage, patterns.data(), &count);
    // Zero or above is a finished exit status and ends the run here; a negative code means carry
    // on.
    if (code >= 0) return code;

    collectfiles(count, patterns.data());

    if (filecount == 0) {
        restorescreen();
        printf("\n\n\r\aError: No file(s) found\n");
        textattr(0x30);
        cprintf("%s", banner());
        return 4;
    }

    if (runsequence() == ESCAPED) {
        // the pair's line buffers stay with the table until the process ends
        restorescreen();
        printf("User requested termination.....\n\r");
        textattr(0x30);
        cprintf("%s", banner());
        return 1;
    }

    // Reached after the last pair and after a failed load alike.
    restorescreen();
    textattr(0x1E);
    cprintf("%s", banner());
    return 0;
}
