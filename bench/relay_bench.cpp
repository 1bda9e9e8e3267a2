// The live show relayed, on loopback: a child on the terminal host shares
// its frames and publishes them to a nats-server of the benchmark's own;
// four drift relay processes serve 2,500 viewers each, 10,000 WebSocket
// clients of this process. Side by side with 1,000 viewers straight from
// the child (as share_bench), it measures: whether every viewer gets the
// screen a transition ends on, the latency from a frame's presentation to
// its receipt (median, 99th percentile), the transitions' wall over their
// waits against the run without viewers or relay, and the memory a viewer
// costs its server. Targets: p99 <= 50 ms; wall within 0.3%; at most 16 KB
// a viewer on a relay. RELAY_BENCH_RELAYS, RELAY_BENCH_VIEWERS (each
// relay's) and RELAY_BENCH_THREADS (the crowd's) try other crowds.
#include <csignal>
#include <fcntl.h>

#include "sharebench.h"
#include "loopback.h"
#include "summary.h"

using namespace sharebench;

namespace {

constexpr int DIRECT = 1000;
// RELAY_BENCH_RELAYS and RELAY_BENCH_VIEWERS (a relay's) try other crowds
int setting(const char *name, int dflt, int most) {
    const char *v = getenv(name);
    int n = v && *v ? atoi(v) : dflt;
    return n >= 1 && n <= most ? n : dflt;
}
const int RELAYS = setting("RELAY_BENCH_RELAYS", 4, 16);
const int PERRELAY = setting("RELAY_BENCH_VIEWERS", 2500, 10000);

using loopback::answers;
using loopback::freeport;

// A program of the benchmark's, its output read line by line.
struct proc {
    pid_t pid = -1;
    FILE *out = nullptr;
    bool start(std::vector<std::string> argv) {
        int p[2];
        if (pipe(p) != 0) return false;
        fflush(stdout);
        pid = fork();
        if (pid == 0) {
            dup2(p[1], 1);
            dup2(p[1], 2);
            close(p[0]);
            close(p[1]);
            std::vector<char *> a;
            for (auto &s : argv) a.push_back(s.data());
            a.push_back(nullptr);
            execvp(a[0], a.data());
            _exit(127);
        }
        close(p[1]);
        out = fdopen(p[0], "r");
        return pid > 0;
    }
    // reads lines until one holds text (or the output ends)
    bool waitfor(const std::string &text) {
        char b[512];
        while (out && fgets(b, sizeof b, out))
            if (strstr(b, text.c_str())) return true;
        return false;
    }
    ~proc() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out) fclose(out);
    }
};

// CPU seconds a process has used, user and system.
double cpuseconds(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = fopen(path.c_str(), "r");
    if (!f) return 0;
    char b[1024];
    size_t n = fread(b, 1, sizeof b - 1, f);
    fclose(f);
    b[n] = 0;
    const char *p = strrchr(b, ')');
    unsigned long ut = 0, st = 0;
    if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st) != 2) return 0;
    return static_cast<double>(ut + st) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The machine's load average over the last minute: the crowd, its servers
// and NATS share the machine with whatever else runs on it.
std::string loadavg() {
    FILE *f = fopen("/proc/loadavg", "r");
    char b[64] = "?";
    if (f) {
        if (fscanf(f, "%63s", b) != 1) snprintf(b, sizeof b, "?");
        fclose(f);
    }
    return std::string(b) + " on " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs";
}

struct figures {
    int viewers = 0, held = 0;
    double lastheldms = -1;
    size_t frames = 0;
    double med = -1, p99 = -1, wall = 0;
    std::vector<double> kbper;
    // CPU seconds the servers and this audience used for the latency frames
    double servercpu = 0, audiencecpu = 0;
};

// The latency frames, then a transition every viewer should end on.
bool measure(show &child, crowd &audience, const char *picture, figures &f, const std::vector<pid_t> &servers) {
    usleep(500000);
    audience.clearlatencies();
    auto cpu = [&] {
        double c = 0;
        for (pid_t p : servers) c += cpuseconds(p);
        return std::pair<double, double>(c, cpuseconds(getpid()));
    };
    auto c0 = cpu();
    child.ask("L");
    usleep(500000);
    auto c1 = cpu();
    f.servercpu = c1.first - c0.first;
    f.audiencecpu = c1.second - c0.second;
    std::vector<int64_t> lat = audience.latencies();
    f.frames = lat.size();
    f.med = percentile(lat, 0.5);
    f.p99 = percentile(lat, 0.99);
    audience.wantscreen(image(picture));
    std::string t = child.ask(std::string("T") + picture + "\n");
    int64_t ended = atoll(t.c_str() + 1);
    f.viewers = audience.connected;
    f.held = audience.waitholding(10000);
    if (f.held > 0 && ended > 0) f.lastheldms = static_cast<double>(audience.lastheld - ended) / 1000.0;
    return true;
}

} // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    rlim_t files = morefiles();
    if (files < static_cast<rlim_t>(RELAYS * PERRELAY + 512)) {
        fprintf(stderr, "the open-file limit (%lu) holds fewer than %d viewers: nothing measured\n",
                static_cast<unsigned long>(files), RELAYS * PERRELAY);
        return 0;
    }
    if (system("command -v nats-server >/dev/null") != 0) {
        fprintf(stderr, "no nats-server (Debian's nats-server package): nothing measured\n");
        return 0;
    }
    printf("\nload average at the start: %s\n", loadavg().c_str());
    uint16_t natsport = freeport();
    proc nats;
    nats.start({"nats-server", "-a", "127.0.0.1", "-p", std::to_string(natsport)});
    for (int i = 0; i < 500 && !answers(natsport); i++) usleep(10000);
    std::string url = "nats://127.0.0.1:" + std::to_string(natsport) + "/bench";

    show child;
    if (!child.start(DIRECT + 10, url)) return child.pid > 0 ? child.finish(1) : 0;
    // far more than a run takes (about a minute and a half)
    summary::deadline(480, child.pid);
    long rss0 = rsskb(child.pid);
    double alone = wallratio(ratios(child.ask("E")));

    figures direct, relayed;
    long rssdirect = -1;
    {
        crowd audience(2);
        if (!audience.grow(DIRECT, child.port)) {
            fprintf(stderr, "only %d of %d viewers connected to the viewer\n", audience.connected.load(), DIRECT);
            return child.finish(1);
        }
        measure(child, audience, "3COLOURS.DEB", direct, {child.pid});
        rssdirect = rsskb(child.pid);
        direct.wall = wallratio(ratios(child.ask("E")));
    }
    direct.kbper.push_back(static_cast<double>(rssdirect - rss0) / DIRECT);

    std::string said = child.ask("R");
    printf("\n%s\n", said.c_str());
    std::vector<std::unique_ptr<proc>> relays;
    std::vector<uint16_t> ports;
    for (int i = 0; i < RELAYS; i++) {
        ports.push_back(freeport());
        relays.push_back(std::make_unique<proc>());
        relays.back()->start({DRIFT_BIN, "relay", url, "--share", "127.0.0.1:" + std::to_string(ports.back()),
                              "--max-viewers", std::to_string(PERRELAY + 10)});
        if (!relays.back()->waitfor("reached")) {
            fprintf(stderr, "relay %d did not reach NATS\n", i + 1);
            return child.finish(1);
        }
    }
    usleep(300000);
    std::vector<long> before;
    for (auto &r : relays) before.push_back(rsskb(r->pid));
    {
        crowd audience(setting("RELAY_BENCH_THREADS", 4, 32));
        for (int i = 0; i < RELAYS; i++)
            if (!audience.grow(PERRELAY, ports[static_cast<size_t>(i)])) {
                fprintf(stderr, "only %d of %d viewers connected to the relays\n", audience.connected.load(),
                        RELAYS * PERRELAY);
                return child.finish(1);
            }
        std::vector<pid_t> servers = {child.pid, nats.pid};
        for (auto &r : relays) servers.push_back(r->pid);
        measure(child, audience, "4BRIGHT.DEB", relayed, servers);
        for (size_t i = 0; i < relays.size(); i++)
            relayed.kbper.push_back(static_cast<double>(rsskb(relays[i]->pid) - before[i]) / PERRELAY);
        relayed.wall = wallratio(ratios(child.ask("E")));
    }

    printf("\nload average at the end: %s\n", loadavg().c_str());
    auto kb = [](const std::vector<double> &v) {
        std::string s;
        for (double x : v) s += (s.empty() ? "" : ", ") + std::to_string(x).substr(0, std::to_string(x).find('.') + 2);
        return s;
    };
    printf("\nthe show on loopback: %d viewers straight from the viewer, %d through %d relays and NATS\n", DIRECT,
           RELAYS * PERRELAY, RELAYS);
    printf("| | %d straight | %d through %d relays | target |\n|---|---|---|---|\n", DIRECT, RELAYS * PERRELAY,
           RELAYS);
    printf("| viewers holding the transition's last screen | %d of %d | %d of %d | all |\n", direct.held,
           direct.viewers, relayed.held, relayed.viewers);
    printf("| the last of them, ms after the transition | %.1f | %.1f | |\n", direct.lastheldms, relayed.lastheldms);
    printf("| latency frames received (%d sent) | %zu | %zu | |\n", LATENCYFRAMES, direct.frames, relayed.frames);
    printf("| latency median, ms | %.2f | %.2f | |\n", direct.med, relayed.med);
    printf("| latency p99, ms | %.2f | %.2f | 50 |\n", direct.p99, relayed.p99);
    printf("| wall over waits (alone %.4f) | %.4f (%+.2f%%) | %.4f (%+.2f%%) | within 0.3%% |\n", alone, direct.wall,
           (direct.wall / alone - 1) * 100, relayed.wall, (relayed.wall / alone - 1) * 100);
    printf("| CPU s for the latency frames: servers, audience | %.2f, %.2f | %.2f, %.2f | |\n", direct.servercpu,
           direct.audiencecpu, relayed.servercpu, relayed.audiencecpu);
    printf("| memory a viewer, KB (each server) | %s | %s | 64 straight, 16 a relay |\n", kb(direct.kbper).c_str(),
           kb(relayed.kbper).c_str());
    double kbmost = 0;
    for (double x : relayed.kbper) kbmost = std::max(kbmost, x);
    std::string through = std::to_string(RELAYS * PERRELAY) + " through " + std::to_string(RELAYS) + " relays";
    summary::line(through + ": latency p99 ms", relayed.p99, "target", 50, "ms");
    summary::line(through + ": viewers holding the last screen", relayed.held, "all", relayed.viewers, "");
    summary::line(through + ": wall over waits, % over alone", (relayed.wall / alone - 1) * 100, "target", 0.3, "%");
    summary::line(through + ": memory a viewer on a relay (most)", kbmost, "target", 16, "KB");
    summary::line(std::to_string(DIRECT) + " straight: latency p99 ms", direct.p99, "target", 50, "ms");
    return child.finish(0);
}
