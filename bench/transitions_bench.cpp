// The transitions on a real clock: an effect should take its total wait and
// hardly more, since the copying within a step is tiny beside the step's
// wait. Measured on the terminal host over a pseudo-terminal that this
// program makes its controlling terminal, and with a host that only
// sleeps. Also the cost of the copying alone, and of the pop-ups, and
// whether an effect allocates.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "ptyterm.h"
#include "summary.h"

#include "engine.h"
#include "headless.h"
#include "host.h"

// Allocations while counting is on: operator new here, malloc and its
// kin through the linker's --wrap for the engine and console code.
namespace {
bool counting = false;
long allocations = 0;
void counted() {
    if (counting) allocations++;
}
} // namespace

extern "C" {
void *__real_malloc(size_t);
void *__real_calloc(size_t, size_t);
void *__real_realloc(void *, size_t);
void *__wrap_malloc(size_t n) {
    counted();
    return __real_malloc(n);
}
void *__wrap_calloc(size_t n, size_t k) {
    counted();
    return __real_calloc(n, k);
}
void *__wrap_realloc(void *p, size_t n) {
    counted();
    return __real_realloc(p, n);
}
}

// the pair is malloc and free underneath, which GCC cannot see through
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(size_t n) {
    counted();
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// The counter must see both kinds, or a zero means nothing.
bool countersees() {
    allocations = 0;
    counting = true;
    auto *v = new std::vector<int>(4);
    void *p = malloc(16);
    benchmark::DoNotOptimize(p);
    counting = false;
    free(p);
    delete v;
    bool ok = allocations >= 3;
    allocations = 0;
    return ok;
}

// Whether this process runs on a pseudo-terminal of its own (see main).
bool onpty = false;

using steady = std::chrono::steady_clock;

struct effectcase {
    const char *name;
    void (*fx)(const unsigned char *);
    int steps;
    int totalms;
};

const effectcase effects[11] = {
    {"fxcharattr", fxcharattr, 80, 800}, {"fxweave", fxweave, 80, 800},
    {"fxpushleft", fxpushleft, 80, 800}, {"fxpushdown", fxpushdown, 25, 500},
    {"fxscatter", fxscatter, 50, 750},   {"fxvblinds", fxvblinds, 10, 500},
    {"fxhblinds", fxhblinds, 5, 300},    {"fxdrop", fxdrop, 100, 1100},
    {"fxrings", fxrings, 13, 260},       {"fxcomb", fxcomb, 25, 500},
    {"fxclock", fxclock, 500, 500},
};

// Sleeps for real and shows nothing; the rest goes to the headless host.
// With catchup, a wait that follows a wait closely ends at the previous
// one's deadline plus its own length, so oversleeping does not add up.
// The headless clock is moved by each wait as well: the console times its
// steps by it, and a clock that stands still makes every wait longer.
class sleepinghost : public con::relay {
public:
    explicit sleepinghost(bool carry) : catchup(carry) {}

    void sleep(int64_t us) override {
        realsleep(us);
        relay::sleep(us);
    }
    void present(const con::frame &) override {}

private:
    void realsleep(int64_t us) {
        auto now = steady::now();
        if (!catchup) {
            std::this_thread::sleep_for(std::chrono::microseconds(us));
            return;
        }
        // a wait that does not follow the last one closely starts afresh
        if (now - deadline > std::chrono::milliseconds(2)) deadline = now;
        deadline += std::chrono::microseconds(us);
        std::this_thread::sleep_until(deadline);
    }
    bool catchup;
    steady::time_point deadline{};
};

unsigned char images[2][IMAGEBYTES];

// Two demo pictures, or two patterns where the samples are missing.
void fillimages() {
    const char *names[2] = {SAMPLES_DIR "/1WELCOME.DEB", SAMPLES_DIR "/2KEYS.DEB"};
    for (int k = 0; k < 2; k++) {
        FILE *f = fopen(names[k], "rb");
        bool ok = f && fseek(f, 7, SEEK_SET) == 0 && fread(images[k], 1, IMAGEBYTES, f) == IMAGEBYTES;
        if (f) fclose(f);
        if (!ok)
            for (int i = 0; i < IMAGEBYTES; i++) images[k][i] = static_cast<unsigned char>(i * (k ? 13 : 7) + 1 + 4 * k);
    }
}

// The console on the headless host or on the terminal host; switching
// leaves the viewing state of the one and enters it on the other.
enum class where { none, headless, tty };
where inuse = where::none;

void use(where w) {
    if (inuse == w) return;
    con::shutdown();
    if (w == where::headless)
        con::headless::install();
    else
        con::install(con::ttyhost());
    textmode(C80);
    _setcursortype(_NOCURSOR);
    findvideo();
    inuse = w;
    fillimages();
}

void setup() { use(where::headless); }

// The image the screen does not show, so that every step changes cells.
const unsigned char *other() { return memcmp(videobuf, images[0], IMAGEBYTES) == 0 ? images[1] : images[0]; }

// Wall time of one run against its total wait.
void BM_wall(benchmark::State &state, bool catchup) {
    setup();
    const effectcase &e = effects[state.range(0)];
    state.SetLabel(e.name);
    sleepinghost host(catchup);
    double worst = 0, sum = 0;
    int n = 0;
    for (auto _ : state) {
        auto t0 = steady::now();
        e.fx(other());
        double ms = std::chrono::duration<double, std::milli>(steady::now() - t0).count();
        double over = (ms - e.totalms) / e.totalms * 100.0;
        if (over > worst) worst = over;
        sum += over;
        n++;
    }
    state.counters["wait_ms"] = e.totalms;
    state.counters["over_pct"] = sum / n;
    state.counters["worst_pct"] = worst;
}

void BM_wall_plain(benchmark::State &state) { BM_wall(state, false); }
void BM_wall_catchup(benchmark::State &state) { BM_wall(state, true); }
BENCHMARK(BM_wall_plain)->DenseRange(0, 10)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_wall_catchup)->DenseRange(0, 10)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// On the terminal host: each step presented to the pty (read by the
// parent process) before the host's own wait.
void BM_wall_pty(benchmark::State &state) {
    if (!onpty) {
        state.SkipWithError("no pseudo-terminal: the terminal host is not measured");
        return;
    }
    use(where::tty);
    const effectcase &e = effects[state.range(0)];
    state.SetLabel(e.name);
    double worst = 0, sum = 0;
    int n = 0;
    if (!countersees()) {
        state.SkipWithError("the allocation counter does not work");
        return;
    }
    for (auto _ : state) {
        auto t0 = steady::now();
        counting = true;
        e.fx(other());
        counting = false;
        double ms = std::chrono::duration<double, std::milli>(steady::now() - t0).count();
        double over = (ms - e.totalms) / e.totalms * 100.0;
        if (over > worst) worst = over;
        sum += over;
        n++;
    }
    state.counters["wait_ms"] = e.totalms;
    state.counters["over_pct"] = sum / n;
    state.counters["worst_pct"] = worst;
    state.counters["allocs"] = static_cast<double>(allocations);
    if (allocations) state.SkipWithError("an effect allocated");
}
BENCHMARK(BM_wall_pty)->DenseRange(0, 10)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copying alone: the headless clock does not sleep, so this is a whole
// effect's copies plus the console's work at each wait.
void BM_copies(benchmark::State &state) {
    setup();
    const effectcase &e = effects[state.range(0)];
    state.SetLabel(e.name);
    if (!countersees()) {
        state.SkipWithError("the allocation counter does not work");
        return;
    }
    for (auto _ : state) {
        counting = true;
        e.fx(other());
        counting = false;
        benchmark::DoNotOptimize(videobuf[0]);
    }
    state.counters["allocs"] = static_cast<double>(allocations);
    if (allocations) state.SkipWithError("an effect allocated");
    state.counters["per_step"] = benchmark::Counter(
        static_cast<double>(e.steps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_copies)->DenseRange(0, 10)->Unit(benchmark::kMicrosecond);

void BM_transition(benchmark::State &state) {
    setup();
    for (auto _ : state) {
        transition(other());
        benchmark::DoNotOptimize(videobuf[0]);
    }
}
BENCHMARK(BM_transition)->Unit(benchmark::kMicrosecond);

void BM_showhelp(benchmark::State &state) {
    setup();
    prog = static_cast<int>(state.range(0));
    for (auto _ : state) {
        con::headless::key(KA);
        showhelp();
    }
}
BENCHMARK(BM_showhelp)->Arg(LUMORA)->Arg(VESPIN)->Unit(benchmark::kMicrosecond);

// Runs the benchmarks in a child whose controlling terminal is a new
// 80x25 pty; this process reads the pty as a terminal would. Without a
// pty they run here and the terminal host's benchmark is skipped.
// The eleven effects' wall time, one run of each, against their waits: on
// the terminal host, and on the host that only sleeps.
void report(const summary::runs &r) {
    con::shutdown();
    double waits = 0;
    for (const effectcase &e : effects) waits += e.totalms;
    const std::pair<const char *, const char *> kinds[] = {{"BM_wall_pty/", "terminal host"},
                                                           {"BM_wall_plain/", "sleeping host"}};
    for (const auto &[prefix, host] : kinds) {
        double wall = 0;
        size_t seen = 0;
        for (const auto &[name, run] : r)
            if (name.rfind(prefix, 0) == 0 && !run.error_occurred) {
                wall += run.GetAdjustedRealTime();
                seen++;
            }
        if (seen == std::size(effects))
            summary::line(std::string("11 effects' wall time, ms (") + host + ")", wall, "target: their waits", waits, "ms");
    }
}

// Every run above is bounded in count; this bounds the whole.
constexpr int LIMITSECONDS = 240;

int runbenchmarks(int argc, char **argv) { return summary::main(argc, argv, LIMITSECONDS, report); }

} // namespace

int main(int argc, char **argv) {
    int master = -1, slave = -1;
    winsize ws = ptybench::size80x25();
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        fprintf(stderr, "no pseudo-terminal (%s): terminal host benchmarks skipped\n", strerror(errno));
        return runbenchmarks(argc, argv);
    }
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        close(master);
        close(slave);
        return runbenchmarks(argc, argv);
    }
    if (pid == 0) {
        close(master);
        onpty = setsid() >= 0 && ioctl(slave, TIOCSCTTY, 0) == 0;
        if (!onpty) fprintf(stderr, "cannot take the pty as controlling terminal (%s)\n", strerror(errno));
        close(slave);
        ptybench::terminalenv();
        _exit(runbenchmarks(argc, argv));
    }
    close(slave);
    summary::deadline(LIMITSECONDS + 10, pid);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    ptybench::terminal t;
    t.master = master;
    int st = 0;
    // the pty reads as closed while the child has no terminal open
    while (waitpid(pid, &st, WNOHANG) != pid)
        if (!t.pump(100)) usleep(10000);
    t.pump(0);
    fprintf(stderr, "pty: %zu bytes in %zu frames\n", t.bytes, t.frames.size());
    return WIFEXITED(st) ? WEXITSTATUS(st) : 1;
}
