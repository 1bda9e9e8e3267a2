#include "fuzzsupport.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define FZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FZ_ASAN 1
#endif
#endif
#ifdef FZ_ASAN
// from the sanitizer run time; gcc ships no header for it
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *p);
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallochook)(const volatile void *, size_t),
                                                         void (*freehook)(const volatile void *));
#endif

#include "engine.h"
#include "headless.h"
#include "host.h"

namespace fz {

const char *current = nullptr;

namespace {

struct scratchdir {
    std::string dir;
    // Each input is written to a file and read back: in memory (tmpfs)
    // that costs a few microseconds, on a disk's file system a tenth of
    // a millisecond, as much as the rest of a small input's run.
    scratchdir() {
        std::error_code ec;
        const char *env = getenv("TMPDIR");
        std::string base = env && *env ? env : std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
        std::string tmpl = base + "/dpfuzz.XXXXXX";
        if (!mkdtemp(tmpl.data())) {
            tmpl = "/tmp/dpfuzz.XXXXXX";
            if (!mkdtemp(tmpl.data())) {
                perror("mkdtemp");
                abort();
            }
        }
        dir = tmpl;
    }
    ~scratchdir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

scratchdir &scratch() {
    static scratchdir s;
    return s;
}

} // namespace

const char *path(const char *name) {
    static std::string p[4];
    static int next = 0;
    std::string &slot = p[next++ % 4];
    // built in place: the slot's room is reused
    slot.assign(scratch().dir).append("/").append(name);
    return slot.c_str();
}

const char *put(const char *name, const uint8_t *data, size_t size) {
    const char *file = path(name);
    // Each name's file stays open for the run, rewritten and cut to the
    // input's length: an open and a close cost more than the write.
    static std::vector<std::pair<std::string, int>> open;
    int fd = -1;
    for (const auto &[n, d] : open)
        if (n == name) fd = d;
    if (fd < 0) {
        fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) fail("cannot write %s: %s", file, strerror(errno));
        open.emplace_back(name, fd);
    }
    for (size_t done = 0; done < size;) {
        ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot write %s: %s", file, strerror(errno));
        done += static_cast<size_t>(n);
    }
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) fail("cannot write %s: %s", file, strerror(errno));
    return file;
}

void console(bool mono) {
    con::headless::install(12LL * 3600 * 1000000, mono);
    textmode(C80);
    _setcursortype(_NOCURSOR);
    findvideo();
    _wscroll = 0;
}

void done() { con::shutdown(); }

#ifdef FZ_ASAN
namespace {
// The bytes this thread holds: the process's total moves with libFuzzer's
// and the run time's own threads, which made a leak check fail at random
// under load. initial-exec: a hook must not allocate its own counter.
__attribute__((tls_model("initial-exec"))) thread_local long long held = 0;
void onmalloc(const volatile void *, size_t n) { held += static_cast<long long>(n); }
void onfree(const volatile void *p) {
    if (p) held -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}
} // namespace
#endif

long long heapinuse() {
#ifdef FZ_ASAN
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(onmalloc, onfree) != 0;
    return hooked ? held : static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<long long>(mallinfo2().uordblks);
#endif
}

const target *findtarget(const char *name) {
    for (size_t i = 0; i < ntargets; i++)
        if (strcmp(targets[i].name, name) == 0) return &targets[i];
    return nullptr;
}

void fail(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    ::fprintf(stderr, "fuzz check failed: ");
    ::vfprintf(stderr, fmt, ap);
    ::fprintf(stderr, "\n");
    va_end(ap);
    if (current) ::fprintf(stderr, "input: %s\n", current);
    abort();
}

} // namespace fz
