// What both programs' entries share: which program runs, the options and
// patterns of the command line, the pattern asked for, and the closing
// banner.
#include "engine.h"

#include <string>
#include <unistd.h>

#ifndef __EMSCRIPTEN__
#include "share/relay.h"
#include "share/share.h"
#include "share/stream.h"
#endif

#include "dosnames.h"

int prog = LUMORA;

const char sharehelp[] =
    "Sharing: --share [ADDR:]PORT serves the show to browsers and prints three\n"
    "addresses first: the audience's page, the presenter's (notes, the next pair,\n"
    "clocks) and the remote's (buttons for F5, F6, PgUp, PgDn, F7). ADDR is\n"
    "127.0.0.1 unless named (0.0.0.0 or [::] reach the network). --token TOKEN\n"
    "sets the presenter's and remote's key (default: 128 random bits);\n"
    "--max-viewers N the most audience pages (1000). An address that cannot be\n"
    "bound: exit status 3, before the show starts. --relay nats://HOST:PORT/SUBJECT\n"
    "(or tls://) also puts the audience's stream on a NATS subject for drift relay;\n"
    "its credentials (TOKEN or USER:PASSWORD) come from the first line of\n"
    "--relay-creds FILE or from DRIFT_RELAY_CREDS, never from the command line.\n";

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

// The web player's page has no sockets to share on: there --share is an
// unknown option like any other.
#ifdef __EMSCRIPTEN__
namespace {
void resetshare() {}
int shareoption(const char *, int, char **, int &) { return 0; }
int sharealone(const char *) { return -1; }
} // namespace
int startsharing(const char *, int, char **) { return -1; }
#else
namespace {

struct shareoptions {
    bool on = false;
    std::string address, token;
    uint16_t port = 0;
    int maxviewers = 1000;
    bool tokengiven = false, maxgiven = false;
    bool relay = false;
    con::share::relayurl relayto;
    std::string credsfile;
    bool credsgiven = false;
};
shareoptions shared;

void resetshare() { shared = shareoptions(); }

// An option's value: --opt=VALUE or --opt VALUE; null when it takes none.
const char *optionvalue(int argc, char **argv, int &i, const char *opt) {
    size_t n = strlen(opt);
    if (strncmp(argv[i], opt, n) != 0) return nullptr;
    if (argv[i][n] == '=') return argv[i] + n + 1;
    if (argv[i][n] != '\0') return nullptr;
    if (i + 1 >= argc) return "";
    return argv[++i];
}

// --share, --token and --max-viewers; 0 when arg is none of them, 1 when
// taken, else the exit code plus 1 after the message.
int shareoption(const char *name, int argc, char **argv, int &i) {
    const char *v;
    if ((v = optionvalue(argc, argv, i, "--share"))) {
        std::string error;
        if (!con::share::parseaddress(v, shared.address, shared.port, error)) {
            fprintf(stderr, "%s: --share %s: %s\n", name, v, error.c_str());
            return 3;
        }
        shared.on = true;
        return 1;
    }
    if ((v = optionvalue(argc, argv, i, "--token"))) {
        if (!con::share::validtoken(v)) {
            fprintf(stderr, "%s: --token takes 1 to 128 letters, digits or - . _ ~\n", name);
            return 3;
        }
        shared.token = v;
        shared.tokengiven = true;
        // kept out of ps: the command line is readable by every user
        for (char *p = argv[i]; *p; p++)
            if (p >= v) *p = 'x';
        return 1;
    }
    if ((v = optionvalue(argc, argv, i, "--max-viewers"))) {
        char *end = nullptr;
        long n = strtol(v, &end, 10);
        if (!*v || *end || n < 1 || n > con::share::VIEWERSMAX) {
            fprintf(stderr, "%s: --max-viewers is a number from 1 to %d\n", name, con::share::VIEWERSMAX);
            return 3;
        }
        shared.maxviewers = static_cast<int>(n);
        shared.maxgiven = true;
        return 1;
    }
    if ((v = optionvalue(argc, argv, i, "--relay"))) {
        std::string error;
        if (!con::share::parserelayurl(v, shared.relayto, error)) {
            fprintf(stderr, "%s: --relay: %s\n", name, error.c_str());
            return 3;
        }
        shared.relay = true;
        return 1;
    }
    if ((v = optionvalue(argc, argv, i, "--relay-creds"))) {
        if (!*v) {
            fprintf(stderr, "%s: --relay-creds names the file that holds the credentials\n", name);
            return 3;
        }
        shared.credsfile = v;
        shared.credsgiven = true;
        return 1;
    }
    return 0;
}

// --token and --max-viewers without --share: 2 after the message, else -1.
int sharealone(const char *name) {
    if ((shared.tokengiven || shared.maxgiven || shared.relay) && !shared.on) {
        fprintf(stderr, "%s: --token, --max-viewers and --relay go with --share\n", name);
        return 2;
    }
    if (shared.credsgiven && !shared.relay) {
        fprintf(stderr, "%s: --relay-creds goes with --relay\n", name);
        return 2;
    }
    return -1;
}

void endrelay() {
    std::string line = con::share::publisherreport(true);
    con::share::stoppublisher();
    if (!line.empty()) printf("%s\n", line.c_str());
    fflush(stdout);
}

} // namespace

int startsharing(const char *name, int count, char **patterns) {
    // the credentials reach neither the renderer nor F2's shell, even
    // when this show has no relay
    std::string creds, error;
    bool credsok = con::share::readcreds(shared.relay ? shared.credsfile : "", creds, error);
    if (!shared.on) return -1;
    if (shared.relay && !credsok) {
        fprintf(stderr, "%s: --relay-creds %s\n", name, error.c_str());
        return 3;
    }
    if (shared.token.empty()) shared.token = con::share::newtoken();
    if (shared.token.empty()) {
        fprintf(stderr, "%s: no random numbers for the token (getrandom failed)\n", name);
        return 3;
    }
    con::share::settings s;
    s.address = shared.address;
    s.port = shared.port;
    s.token = shared.token;
    s.maxviewers = shared.maxviewers;
    if (shared.relay) s.outlet = con::share::relayoutlet;
    const char *dir = getenv("DRIFT_FONTDIR");
    s.fontfile = std::string(dir && *dir ? dir : "/usr/share/fonts/pc") + "/Px_IBM_VGA9.ttf";
    // forked while this is the only thread
    if (!startrenderer(count, patterns, &s.renderto, &s.renderfrom)) s.renderto = s.renderfrom = -1;
    if (!con::share::start(s, error)) {
        fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 3;
    }
    atexit(con::share::stop);
    if (access(s.fontfile.c_str(), R_OK) != 0)
        fprintf(stderr, "%s: %s: no VGA font for the pages (Debian's fonts-pc package)\n", name, s.fontfile.c_str());
    for (const std::string &line : con::share::urls()) printf("%s\n", line.c_str());
    if (shared.relay) {
        con::share::startpublisher(shared.relayto, creds);
        // after the terminal's own handler, so that the line stays below
        // the closing banner
        atexit(endrelay);
        // a server that is down or refuses says so at once; one that does
        // not answer is not waited for
        con::share::publisherwait(100);
        printf("%s\n", con::share::publisherreport(false).c_str());
    }
    fflush(stdout);
    return -1;
}
#endif

int startup(int argc, char **argv, const char *name, const char *version, void (*usage)(void),
            char **patterns, int *count) {
    *count = 0;
    resetshare();
    bool options = true;
    for (int i = 1; i < argc; i++) {
        if (options && strcmp(argv[i], "--") == 0) {
            options = false;
        } else if (options && strncmp(argv[i], "--", 2) == 0) {
            if (int taken = shareoption(name, argc, argv, i)) {
                if (taken > 1) return 2;
                continue;
            }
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

    if (int code = sharealone(name); code >= 0) return code;

    srand(static_cast<unsigned>(time(nullptr) & 0xFFFF));
    static char pattern[80];
    if (*count == 0) {
        askpattern(pattern);
        patterns[(*count)++] = pattern;
    }
    if (int code = startsharing(name, *count, patterns); code >= 0) return code;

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
