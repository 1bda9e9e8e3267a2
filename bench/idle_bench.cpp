// An idle viewer beside less, in the same run on the same machine: each
// on its own 80x25 pseudo-terminal (TERM xterm-256color), left alone for
// 30 s once its screen is up. Prints wake-ups a second (voluntary context
// switches), CPU, bytes written while idle, and peak RSS (VmHWM), with the
// ratios to less.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ptyterm.h"
#include "summary.h"

namespace {

using ptybench::terminal;

long peakkb(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    long kb = -1;
    if (FILE *f = fopen(path, "r")) {
        char line[256];
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "VmHWM: %ld", &kb) == 1) break;
        fclose(f);
    }
    return kb;
}

struct subject {
    std::string name;
    std::vector<std::string> argv;
    const char *blink; // LUMORA_BLINK, or null
    terminal t;
    ptybench::cputime c0, c1;
    size_t bytes0 = 0;
    long peak = -1;
};

} // namespace

int main() {
    const double IDLEMS = 30000;
    summary::deadline(120);
    std::string samples = SAMPLES_DIR;
    std::vector<subject> subjects;
    subjects.push_back({"lumora, auto-scroll off", {LUMORA_BIN, samples + "/*.DEB"}, nullptr, {}, {}, {}, 0, -1});
    subjects.push_back({"lumora, LUMORA_BLINK=sgr", {LUMORA_BIN, samples + "/*.DEB"}, "sgr", {}, {}, {}, 0, -1});
    subjects.push_back({"less", {"/usr/bin/less", samples + "/2KEYS.DET"}, nullptr, {}, {}, {}, 0, -1});
    for (subject &s : subjects) {
        if (s.blink) setenv("LUMORA_BLINK", s.blink, 1);
        else unsetenv("LUMORA_BLINK");
        std::string why;
        if (!ptybench::spawn(s.t, s.argv, why)) {
            fprintf(stderr, "%s: %s\n", s.name.c_str(), why.c_str());
            return 1;
        }
    }
    unsetenv("LUMORA_BLINK");
    // up and quiet: the first pair's transition over, less's page shown
    for (subject &s : subjects) s.t.settle(1000, 8000);
    double t0 = ptybench::nowms();
    for (subject &s : subjects) {
        s.c0 = ptybench::cpuof(s.t.pid);
        s.bytes0 = s.t.bytes;
    }
    while (ptybench::nowms() - t0 < IDLEMS)
        for (subject &s : subjects) s.t.pump(5);
    double wall = ptybench::nowms() - t0;
    for (subject &s : subjects) {
        s.c1 = ptybench::cpuof(s.t.pid);
        s.peak = peakkb(s.t.pid);
    }
    const subject &less = subjects.back();
    auto wakes = [&](const subject &s) { return static_cast<double>(s.c1.voluntary - s.c0.voluntary) / wall * 1000.0; };
    auto cpu = [&](const subject &s) { return (s.c1.schedms - s.c0.schedms) / wall * 100.0; };
    printf("\nidle for %.0f s beside less, same run\n", wall / 1000);
    printf("| program | wake-ups/s | CPU %% of a core | bytes written idle | peak RSS kB | RSS / less |\n");
    printf("|---|---|---|---|---|---|\n");
    for (const subject &s : subjects)
        printf("| %s | %.2f | %.4f | %zu | %ld | %.2f |\n", s.name.c_str(), wakes(s), cpu(s), s.t.bytes - s.bytes0, s.peak,
               static_cast<double>(s.peak) / static_cast<double>(less.peak));
    for (size_t i = 0; i + 1 < subjects.size(); i++) {
        const subject &s = subjects[i];
        summary::line(s.name + ", idle 30 s: wake-ups/s", wakes(s), "less", wakes(less), "/s");
        summary::line(s.name + ", idle 30 s: peak RSS kB", static_cast<double>(s.peak), "less",
                      static_cast<double>(less.peak), "kB");
    }
    for (subject &s : subjects) s.t.stop();
    return 0;
}
