// What both programs' entries share: which program runs, the options and
// patterns of the command line, the pattern asked for, and the closing
// banner.
#include "engine.h"

#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

#include "host.h"

#ifndef __EMSCRIPTEN__
#include "share/relay.h"
#include "share/guard.h"
#include "share/share.h"
#include "share/stream.h"
#endif

#include "dosnames.h"

int prog = LUMORA;

const char sharehelp[] =
    "Sharing: --share [ADDR:]PORT serves the show to browsers and prints three\n"
    "addresses first: the audience's page, the presenter's (notes, the next pair,\n"
    "clocks) and the remote's (buttons for F5, F6, PgUp, PgDn, F7). ADDR is\n"
    "127.0.0.1 unless named (0.0.0.0 or [::] reach the network, and each of the\n"
    "machine's addresses is printed). --token TOKEN, --token-file FILE or\n"
    "LUMORA_TOKEN set the presenter's and remote's key, 16 to 128 characters\n"
    "(default: 128 random bits); --share-host NAME (repeatable) a name the server\n"
    "answers to, such as a proxy's; --max-viewers N the most audience pages\n"
    "(1000). An address that cannot be bound: exit status 3, before the show.\n"
    "--relay nats://HOST:PORT/SUBJECT (or tls://) also puts the audience's stream\n"
    "on a NATS subject for drift relay; its credentials (TOKEN or USER:PASSWORD)\n"
    "come from the first line of --relay-creds FILE or from DRIFT_RELAY_CREDS,\n"
    "never from the command line.\n";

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
void hidetoken(int, char **, char **, int) {}
} // namespace
int startsharing(const char *, int, char **) { return -1; }
#else
namespace {

struct shareoptions {
    bool on = false;
    std::string address, token, tokenfile;
    uint16_t port = 0;
    int maxviewers = 1000;
    bool tokengiven = false, maxgiven = false;
    bool relay = false;
    con::share::relayurl relayto;
    std::string credsfile;
    bool credsgiven = false;
    std::vector<std::string> hosts;
    // where --token's value stands in argv, to be hidden
    int tokenarg = -1;
    bool tokenjoined = false;
};
shareoptions shared;

// What stands for --token's value in ps: the same whatever its length.
constexpr const char TOKENMASK[] = "********";
constexpr size_t HOSTSMAX = 32;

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

int twice(const char *name, const char *opt) {
    fprintf(stderr, "%s: %s given twice\n", name, opt);
    return 3;
}

const char tokenrule[] = "16 to 128 letters, digits or - . _ ~";

// --share, --token, --token-file, --share-host and --max-viewers; 0 when
// arg is none of them, 1 when taken, else the exit code plus 1 after the
// message.
int shareoption(const char *name, int argc, char **argv, int &i) {
    const char *v;
    int at = i;
    if ((v = optionvalue(argc, argv, i, "--share"))) {
        if (shared.on) return twice(name, "--share");
        std::string error;
        if (!con::share::parseaddress(v, shared.address, shared.port, error)) {
            fprintf(stderr, "%s: --share %s: %s\n", name, v, error.c_str());
            return 3;
        }
        shared.on = true;
        return 1;
    }
    if ((v = optionvalue(argc, argv, i, "--token"))) {
        if (shared.tokengiven) return twice(name, "--token");
        if (!con::share::validtoken(v)) {
            fprintf(stderr, "%s: --token takes %s\n", name, tokenrule);
            return 3;
        }
        shared.token = v;
        shared.tokengiven = true;
        shared.tokenarg = i;
        shared.tokenjoined = i == at;
        return 1;
    }
    if ((v = optionvalue(argc, argv, i, "--token-file"))) {
        if (!shared.tokenfile.empty()) return twice(name, "--token-file");
        if (!*v) {
            fprintf(stderr, "%s: --token-file takes a file's name\n", name);
            return 3;
        }
        shared.tokenfile = v;
        return 1;
    }
    if ((v = optionvalue(argc, argv, i, "--share-host"))) {
        if (!con::share::validhostname(v)) {
            fprintf(stderr, "%s: --share-host %s: not a host name or an IP address\n", name, v);
            return 3;
        }
        if (shared.hosts.size() >= HOSTSMAX) {
            fprintf(stderr, "%s: --share-host: %zu names at most\n", name, HOSTSMAX);
            return 3;
        }
        shared.hosts.emplace_back(v);
        return 1;
    }
    if ((v = optionvalue(argc, argv, i, "--max-viewers"))) {
        if (shared.maxgiven) return twice(name, "--max-viewers");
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
        if (shared.relay) return twice(name, "--relay");
        std::string error;
        if (!con::share::parserelayurl(v, shared.relayto, error)) {
            fprintf(stderr, "%s: --relay: %s\n", name, error.c_str());
            return 3;
        }
        shared.relay = true;
        return 1;
    }
    if ((v = optionvalue(argc, argv, i, "--relay-creds"))) {
        if (shared.credsgiven) return twice(name, "--relay-creds");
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

// The token from --token-file's first line; false after the message.
bool readtokenfile(const char *name) {
    FILE *f = fopen(shared.tokenfile.c_str(), "rb");
    if (!f) {
        fprintf(stderr, "%s: --token-file %s: %s\n", name, shared.tokenfile.c_str(), strerror(errno));
        return false;
    }
    char b[512];
    size_t n = fread(b, 1, sizeof b, f);
    fclose(f);
    std::string line(b, n);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (!con::share::validtoken(line)) {
        fprintf(stderr, "%s: --token-file %s: the token's line takes %s\n", name, shared.tokenfile.c_str(),
                tokenrule);
        return false;
    }
    shared.token = line;
    return true;
}

// The options that go with --share, and where the token comes from: 2
// after the message, else -1.
int sharealone(const char *name) {
    if ((shared.tokengiven || !shared.tokenfile.empty() || !shared.hosts.empty() || shared.maxgiven) && !shared.on) {
        fprintf(stderr, "%s: --token, --token-file, --share-host and --max-viewers go with --share\n", name);
        return 2;
    }
    if (shared.relay && !shared.on) {
        fprintf(stderr, "%s: --relay goes with --share\n", name);
        return 2;
    }
    if (shared.credsgiven && !shared.relay) {
        fprintf(stderr, "%s: --relay-creds goes with --relay\n", name);
        return 2;
    }
    if (!shared.on) return -1;
    if (shared.tokengiven && !shared.tokenfile.empty()) {
        fprintf(stderr, "%s: --token and --token-file: give one of them\n", name);
        return 2;
    }
    if (!shared.tokenfile.empty() && !readtokenfile(name)) return 2;
    if (!shared.tokengiven && shared.tokenfile.empty()) {
        const char *env = getenv("LUMORA_TOKEN");
        if (env && *env) {
            if (!con::share::validtoken(env)) {
                fprintf(stderr, "%s: LUMORA_TOKEN takes %s\n", name, tokenrule);
                return 2;
            }
            shared.token = env;
        }
    }
    // nothing the viewer starts (F2's interpreter) is handed the key
    unsetenv("LUMORA_TOKEN");
    return -1;
}

void endrelay() {
    std::string line = con::share::publisherreport(true);
    con::share::stoppublisher();
    if (!line.empty()) printf("%s\n", line.c_str());
    fflush(stdout);
}

// The command line as ps and /proc show it, with --token's value masked
// by the same stars whatever its length. The words are copied out first,
// the patterns with them; then the arguments' own memory is written
// again as one line, its last byte not a NUL, so that the kernel shows
// that line alone and not the NULs that would count the token's letters.
void hidetoken(int argc, char **argv, char **patterns, int count) {
    if (shared.tokenarg < 0 || argc < 1) return;
    std::vector<char *> was(argv, argv + argc);
    bool contiguous = true;
    for (int i = 0; i + 1 < argc; i++)
        if (was[static_cast<size_t>(i) + 1] != was[static_cast<size_t>(i)] + strlen(was[static_cast<size_t>(i)]) + 1)
            contiguous = false;
    std::string shown;
    for (int i = 0; i < argc; i++) {
        std::string word = i == shared.tokenarg ? std::string(shared.tokenjoined ? "--token=" : "") + TOKENMASK
                                                : std::string(argv[i]);
        char *copy = strdup(word.c_str());
        if (!copy) return;
        for (int k = 0; k < count; k++)
            if (patterns[k] == argv[i]) patterns[k] = copy;
        argv[i] = copy;
        shown += (i ? " " : "") + word;
    }
    // the program's name for its messages points into argv[0]
    program_invocation_name = argv[0];
    const char *slash = strrchr(argv[0], '/');
    program_invocation_short_name = slash ? const_cast<char *>(slash + 1) : argv[0];
    char *value = was[static_cast<size_t>(shared.tokenarg)];
    if (shared.tokenjoined) value += strlen("--token=");
    if (!contiguous) {
        // not the kernel's own arguments: the value alone is masked
        size_t n = strlen(value);
        for (size_t k = 0; k < n; k++) value[k] = k < strlen(TOKENMASK) ? TOKENMASK[k] : '\0';
        return;
    }
    char *start = was[0];
    size_t size = static_cast<size_t>(was.back() + strlen(was.back()) + 1 - start);
    memset(start, 0, size);
    memcpy(start, shown.data(), std::min(shown.size(), size - 2));
    start[size - 1] = ' ';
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
    s.hosts = shared.hosts;
    const char *dir = getenv("DRIFT_FONTDIR");
    s.fontfile = std::string(dir && *dir ? dir : "/usr/share/fonts/pc") + "/Px_IBM_VGA9.ttf";
    // forked while this is the only thread
    if (!startrenderer(count, patterns, &s.renderto, &s.renderfrom)) s.renderto = s.renderfrom = -1;
    if (!con::share::start(s, error)) {
        fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 3;
    }
    atexit(con::share::stop);
    // no terminal: said now, not after the addresses and the token
    con::host *h = con::current() ? con::current() : con::defaulthost();
    h->check();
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
    hidetoken(argc, argv, patterns, *count);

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
