// What both programs' entries share: which program runs, the options and
// patterns of the command line, the pattern asked for, and the closing
// banner.
#include "engine.h"

#include <unistd.h>

#include "dosnames.h"

int prog = LUMORA;

void askpattern(char *buffer) {
    printf("\nUsage   :  [<drive>:\\<path>\\]<filename>.[<extension>]\n");
    if (prog == LUMORA)
        printf("\nExample :  C:\\PATH\\*.* \n");
    else
        printf("\nExample :  C:\\KORVANE\\*.* \n");
    printf("\nEnter path and filename: ");
    // the buffer holds 80 bytes; input that ends first leaves no pattern
    if (fscanf(stdin, "%79s", buffer) != 1) buffer[0] = '\0';
    // an answer from a pipe or a file was not echoed with its Enter: the
    // next words must not run on from the prompt
    if (!isatty(0)) printf("\n");
}

int startup(int argc, char **argv, const char *name, const char *version, void (*usage)(void),
            char **patterns, int *count) {
    *count = 0;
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
                printf("%s %s\n", name, version);
                return 0;
            }
            fprintf(stderr, "%s: unknown option %s (try --help)\n", name, argv[i]);
            return 2;
        } else {
            patterns[(*count)++] = argv[i];
        }
    }

    srand(static_cast<unsigned>(time(nullptr) & 0xFFFF));
    static char pattern[80];
    if (*count == 0) {
        askpattern(pattern);
        patterns[(*count)++] = pattern;
    }

    textmode(C80);
    _setcursortype(_NOCURSOR);
    findvideo();
    _wscroll = 0;
    return -1;
}

namespace {

void bannerrow(char *&out, const char *text, int inside) {
    int len = static_cast<int>(strlen(text));
    int left = (inside - len) / 2;
    out += sprintf(out, " \xB3%*s%s%*s\xB3 \n\r", left, "", text, inside - len - left, "");
}

void bannerrule(char *&out, char from, char to, int inside) {
    *out++ = ' ';
    *out++ = from;
    memset(out, 0xC4, static_cast<size_t>(inside));
    out += inside;
    *out++ = to;
    *out++ = ' ';
}

} // namespace

void makebanner(char *out, int inside, const char *row1, const char *row2, const char *row3) {
    out += sprintf(out, "\n\r");
    bannerrule(out, '\xDA', '\xBF', inside);
    out += sprintf(out, "\n\r");
    bannerrow(out, row1, inside);
    bannerrow(out, row2, inside);
    bannerrow(out, row3, inside);
    bannerrule(out, '\xC0', '\xD9', inside);
    sprintf(out, "\n\n\r");
}
