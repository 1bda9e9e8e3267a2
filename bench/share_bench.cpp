// The live show under load, on loopback: a child on the terminal host (a
// pseudo-terminal) shares its frames; this process is its audience, up to a
// thousand WebSocket clients on threads of their own. Measures the latency
// from a frame's presentation to its receipt (median, 99th percentile) at
// 1, 100 and 1,000 viewers, the transitions' wall time over their waits
// with no viewers and with 1,000 side by side, and the child's memory per
// connected viewer. Targets: p99 <= 50 ms at 1,000; wall over waits within
// 0.3% of the run without viewers; at most 64 KB a viewer.
#include "sharebench.h"
#include "summary.h"

using namespace sharebench;

namespace {

constexpr int VIEWERS = 1000;

} // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    show child;
    if (!child.start(VIEWERS + 10, "")) return child.pid > 0 ? child.finish(1) : 0;
    pid_t pid = child.pid;
    summary::deadline(300, pid);
    uint16_t port = child.port;
    auto ask = [&](char c) { return child.ask(std::string(1, c)); };
    auto finish = [&](int code) { return child.finish(code); };

    long rss0 = rsskb(pid);
    std::vector<double> alone = ratios(ask('E'));

    printf("\nframe presentation to receipt on loopback, %d frames at 50 a second\n", LATENCYFRAMES);
    printf("| viewers | frames received | median ms | p99 ms |\n|---|---|---|---|\n");
    double p99at1000 = -1;
    long rss1000 = -1;
    std::vector<double> crowded;
    {
        crowd audience;
        for (int n : {1, 100, VIEWERS}) {
            if (!audience.grow(n - audience.connected, port)) {
                fprintf(stderr, "only %d of %d viewers connected\n", audience.connected.load(), n);
                return finish(1);
            }
            usleep(300000);
            audience.clearlatencies();
            ask('L');
            usleep(300000);
            std::vector<int64_t> lat = audience.latencies();
            double med = percentile(lat, 0.5), p99 = percentile(lat, 0.99);
            printf("| %d | %zu | %.2f | %.2f |\n", n, lat.size(), med, p99);
            if (n == VIEWERS) p99at1000 = p99;
        }
        rss1000 = rsskb(pid);
        crowded = ratios(ask('E'));
    }

    printf("\ntransitions' wall over their waits, %d runs of each effect, no viewers and %d side by side\n", RUNS,
           VIEWERS);
    printf("| effect | wait ms | median ratio, none | median ratio, %d |\n|---|---|---|---|\n", VIEWERS);
    for (size_t e = 0; e < 11; e++) {
        std::vector<double> x, y;
        for (int run = 0; run < RUNS; run++) {
            size_t k = static_cast<size_t>(run) * 11 + e;
            if (k < alone.size()) x.push_back(alone[k]);
            if (k < crowded.size()) y.push_back(crowded[k]);
        }
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        printf("| %s | %d | %.4f | %.4f |\n", effects[e].name, effects[e].totalms, x.empty() ? 0 : x[x.size() / 2],
               y.empty() ? 0 : y[y.size() / 2]);
    }
    double ra = wallratio(alone), rc = wallratio(crowded);
    printf("all effects: wall over waits %.4f alone, %.4f with %d viewers: %+.2f%% (target within 0.3%%)\n", ra, rc,
           VIEWERS, (rc / ra - 1) * 100);
    printf("p99 with %d viewers: %.2f ms (target 50 ms)\n", VIEWERS, p99at1000);
    printf("viewer's memory: %ld kB alone, %ld kB with %d viewers: %.1f kB a viewer (target 64 kB)\n", rss0, rss1000,
           VIEWERS, static_cast<double>(rss1000 - rss0) / VIEWERS);
    summary::line("1000 viewers: latency p99 ms", p99at1000, "target", 50, "ms");
    summary::line("1000 viewers: wall over waits, % over alone", (rc / ra - 1) * 100, "target", 0.3, "%");
    summary::line("1000 viewers: memory a viewer", static_cast<double>(rss1000 - rss0) / VIEWERS, "target", 64, "KB");
    return finish(0);
}
