// The transitions on a real clock: an effect should take its total wait and
// hardly more, since the copying within a step is tiny beside the step's
// wait. Also the cost of the copying alone, and of the pop-ups.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "engine.h"
#include "headless.h"
#include "host.h"

namespace {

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
class sleepinghost : public con::host {
public:
    explicit sleepinghost(bool carry) : inner(con::current()), catchup(carry) { con::install(this); }
    ~sleepinghost() override { con::install(inner); }

    void sleep(int64_t us) override {
        auto now = steady::now();
        if (!catchup) {
            std::this_thread::sleep_for(std::chrono::microseconds(us));
            return;
        }
        if (deadline < now) deadline = now;
        deadline += std::chrono::microseconds(us);
        std::this_thread::sleep_until(deadline);
    }
    void present(const con::frame &) override {}
    void enter() override { inner->enter(); }
    void leave(const con::frame &f) override { inner->leave(f); }
    void pump() override { inner->pump(); }
    void idle(int64_t untilus) override { inner->idle(untilus); }
    int64_t monous() override { return inner->monous(); }
    int64_t midnightus() override { return inner->midnightus(); }
    void normalwrite(const char *text, size_t len) override { inner->normalwrite(text, len); }
    bool teletype() override { return inner->teletype(); }
    void release() override { inner->release(); }
    void reclaim() override { inner->reclaim(); }
    bool mousecapable() override { return inner->mousecapable(); }
    void mousereport(bool on) override { inner->mousereport(on); }

private:
    con::host *inner;
    bool catchup;
    steady::time_point deadline{};
};

unsigned char images[2][IMAGEBYTES];

void setup() {
    static bool done = false;
    if (done) return;
    done = true;
    con::headless::install();
    textmode(C80);
    findvideo();
    for (int i = 0; i < IMAGEBYTES; i++) {
        images[0][i] = static_cast<unsigned char>(i * 7 + 1);
        images[1][i] = static_cast<unsigned char>(i * 13 + 5);
    }
}

// Wall time of one run against its total wait.
void BM_wall(benchmark::State &state, bool catchup) {
    setup();
    const effectcase &e = effects[state.range(0)];
    state.SetLabel(e.name);
    sleepinghost host(catchup);
    double worst = 0, sum = 0;
    int n = 0, flip = 0;
    for (auto _ : state) {
        auto t0 = steady::now();
        e.fx(images[flip ^= 1]);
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

// The copying alone: the headless clock does not sleep, so this is a whole
// effect's copies plus the console's work at each wait.
void BM_copies(benchmark::State &state) {
    setup();
    const effectcase &e = effects[state.range(0)];
    state.SetLabel(e.name);
    int flip = 0;
    for (auto _ : state) {
        e.fx(images[flip ^= 1]);
        benchmark::DoNotOptimize(videobuf[0]);
    }
    state.counters["per_step"] = benchmark::Counter(
        static_cast<double>(e.steps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_copies)->DenseRange(0, 10)->Unit(benchmark::kMicrosecond);

void BM_transition(benchmark::State &state) {
    setup();
    int flip = 0;
    for (auto _ : state) {
        transition(images[flip ^= 1]);
        benchmark::DoNotOptimize(videobuf[0]);
    }
}
BENCHMARK(BM_transition)->Unit(benchmark::kMicrosecond);

void BM_showhelp(benchmark::State &state) {
    setup();
    prog = static_cast<int>(state.range(0));
    for (auto _ : state) {
        con::headless::key(0x1E61);
        showhelp();
    }
}
BENCHMARK(BM_showhelp)->Arg(LUMORA)->Arg(VESPIN)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
