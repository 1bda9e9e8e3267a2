// drift record over the demo into each format: the show's virtual time
// against the CPU time its recording took, printed as their ratio (how
// many seconds of show a CPU second records).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "commands.h"
#include "record/record.h"

namespace {

double cpuseconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The demo's length as the cast's header gives it.
double showseconds(const std::string &cast) {
    FILE *f = fopen(cast.c_str(), "r");
    if (!f) return 0;
    char head[1024] = {};
    size_t n = fread(head, 1, sizeof head - 1, f);
    fclose(f);
    std::string h(head, n);
    size_t at = h.find("\"duration\": ");
    return at == std::string::npos ? 0 : std::stod(h.substr(at + 12));
}

void record(benchmark::State &state, const char *ext) {
    char dir[] = "/tmp/recordbench.XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no scratch directory");
        return;
    }
    std::string out = std::string(dir) + "/demo." + ext, cast = std::string(dir) + "/demo.cast";
    // the same seed picks the same transitions for every format
    const std::vector<std::string> words = {SAMPLES_DIR "/*", "--seed", "1", "--force", "-o"};
    std::vector<std::string> args = words;
    args.push_back(cast);
    // drift record names the file it wrote: kept off the report
    fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    drift::cmdrecord(args);
    double show = showseconds(cast);
    args.back() = out;
    double cpu = 0;
    for (auto _ : state) {
        double t0 = cpuseconds();
        if (drift::cmdrecord(args) != drift::DONE) state.SkipWithError("drift record failed");
        cpu += cpuseconds() - t0;
    }
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    state.counters["show_s"] = show;
    state.counters["show_per_cpu_s"] = cpu > 0 ? show * static_cast<double>(state.iterations()) / cpu : 0;
    FILE *f = fopen(out.c_str(), "rb");
    if (f) {
        fseek(f, 0, SEEK_END);
        state.counters["bytes"] = static_cast<double>(ftell(f));
        fclose(f);
    }
    unlink(out.c_str());
    unlink(cast.c_str());
    rmdir(dir);
}

BENCHMARK_CAPTURE(record, cast, "cast")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(record, gif, "gif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(record, webp, "webp")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
