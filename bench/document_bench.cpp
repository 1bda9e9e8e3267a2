// Loading a long document and drawing pages of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "summary.h"

#include "engine.h"
#include "headless.h"
#include "host.h"

namespace {

// The returned path names a real file that the caller must unlink; each benchmark does so after
// its loop.
std::string makedoc() {
    char tmpl[] = "/tmp/dpbench.XXXXXX";
    int fd = mkstemp(tmpl);
    std::string text = "20,60,3,11,31,0,0\r\n";
    for (int i = 0; i < 5000; i++) {
        // Colour escapes and a tab in each line keep the load from being measured on plain text
        // alone.
        text += "Line " + std::to_string(i) + " of the document, with \x1b[1;33mcolour\x1b[0m and a\ttab.\r\n";
    }
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) abort();
    close(fd);
    return tmpl;
}

void setup() {
    // The library may call a benchmark function several times while it settles the iteration
    // count, so the console is set up just once.
    static bool done = false;
    if (done) return;
    done = true;
    con::headless::install();
    textmode(C80);
    findvideo();
}

void BM_load5000(benchmark::State &state) {
    setup();
    std::string path = makedoc();
    for (auto _ : state) {
        if (!loaddoc(path.c_str())) state.SkipWithError("load failed");
        // Freeing sits inside the timed loop: the figure covers a load and its release, and lines
        // do not pile up between iterations.
        freelines(linecount);
    }
    unlink(path.c_str());
}
BENCHMARK(BM_load5000)->Unit(benchmark::kMicrosecond);

void BM_drawpage(benchmark::State &state) {
    setup();
    std::string path = makedoc();
    if (!loaddoc(path.c_str())) state.SkipWithError("load failed");
    int16_t top = 0;
    for (auto _ : state) {
        drawpage(top);
        benchmark::DoNotOptimize(videobuf[0]);
        // Steps through 0, 20, ... 3880 and back to 0, so 195 different pages are drawn in turn.
        top = static_cast<int16_t>((top + 20) % 3900);
    }
    state.SetItemsProcessed(state.iterations());
    freelines(linecount);
    unlink(path.c_str());
}
BENCHMARK(BM_drawpage)->Unit(benchmark::kNanosecond);

} // namespace

// No other program loads these documents: held to one frame at 60 Hz.
void report(const summary::runs &r) {
    // One frame at 60 Hz is 1/60 s, or 16667 us; the page line below gives the same span in ns.
    summary::line("load a 5000-line document, us", summary::realtime(r, "BM_load5000"), "target: a 60 Hz frame", 16667, "us");
    summary::line("draw a page, ns", summary::realtime(r, "BM_drawpage"), "target: a 60 Hz frame", 16667e3, "ns");
}

int main(int argc, char **argv) { return summary::main(argc, argv, 120, report); }
