// drift: makes presentation pairs from text-mode art, checks them, exports
// their screens, writes a show as a web page and records it.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <algorithm>
#include <vector>

#include "commands.h"
#include "export/exports.h"
#include "import/import.h"
#include "record/record.h"
#include "slides/slides.h"

namespace {

const char *const version = "1.0";

// The tail of the arguments goes to run, and what it returns becomes the program's exit status. A
// synopsis with several forms parts them with a newline and must not end in one, since each form
// needs a first word.
struct command {
    const char *name;
    int (*run)(const std::vector<std::string> &);
    const char *synopsis;
};

// Each synopsis fits 79 columns after "Usage: drift " or "  drift ".
const command commands[] = {
    {"new", drift::cmdnew, "new NAME [--title TEXT] [--text FILE] [--for vespin] [--force] [--quiet]"},
    {"import", drift::cmdimport,
     "import ART|IMAGE [-o NAME] [--format F] [--width N] [--at COL,ROW | --split] [--ice | --no-ice] "
     "[--fit contain|cover|stretch] [--aspect square|vga] [--glyphs all|blocks] "
     "[--window ROWS,COLS,TOP,LEFT,ATTR] [--text FILE] [--for vespin] [--force] [--quiet]"},
    {"check", drift::cmdcheck, "check [PATTERN...] [--for vespin] [--json]"},
    {"export", drift::cmdexport,
     "export PATTERN... -o OUT [--format png|pdf|html|ans|bin|txt] [--vespin] "
     "[--page N | --top LINE | --all-pages] [--picture-only] [--font vga9|vga8] [--scale N] "
     "[--aspect vga|square] [--blink on|off] [--title T] [--author A] [--group G] "
     "[--truecolor | --plain] [--force] [--quiet]"},
    {"web", drift::cmdweb,
     "web PATTERN... -o SHOW.html [--vespin] [--aspect vga|square] [--force] [--quiet]"},
    {"slides", drift::cmdslides,
     "slides TALK.md [-o DIR] [--theme NAME] [--font FONT] [--for vespin] [--watch] "
     "[--allow-outside] [--force] [--quiet]\n"
     "slides --list-themes | --list-fonts"},
    {"record", drift::cmdrecord,
     "record PATTERN... -o OUT.cast|OUT.gif|OUT.webp [--vespin] [--keys SCRIPT] "
     "[--hold SECONDS] [--seed N] [--title T] [--font vga9|vga8] [--scale N] [--force] [--quiet]\n"
     "record ART --baud N -o OUT.cast|OUT.gif|OUT.webp [--hold SECONDS] [--title T] "
     "[--font vga9|vga8] [--scale N] [--force] [--quiet]"},
    {"relay", drift::cmdrelay,
     "relay nats://HOST:PORT/SUBJECT --share [ADDR:]PORT [--max-viewers N] [--relay-creds FILE] "
     "[--share-host NAME]"},
};

// Help fits an 80-column terminal without wrapping.
const size_t helpwidth = 79;

// One form of a command in lines of at most helpwidth columns after lead,
// broken only between bracketed groups, the later lines under the
// command's first word after its name.
std::string form(const std::string &lead, std::string_view text) {
    // Starts with one empty word so that words.back() can always be read. The depth of open
    // brackets decides whether a space parts words: "[--title TEXT]" stays one word, and so moves
    // to the next line whole.
    std::vector<std::string> words(1);
    int depth = 0;
    for (char c : text) {
        if (c == '[') depth++;
        if (c == ']') depth--;
        if (c == ' ' && depth == 0) {
            // Only a word with something in it is closed, so a run of spaces makes no empty words.
            if (!words.back().empty()) words.emplace_back();
        } else if (c != ' ' || (!words.back().empty() && words.back().back() != ' ')) {
            words.back() += c;
        }
    }
    // A space at the end of the text has opened a word that nothing filled.
    if (words.back().empty()) words.pop_back();
    // out gathers the whole form, while line holds only the row being filled, for measuring it.
    std::string out = lead + words[0], line = out;
    // With "  drift " (8 columns) and "new" (3), later lines start after 12 spaces, under the
    // first option.
    std::string indent(lead.size() + words[0].size() + 1, ' ');
    for (size_t i = 1; i < words.size(); i++) {
        // The added 1 is the joining space. Just after the name, line is one column shorter than
        // indent, so the first group stays beside the name however long it is.
        if (line.size() + 1 + words[i].size() > helpwidth && line.size() > indent.size()) {
            out += "\n" + indent + words[i];
            line = indent + words[i];
        } else {
            out += " " + words[i];
            line += " " + words[i];
        }
    }
    return out + "\n";
}

// A synopsis holds one form a line; lead ends in "drift ", and the later
// forms stand under the first's "drift".
std::string synopsis(const std::string &lead, std::string_view text) {
    // The 6 is the length of "drift ", so a shorter lead would wrap the unsigned subtraction.
    // "Usage: drift " has 13 characters, which gives 7 spaces before the repeated "drift ".
    std::string out, again = std::string(lead.size() - 6, ' ') + "drift ";
    for (size_t at = 0; at <= text.size();) {
        // After the last newline find returns npos, and min turns that into the end of the text;
        // at then passes text.size() and the loop ends.
        size_t end = std::min(text.find('\n', at), text.size());
        out += form(out.empty() ? lead : again, text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

void usage(FILE *to) {
    fprintf(to, "Usage: drift COMMAND [OPTION]...\n"
                "Make DriftPager presentation pairs (NAME.DEB picture, NAME.DET text) from\n"
                "text-mode art, check them, and share them as pictures, documents, web pages\n"
                "and recordings. A command that writes files prints their names, one a line,\n"
                "unless given -q (--quiet).\n\n");
    // Taken from the table, so a command added there appears in the help without a change here.
    for (const command &c : commands) fputs(synopsis("  drift ", c.synopsis).c_str(), to);
    fprintf(to, "\n  drift --help | --version\n"
                "  drift COMMAND --help\n\n"
                "Exit status: 0 done, 1 check found errors, 2 usage, 3 input or output failed.\n"
                "See drift(1).\n");
}

} // namespace

// The global options count only as the first argument; everything else there is looked up as a
// command name.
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
        // argc is at least 2 here, so the range is valid, and empty when the command stands alone.
        std::vector<std::string> args(argv + 2, argv + argc);
        // Looked for before the command parses anything, so help is printed even beside wrong
        // options. It also wins over a value: "drift new --title --help" prints the synopsis.
        for (const std::string &a : args) {
            // Whatever follows "--" is left to the command, even if it is spelled --help.
            if (a == "--") break;
            if (a == "--help") {
                fputs(synopsis("Usage: drift ", c.synopsis).c_str(), stdout);
                printf("See drift(1).\n");
                return drift::DONE;
            }
        }
        return c.run(args);
    }
    drift::say("unknown command '" + name + "' (try drift --help)");
    return drift::USAGE;
}
