// What every benchmark program ends with: its figures beside the peer's
// (or, where there is no natural peer, the target it is held to), one
// "@ " line each, which bench/run gathers into one table with the ratios.
// Also a deadline, so that no benchmark runs unbounded, and a main for
// the Google Benchmark programs that keeps their results for the summary.
#pragma once

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace summary {

// One figure: ours, and the peer's or the target's (against names which).
inline void line(const std::string &figure, double ours, const std::string &against, double theirs,
                 const std::string &unit) {
    printf("@ %s|%.6g|%s|%.6g|%s\n", figure.c_str(), ours, against.c_str(), theirs, unit.c_str());
    fflush(stdout);
}

namespace detail {
inline volatile pid_t child = 0;
inline int limit = 0;
inline void expired(int) {
    char msg[96];
    int n = snprintf(msg, sizeof msg, "benchmark stopped: over its own limit of %d s\n", limit);
    if (n > 0) (void)!write(2, msg, static_cast<size_t>(n));
    if (child > 0) kill(child, SIGKILL);
    _exit(124);
}
} // namespace detail

// Ends the program (and the child it names, if any) after seconds.
inline void deadline(int seconds, pid_t child = 0) {
    detail::limit = seconds;
    detail::child = child;
    signal(SIGALRM, detail::expired);
    alarm(static_cast<unsigned>(seconds));
}

// The runs, by benchmark name, as the console printed them.
using runs = std::map<std::string, benchmark::BenchmarkReporter::Run>;

// The console's table, without the library's notes about its own build
// (Debian's is built without NDEBUG, which slows only the library's loop,
// not the code measured): the machine and its load instead.
class reporter : public benchmark::ConsoleReporter {
public:
    runs kept;
    explicit reporter() : benchmark::ConsoleReporter(OO_Tabular) {}
    bool ReportContext(const Context &c) override {
        name_field_width_ = c.name_field_width;
        printed_header_ = false;
        prev_counters_.clear();
        double load[3] = {0, 0, 0};
        if (getloadavg(load, 3) < 0) load[0] = -1;
        fprintf(stdout, "%s on %d CPUs, load average %.2f\n", Context::executable_name, c.cpu_info.num_cpus,
                load[0]);
        return true;
    }
    void ReportRuns(const std::vector<Run> &r) override {
        for (const Run &run : r) kept[run.benchmark_name()] = run;
        ConsoleReporter::ReportRuns(r);
    }
};

// Runs the registered benchmarks within seconds, then hands their runs to
// report for the summary lines.
inline int main(int argc, char **argv, int seconds, void (*report)(const runs &)) {
    deadline(seconds);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    reporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    benchmark::Shutdown();
    report(r.kept);
    return 0;
}

// A counter of a run, or 0 when the run or the counter is missing.
inline double counter(const runs &r, const std::string &name, const std::string &key) {
    auto it = r.find(name);
    if (it == r.end()) return 0;
    auto c = it->second.counters.find(key);
    return c == it->second.counters.end() ? 0 : c->second.value;
}

// A run's real time per iteration in its own unit, or 0.
inline double realtime(const runs &r, const std::string &name) {
    auto it = r.find(name);
    return it == r.end() || it->second.error_occurred ? 0 : it->second.GetAdjustedRealTime();
}

} // namespace summary
