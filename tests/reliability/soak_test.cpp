// lumora over the demo presentation for a long run on the virtual clock:
// every pair paged, its help box and message line called up and closed,
// auto-scroll run, then the next pair through a transition. The screen at
// each step must be what it was on the first round, pop-ups must give back
// what they covered, and the heap must not grow from round to round.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <vector>

#include "support.h"

#include "engine.h"
#include "headless.h"
#include "host.h"
#include "entry.h"

#if defined(__SANITIZE_ADDRESS__)
// the sanitizer's allocator keeps its own books; mallinfo2 sees none of it
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

using namespace testing_support;
namespace hl = con::headless;

namespace {

long long heapinuse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<long long>(mallinfo2().uordblks);
#endif
}

// What is done on each pair, and how long the viewer is left alone after
// each key (auto-scroll needs time to move).
struct step {
    uint16_t key;
    int64_t after;
    bool compare; // the screen then is the same on every round
};
constexpr int64_t MS = 1000;
const step steps[] = {
    {KPGDN, 50 * MS, true}, {KPGDN, 50 * MS, true}, {KPGUP, 50 * MS, true}, {KEND, 50 * MS, true},
    {KHOME, 50 * MS, true}, {KF1, 50 * MS, true},   {KSPACE, 50 * MS, true}, {KQ, 50 * MS, true},
    {KSPACE, 50 * MS, true}, {KF9, 4000 * MS, false}, {KF9, 50 * MS, false}, {KHOME, 50 * MS, true},
    {KF6, 0, false},
};
constexpr int NSTEPS = sizeof steps / sizeof steps[0];
constexpr int PAIRS = 4;

int rotations() {
    const char *s = getenv("SOAK_ROTATIONS");
    int n = s && *s ? atoi(s) : SOAK_ROTATIONS;
    return n < 101 ? 101 : n;
}

uint64_t fingerprint(const unsigned char *v) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < 4000; i++) h = (h ^ v[i]) * 1099511628211ull;
    return h;
}

std::string bottomrow() { return rowtext(vram(), 25); }

// The driver: runs at every idle poll of the program and, once the wait
// after the last key is over, checks the screen and gives the next key.
// Everything it keeps is allocated before the first measurement.
struct driver {
    int total;
    int round = 0, pair = 0, at = -1; // at: index of the last key given, -1 on entry
    int64_t waituntil = 0;
    bool done = false;
    std::array<uint64_t, PAIRS *(NSTEPS + 1)> seen{};
    uint64_t beforepopup = 0;
    long long heapstart = -1, heap100 = -1, heapend = -1;
    int mismatches = 0, popupfaults = 0;
    std::string firstfault;

    void fault(int &counter, const char *what) {
        if (counter++ == 0 && firstfault.empty()) {
            char buf[160];
            snprintf(buf, sizeof buf, "round %d pair %d after step %d: %s", round, pair, at, what);
            firstfault = buf;
        }
    }

    void poll() {
        if (done || hl::now() < waituntil) return;
        const unsigned char *v = vram();
        uint64_t fp = fingerprint(v);
        int slot = pair * (NSTEPS + 1) + at + 1;
        bool comparable = at < 0 || steps[at].compare;
        if (comparable) {
            if (round == 0)
                seen[slot] = fp;
            else if (seen[slot] != fp)
                fault(mismatches, "screen differs from the first round");
        }
        if (at >= 0) {
            uint16_t k = steps[at].key;
            if (k == KF1 || k == KQ) {
                if (fp == beforepopup) fault(popupfaults, "pop-up did not show");
                if (k == KQ && bottomrow().find("Key pressed has no function") == std::string::npos)
                    fault(popupfaults, "no message line");
            }
            if (k == KSPACE && fp != beforepopup) fault(popupfaults, "pop-up did not give the screen back");
        }
        if (at < 0 && pair == 0) {
            if (round == 0) heapstart = heapinuse();
            if (round == 100) heap100 = heapinuse();
            if (round == total) {
                heapend = heapinuse();
                hl::key(KESC);
                done = true;
                return;
            }
        }
        int next = at + 1;
        if (steps[next].key == KF1 || steps[next].key == KQ) beforepopup = fp;
        hl::key(steps[next].key);
        waituntil = hl::now() + steps[next].after;
        if (steps[next].key == KF6) {
            at = -1;
            if (++pair == PAIRS) {
                pair = 0;
                round++;
            }
        } else {
            at = next;
        }
    }
};

TEST(soak, demoRotationsKeepTheScreenAndTheHeapSteady) {
    hl::install();
    driver d;
    d.total = rotations();
    hl::onidle([&d] { d.poll(); });
    std::string pattern = std::string(SAMPLES_DIR) + "/*.DEB";
    std::vector<char> arg(pattern.begin(), pattern.end());
    arg.push_back('\0');
    char name[] = "lumora";
    char *argv[] = {name, arg.data(), nullptr};

    auto t0 = std::chrono::steady_clock::now();
    int code = lumoramain(2, argv);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    hl::onidle(nullptr);
    int64_t virtualus = hl::now();
    con::shutdown();

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(d.done) << "the run ended in round " << d.round;
    EXPECT_EQ(d.mismatches, 0) << d.firstfault;
    EXPECT_EQ(d.popupfaults, 0) << d.firstfault;
    fprintf(stdout, "soak: %d rotations of %d pairs, %.1f s (%.0f virtual s); heap in use %lld at start, %lld after 100, "
           "%lld at the end\n",
           d.total, PAIRS, secs, virtualus / 1e6, d.heapstart, d.heap100, d.heapend);
    // the same pair is loaded at all three points: the same buffers
    EXPECT_LE(d.heap100 - d.heapstart, 16 * 1024);
    EXPECT_LE(d.heapend - d.heap100, 4 * 1024);
}

} // namespace
