// The built lumora on a pseudo-terminal of 80x25 (TERM xterm-256color),
// read from the master side as a terminal would: how soon the first frame
// comes, what an idle viewer costs, and how fast and how cheaply
// auto-scroll runs at the fastest rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ptyterm.h"
#include "summary.h"

namespace {

using ptybench::cpuof;
using ptybench::nowms;
using ptybench::terminal;

// The BIOS clock: 1193180 / 65536 ticks a second.
constexpr double TICKSPERSEC = 1193180.0 / 65536.0;

std::string sample(const char *name) { return std::string(SAMPLES_DIR) + "/" + name; }

// From fork to the first complete frame: the first step of the first
// transition, sent whole (the clear and every cell). Also its size.
void BM_startup(benchmark::State &state) {
    std::vector<double> first;
    size_t firstbytes = 0;
    for (auto _ : state) {
        terminal t;
        std::string why;
        double t0 = nowms();
        if (!ptybench::spawn(t, {LUMORA_BIN, sample("*.DEB")}, why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        double end = t0 + 3000;
        while (t.frames.empty() && nowms() < end)
            if (!t.pump(50)) break;
        if (t.frames.empty()) {
            state.SkipWithError("lumora drew no frame on the pty");
            return;
        }
        first.push_back(t.frames[0] - t0);
        firstbytes = t.firstframebytes;
        state.SetIterationTime((t.frames[0] - t0) / 1000.0);
        state.PauseTiming();
        t.stop();
        state.ResumeTiming();
    }
    std::sort(first.begin(), first.end());
    state.counters["first_median_ms"] = first[first.size() / 2];
    state.counters["first_max_ms"] = first.back();
    state.counters["first_min_ms"] = first.front();
    state.counters["first_frame_bytes"] = static_cast<double>(firstbytes);
}
BENCHMARK(BM_startup)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Brings lumora up on a pair and waits until its picture and window are
// drawn and the output has gone quiet.
bool bringup(benchmark::State &state, terminal &t, const char *pair) {
    std::string why;
    if (!ptybench::spawn(t, {LUMORA_BIN, sample(pair)}, why)) {
        state.SkipWithError(why.c_str());
        return false;
    }
    if (t.settle(1000, 8000) < 0) {
        state.SkipWithError("lumora's picture did not come up on the pty");
        return false;
    }
    return true;
}

// An idle viewer on the demo (its first pair) for 10 s: CPU time,
// wakeups, and the bytes it writes.
void BM_idleviewer(benchmark::State &state) {
    for (auto _ : state) {
        terminal t;
        if (!bringup(state, t, "*.DEB")) return;
        size_t bytes0 = t.bytes;
        auto c0 = cpuof(t.pid);
        double w0 = nowms();
        t.drain(10000);
        auto c1 = cpuof(t.pid);
        double wall = nowms() - w0;
        state.SetIterationTime(wall / 1000.0);
        state.counters["cpu_pct"] = (c1.statms - c0.statms) / wall * 100.0;
        state.counters["cpu_pct_sched"] = (c1.schedms - c0.schedms) / wall * 100.0;
        state.counters["wakeups_per_s"] = static_cast<double>(c1.voluntary - c0.voluntary) / wall * 1000.0;
        state.counters["bytes_written"] = static_cast<double>(t.bytes - bytes0);
        t.stop();
    }
}
BENCHMARK(BM_idleviewer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Auto-scroll at delay 0 over the 174 lines of 2KEYS (a window of 16 rows):
// '+' takes the document's delay down to 0, F9 starts it; each step is one
// frame. The rate and CPU are taken between the 5th and the 5th-last step.
void BM_autoscroll(benchmark::State &state) {
    for (auto _ : state) {
        terminal t;
        if (!bringup(state, t, "2KEYS")) return;
        // the key buffer holds 15 keys, as the PC's did: the rate keys in
        // batches it can take
        for (int batch = 0; batch < 3; batch++) {
            t.send(std::string(10, '+'));
            t.settle(300, 3000);
        }
        size_t from = t.frames.size();
        t.send("\x1b[20~"); // F9
        // runs until the last page, where it stops by itself
        double end = nowms() + 20000;
        std::vector<ptybench::cputime> cpu;
        size_t seen = from;
        double quiet = nowms();
        while (nowms() < end) {
            if (!t.pump(10)) break;
            while (seen < t.frames.size()) {
                cpu.push_back(cpuof(t.pid));
                seen++;
                quiet = nowms();
            }
            if (seen > from && nowms() - quiet > 1000) break;
        }
        size_t steps = t.frames.size() - from;
        if (steps < 20) {
            state.SkipWithError("auto-scroll made fewer than 20 steps");
            return;
        }
        size_t a = from + 5, b = t.frames.size() - 5;
        double span = t.frames[b] - t.frames[a];
        double rate = static_cast<double>(b - a) / span * 1000.0;
        const auto &ca = cpu[a - from], &cb = cpu[b - from];
        state.SetIterationTime(span / 1000.0);
        state.counters["steps"] = static_cast<double>(steps);
        state.counters["lines_per_s"] = rate;
        state.counters["vs_ticks_pct"] = (rate / TICKSPERSEC - 1.0) * 100.0;
        state.counters["cpu_pct"] = (cb.statms - ca.statms) / span * 100.0;
        state.counters["cpu_pct_sched"] = (cb.schedms - ca.schedms) / span * 100.0;
        // the steps' spacing: the worst gap from one tick
        double worst = 0;
        for (size_t i = a + 1; i <= b; i++)
            worst = std::max(worst, std::abs(t.frames[i] - t.frames[i - 1] - 1000.0 / TICKSPERSEC));
        state.counters["worst_gap_dev_ms"] = worst;
        t.stop();
    }
}
BENCHMARK(BM_autoscroll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// Held to one frame at 60 Hz for the first screen, and to the BIOS
// clock's 18.2 ticks a second for auto-scroll's fastest rate.
void report(const summary::runs &r) {
    summary::line("first frame after start, median ms", summary::counter(r, "BM_startup/iterations:20/manual_time", "first_median_ms"),
                  "target: a 60 Hz frame", 16.667, "ms");
    summary::line("auto-scroll at the fastest rate, lines/s", summary::counter(r, "BM_autoscroll/iterations:1/manual_time", "lines_per_s"),
                  "target: the tick rate", TICKSPERSEC, "lines/s");
}

int main(int argc, char **argv) { return summary::main(argc, argv, 180, report); }
