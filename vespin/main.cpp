// vespin's entry: patterns, the viewing state, one pass over the document
// pairs in order, and the closing banner.
#include "main.h"

#include "engine.h"
#include "viewer.h"

namespace {

const char *const version = "2.5";

// One row of the banner: the text centred in the box's inside.
void bannerrow(std::string &out, const char *text, size_t inside) {
    size_t len = strlen(text);
    size_t left = (inside - len) / 2;
    out += " \xB3";
    out.append(left, ' ');
    out += text;
    out.append(inside - len - left, ' ');
    out += "\xB3 \n\r";
}

// 223 characters of code page 437, printed with a single cprintf.
const std::string &banner() {
    static std::string text;
    if (text.empty()) {
        const size_t inside = 38;
        text = "\n\r \xDA";
        text.append(inside, '\xC4');
        text += "\xBF \n\r";
        bannerrow(text, "VESPIN DriftPager Displayer  V.2.5", inside);
        bannerrow(text, "Text-mode presentations, page by page", inside);
        bannerrow(text, "Thank you for reading.", inside);
        text += " \xC0";
        text.append(inside, '\xC4');
        text += "\xD9 \n\n\r";
    }
    return text;
}

void usage() {
    printf("Usage: vespin [PATTERN]...\n"
           "Show the document pairs that the patterns name (NAME.DEB picture, NAME.DET text)\n"
           "once, in order; the run ends after the last. Without a pattern it asks for one.\n"
           "\n"
           "Keys: PgDn/PgUp page, Up/Down a line, Home/End, Left/Right text colour,\n"
           "Space the document's own colour, F1 help, F2 shell, F5/F6 previous/next pair,\n"
           "F7 blank screen, F8 print, F9 auto-scroll, +/- faster/slower, * or 8 resume\n"
           "the rate, F10 blink or bright backgrounds, Esc quit (exit code 1).\n"
           "\n"
           "Environment: COMSPEC or SHELL (F2), PRN (F8), COLORTERM, NO_COLOR.\n");
}

// The last view ended with Esc: the sequence stops where it is.
enum { ENDED, ESCAPED };

int runsequence() {
    static char debpath[MAXPATH], detpath[MAXPATH];
    curfile = 0;
    while (curfile < filecount) {
        strcpy(debpath, filelist[curfile]);
        pairpath(detpath, debpath, ".DET");
        if (!loadimage(debpath, screen)) break;
        if (!loaddoc(detpath)) break;
        if (blinkflag != 0) {
            blinkstate = 0;
            setblink(0);
        } else {
            blinkstate = 1;
            setblink(1);
        }
        transition(screen);
        uint16_t result = viewdoc();
        if (result == 0x011B) return ESCAPED;
        freelines(static_cast<int16_t>(linecount - 1));
        curfile++;
    }
    return ENDED;
}

} // namespace

const char *vespinbanner() { return banner().c_str(); }

void restorescreen(void) {
    setblink(1);
    textbackground(0);
    clrscr();
    _wscroll = 1;
    textmode(LASTMODE);
    _setcursortype(_NORMALCURSOR);
}

int vespinmain(int argc, char **argv) {
    prog = VESPIN;
    filecount = 0;
    lasteffect = 0;

    // words that start with "--" are options, up to a lone "--"
    std::vector<char *> patterns;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        if (options && strcmp(argv[i], "--") == 0) {
            options = false;
        } else if (options && strncmp(argv[i], "--", 2) == 0) {
            if (strcmp(argv[i], "--help") == 0) {
                usage();
                return 0;
            }
            if (strcmp(argv[i], "--version") == 0) {
                printf("vespin %s\n", version);
                return 0;
            }
            fprintf(stderr, "vespin: unknown option %s (try --help)\n", argv[i]);
            return 2;
        } else {
            patterns.push_back(argv[i]);
        }
    }

    srand(static_cast<unsigned>(time(nullptr) & 0xFFFF));
    char pattern[80];
    if (patterns.empty()) {
        askpattern(pattern);
        patterns.push_back(pattern);
    }

    textmode(C80);
    _setcursortype(_NOCURSOR);
    findvideo();
    _wscroll = 0;

    collectfiles(static_cast<int>(patterns.size()), patterns.data());

    if (filecount == 0) {
        restorescreen();
        printf("\n\n\r\aError: No file(s) found\n");
        textattr(0x30);
        cprintf("%s", banner().c_str());
        return 4;
    }

    if (runsequence() == ESCAPED) {
        // the pair's line buffers stay with the table until the process ends
        restorescreen();
        printf("User requested termination.....\n\r");
        textattr(0x30);
        cprintf("%s", banner().c_str());
        return 1;
    }

    restorescreen();
    textattr(0x1E);
    cprintf("%s", banner().c_str());
    return 0;
}
