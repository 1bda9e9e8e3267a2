// What the fuzz targets share: a scratch directory for the input file, a
// fresh console without a terminal, heap figures and a way to fail that
// libFuzzer records as a crash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fz {

// Writes the input under name in a scratch directory kept for the whole
// run and removed at exit; returns the file's path.
const char *put(const char *name, const uint8_t *data, size_t size);
// Another file's path in the same directory.
const char *path(const char *name);

// A fresh console in the viewing state with the video buffer found, as
// both programs set it up before their first pair.
void console(bool mono = false);
// Leaves the viewing state.
void done();

// Bytes in use on the heap; -1 when the allocator cannot tell.
long long heapinuse();

// Prints the reason (and the input being replayed, if any) and aborts.
[[noreturn]] void fail(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The replay driver names the input it runs, for the failure message.
extern const char *current;

// Every target's function, under a name of its own, in one binary: the
// replay driver takes the target's name first, a libFuzzer binary is run
// by a link named fuzz_TARGET. The table is made by the build.
struct target {
    const char *name;
    int (*run)(const uint8_t *data, size_t size);
};
extern const target targets[];
extern const size_t ntargets;
// The target called name, or null.
const target *findtarget(const char *name);

} // namespace fz

// For the checks of a target: libFuzzer's coverage and comparison tracing
// and the sanitizers' checks belong on the code under test. On the checks'
// loops over every cell they only slow each input down, and tracing would
// steer the search by the checks. What the checks hand to the C library is
// still checked by the sanitizers' interceptors.
#if defined(__clang__)
#define FZ_UNTRACED __attribute__((no_sanitize("coverage", "address", "undefined")))
#else
#define FZ_UNTRACED __attribute__((no_sanitize("address", "undefined")))
#endif

#define FZ_CHECK(cond, ...)                 \
    do {                                    \
        if (!(cond)) fz::fail(__VA_ARGS__); \
    } while (0)
