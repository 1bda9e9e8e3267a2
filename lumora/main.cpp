// lumora's entry: patterns, the viewing state, the endless rotation of
// document pairs, and the closing banner.
#include "main.h"

#include "engine.h"
#include "input.h"
#include "viewer.h"

namespace {

const char *const version = "2.4";

// One notice row of the banner: the text centred in the box's inside.
void bannerrow(std::string &out, const char *text, size_t inside) {
    size_t len = strlen(text);
    // An odd space left over goes to the right: 21 characters in 36 give 7 before and 8 after,
    // while the 22 of "Thank you for reading." give 7 and 7. The text must not be longer than
    // inside, since the subtraction is unsigned and would wrap to a huge count.
    size_t left = (inside - len) / 2;
    out += " \xB3";
    out.append(left, ' ');
    out += text;
    out.append(inside - len - left, ' ');
    out += "\xB3 \n\r";
}

// 213 characters of code page 437, printed with a single cprintf.
const std::string &banner() {
    static std::string text;
    if (text.empty()) {
        const size_t inside = 36;
        text = "\n\r \xDA";
        text.append(inside, '\xC4');
        text += "\xBF \n\r";
        bannerrow(text, "LUMORA DriftPager Displayer  V.2.4", inside);
        bannerrow(text, "Text-mode presentations, 80x25", inside);
        bannerrow(text, "Thank you for reading.", inside);
        text += " \xC0";
        text.append(inside, '\xC4');
        text += "\xD9 \n\n\r";
    }
    return text;
}

void usage() {
    printf("Usage: lumora [PATTERN]...\n"
           "Show the document pairs that the patterns name (NAME.DEB picture, NAME.DET text),\n"
           "one after another and round again, until Esc. Without a pattern it asks for one.\n"
           "\n"
           "Keys: PgDn/PgUp page, Up/Down or Left/Right a line, Home/End, F1 help,\n"
           "F2 shell, F5/F6 previous/next pair, F7 blank screen, F8 print, F9 auto-scroll,\n"
           "+/- faster/slower, * resume the rate, F10 blink or bright backgrounds, Esc quit.\n"
           "Mouse: move up/down to scroll, left button previous, right next, middle page down.\n"
           "\n"
           "Environment: COMSPEC or SHELL (F2), PRN (F8), COLORTERM, NO_COLOR, LUMORA_NOMOUSE.\n");
}

} // namespace

// The pointer stays usable after the call because the string is static and is not changed once
// built.
const char *lumorabanner() { return banner().c_str(); }

void restorescreen(void) {
    setblink(1);
    textbackground(0);
    clrscr();
    mousereset();
    _wscroll = 1;
    _setcursortype(_NORMALCURSOR);
}

int lumoramain(int argc, char **argv) {
    prog = LUMORA;
    filecount = 0;
    lasteffect = 0;
    boldbit = 0;
    blinkbit = 0;

    // words that start with "--" are options, up to a lone "--"
    std::vector<char *> patterns;
    // A lone -- clears this, and later words are then patterns even if they start with --. A word
    // with a single dash is a pattern in either case. Options act as they are met: --help before
    // an unknown option returns 0, after it the result is 2.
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
                printf("lumora %s\n", version);
                return 0;
            }
            fprintf(stderr, "lumora: unknown option %s (try --help)\n", argv[i]);
            return 2;
        } else {
            patterns.push_back(argv[i]);
        }
    }

    srand(static_cast<unsigned>(time(nullptr) & 0xFFFF));
    // patterns may hold a pointer to this array, so it has to live until collectfiles has run.
    char pattern[80];
    if (patterns.empty()) {
        askpattern(pattern);
        patterns.push_back(pattern);
    }

    // This starts the viewing state, so the options and the question for a pattern have to be
    // dealt with before it.
    textmode(C80);
    _setcursortype(_NOCURSOR);
    findvideo();
    // With 0, cprintf goes from the last column back to the start of the same row, so that writing
    // the bottom right cell does not scroll the screen.
    _wscroll = 0;

    mousepresent = static_cast<unsigned char>(mousereset() & 0xFF);
    if (mousepresent) {
        mousecursor(0);
        mousesetpos(320, 96);
        mouseratio(8, 4);
    }

    collectfiles(static_cast<int>(patterns.size()), patterns.data());

    if (filecount == 0) {
        restorescreen();
        printf("\n\n\r\aError: No file(s) found\n");
        textattr(0x40);
        cprintf("%s", banner().c_str());
        return 4;
    }

    static char debpath[MAXPATH], detpath[MAXPATH];
    curfile = 0;
    for (;;) {
        strcpy(debpath, filelist[curfile]);
        pairpath(detpath, debpath, ".DET");
        if (!loadimage(debpath, screen)) break;
        if (!loaddoc(detpath)) break;
        // Settled before the transition, so that the picture comes in with the background mode it
        // is then viewed in. blinkstate and the switch itself change together.
        if (blinkflag != 0) {
            blinkstate = 0;
            setblink(0);
        } else {
            blinkstate = 1;
            setblink(1);
        }
        transition(screen);
        uint16_t result = viewdoc();
        // These codes hold the key's scan code in the high byte and 0 in the low one: 3F for F5,
        // 40 for F6. Esc comes as its plain character, 27.
        if (result == 0x3F00) curfile--;
        if (result == 0x4000) curfile++;
        if (curfile < 0) curfile = static_cast<int16_t>(filecount - 1);
        if (curfile >= filecount) curfile = 0;
        freelines(linecount);
        if (result == 27) break;
    }

    // Reached after Esc and also when a picture or a document fails to load; both return 0.
    restorescreen();
    textattr(0x1E);
    cprintf("%s", banner().c_str());
    return 0;
}
