// drift: makes presentation pairs from text-mode art, checks them, exports
// their screens, writes a show as a web page and records it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

namespace {

const char *const version = "1.0";

struct command {
    const char *name;
    int (*run)(const std::vector<std::string> &);
    const char *synopsis;
};

const command commands[] = {
    {"new", drift::cmdnew, "new NAME [--title TEXT] [--text FILE] [--force]"},
    {"import", drift::cmdimport,
     "import ART [-o NAME] [--format F] [--width N]\n"
     "              [--at COL,ROW | --split] [--ice | --no-ice]\n"
     "              [--window ROWS,COLS,TOP,LEFT,ATTR] [--text FILE] [--force]"},
    {"check", drift::cmdcheck, "check [PATTERN...] [--for vespin] [--json]"},
    {"export", drift::cmdexport,
     "export PATTERN... -o OUT [--format png|pdf|html|ans|bin|txt]\n"
     "              [--vespin] [--page N | --top LINE | --all-pages] [--picture-only]\n"
     "              [--font vga9|vga8] [--scale N] [--aspect vga|square]\n"
     "              [--blink on|off] [--title T] [--author A] [--group G]\n"
     "              [--truecolor | --plain] [--force]"},
    {"web", drift::cmdweb, "web PATTERN... -o SHOW.html [--vespin] [--aspect vga|square]\n"
                           "              [--force]"},
    {"record", drift::cmdrecord,
     "record PATTERN... -o OUT.cast|OUT.gif|OUT.webp [--vespin]\n"
     "              [--keys SCRIPT] [--hold SECONDS] [--seed N] [--title T]\n"
     "              [--font vga9|vga8] [--scale N] [--force]\n"
     "  drift record ART --baud N -o OUT.cast|OUT.gif|OUT.webp\n"
     "              [--hold SECONDS] [--title T] [--font vga9|vga8] [--scale N]\n"
     "              [--force]"},
};

void usage(FILE *to) {
    fprintf(to, "Usage: drift COMMAND [OPTION]...\n"
                "Make DriftPager presentation pairs (NAME.DEB picture, NAME.DET text) from\n"
                "text-mode art, check them, and share them as pictures, documents, web pages\n"
                "and recordings.\n\n");
    for (const command &c : commands) fprintf(to, "  drift %s\n", c.synopsis);
    fprintf(to, "\n  drift --help | --version\n\n"
                "Exit status: 0 done, 1 check found errors, 2 usage, 3 input or output failed.\n"
                "See drift(1).\n");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        usage(stderr);
        return drift::USAGE;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h") {
        usage(stdout);
        return drift::DONE;
    }
    if (name == "--version") {
        printf("drift %s\n", version);
        return drift::DONE;
    }
    for (const command &c : commands) {
        if (name != c.name) continue;
        std::vector<std::string> args(argv + 2, argv + argc);
        for (const std::string &a : args) {
            if (a == "--") break;
            if (a == "--help") {
                printf("Usage: drift %s\nSee drift(1).\n", c.synopsis);
                return drift::DONE;
            }
        }
        return c.run(args);
    }
    drift::say("unknown command '" + name + "' (try drift --help)");
    return drift::USAGE;
}
