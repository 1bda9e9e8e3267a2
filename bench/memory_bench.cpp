// A viewer's memory beside less's, in the same run: lumora on the demo
// (three F6, twenty PgDn) against less on a 25 KB text (twenty PgDn), each
// on its own 80x25 pseudo-terminal. Prints the peak RSS (VmHWM) and, from
// /proc/PID/smaps_rollup at the end, what the resident pages are: the
// program's and libraries' files, and memory of its own. Median of
// ROUNDS runs each.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "ptyterm.h"
#include "summary.h"

namespace {

constexpr int ROUNDS = 5;
constexpr size_t TEXTBYTES = 25000;
const std::string F6 = "\x1b[17~", PGDN = "\x1b[6~";

struct memory {
    long peak = -1, rss = -1, file = -1, anon = -1;
};

long field(const char *path, const char *name) {
    long kb = -1;
    if (FILE *f = fopen(path, "r")) {
        char line[256];
        size_t n = strlen(name);
        while (fgets(line, sizeof line, f))
            if (strncmp(line, name, n) == 0 && line[n] == ':') {
                kb = strtol(line + n + 1, nullptr, 10);
                break;
            }
        fclose(f);
    }
    return kb;
}

memory of(pid_t pid) {
    char status[64], rollup[64];
    snprintf(status, sizeof status, "/proc/%d/status", static_cast<int>(pid));
    snprintf(rollup, sizeof rollup, "/proc/%d/smaps_rollup", static_cast<int>(pid));
    memory m;
    m.peak = field(status, "VmHWM");
    m.rss = field(rollup, "Rss");
    m.anon = field(rollup, "Anonymous");
    if (m.rss >= 0 && m.anon >= 0) m.file = m.rss - m.anon;
    return m;
}

// Starts the program, waits for its first screen, types the keys one by
// one (each screen settled before the next), and reads its memory.
bool measure(const std::vector<std::string> &argv, const std::vector<std::string> &keys, memory &m,
             std::string &why) {
    ptybench::terminal t;
    if (!ptybench::spawn(t, argv, why)) return false;
    t.settle(500, 8000);
    for (const std::string &k : keys) {
        t.send(k);
        t.settle(150, 4000);
    }
    m = of(t.pid);
    t.stop();
    if (m.peak < 0) why = argv[0] + ": ended before it was measured";
    return m.peak >= 0;
}

memory median(std::vector<memory> v) {
    auto mid = [&](long memory::*f) {
        std::vector<long> x;
        for (const memory &m : v) x.push_back(m.*f);
        std::sort(x.begin(), x.end());
        return x[x.size() / 2];
    };
    return {mid(&memory::peak), mid(&memory::rss), mid(&memory::file), mid(&memory::anon)};
}

} // namespace

// An argument names another lumora to measure (an older build, say).
int main(int argc, char **argv) {
    summary::deadline(300);
    std::string lumora = argc > 1 ? argv[1] : LUMORA_BIN;
    std::string samples = SAMPLES_DIR;
    // the text: the demo's documents over and over, cut at 25 KB
    std::string text;
    for (const char *name : {"/2KEYS.DET", "/3COLOURS.DET", "/4BRIGHT.DET", "/1WELCOME.DET"}) {
        FILE *f = fopen((samples + name).c_str(), "rb");
        if (!f) continue;
        char b[8192];
        for (size_t n; (n = fread(b, 1, sizeof b, f)) > 0;) text.append(b, n);
        fclose(f);
    }
    if (text.empty()) {
        fprintf(stderr, "memory_bench: no sample documents in %s\n", samples.c_str());
        return 1;
    }
    while (text.size() < TEXTBYTES) text += text;
    text.resize(TEXTBYTES);
    char path[] = "/tmp/memory_bench.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        fprintf(stderr, "memory_bench: cannot write the text to %s\n", path);
        return 1;
    }
    close(fd);

    std::vector<std::string> demokeys(3, F6), pagekeys(20, PGDN);
    demokeys.insert(demokeys.end(), pagekeys.begin(), pagekeys.end());
    struct subject {
        const char *name;
        std::vector<std::string> argv, keys;
        std::vector<memory> runs;
    } subjects[] = {
        {"lumora, the demo (3 F6, 20 PgDn)", {lumora, samples + "/*.DEB"}, demokeys, {}},
        {"less, 25 KB text (20 PgDn)", {"/usr/bin/less", path}, pagekeys, {}},
    };
    // the two in turns, so that the machine's moments fall on both
    for (int r = 0; r < ROUNDS; r++)
        for (subject &s : subjects) {
            memory m;
            std::string why;
            if (!measure(s.argv, s.keys, m, why)) {
                fprintf(stderr, "memory_bench: %s: %s\n", s.name, why.c_str());
                unlink(path);
                return 1;
            }
            s.runs.push_back(m);
        }
    unlink(path);
    memory ours = median(subjects[0].runs), less = median(subjects[1].runs);
    auto ratio = [](long a, long b) { return static_cast<double>(a) / static_cast<double>(b); };
    printf("\npeak memory beside less, median of %d runs each, same run\n", ROUNDS);
    printf("| measure, kB | lumora | less | lumora / less |\n|---|---|---|---|\n");
    printf("| peak RSS (VmHWM) | %ld | %ld | %.2f |\n", ours.peak, less.peak, ratio(ours.peak, less.peak));
    printf("| RSS at the end | %ld | %ld | %.2f |\n", ours.rss, less.rss, ratio(ours.rss, less.rss));
    printf("| of it files (program, libraries) | %ld | %ld | %.2f |\n", ours.file, less.file, ratio(ours.file, less.file));
    printf("| of it its own memory | %ld | %ld | %.2f |\n", ours.anon, less.anon, ratio(ours.anon, less.anon));
    summary::line("peak RSS, kB (lumora: the demo, 3 F6 and 20 PgDn; less: 25 KB, 20 PgDn)", static_cast<double>(ours.peak),
                  "less", static_cast<double>(less.peak), "kB");
    return 0;
}
