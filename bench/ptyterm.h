// A pseudo-terminal standing in for the user's terminal: the benchmarks
// run a program on its slave side and read what the program writes from
// the master side, with the time each read came.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ptybench {

inline double nowms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

constexpr std::string_view BEGINSYNC = "\x1b[?2026h";
constexpr std::string_view ENDSYNC = "\x1b[?2026l";

// The terminal side: every byte read, and the time of each complete frame
// (a synchronized-output end, or a read outside the brackets: frames too
// small to tear go without them).
struct terminal {
    int master = -1;
    pid_t pid = -1;
    size_t bytes = 0;
    std::vector<double> frames; // ms, steady clock
    size_t firstframebytes = 0; // bytes up to the end of the first frame
    size_t matched = 0;         // bytes of ENDSYNC seen at the end of the last read
    size_t opening = 0;         // the same for BEGINSYNC
    bool open = false;          // inside the brackets

    // Reads what has arrived, waiting up to ms for the first byte.
    // False once the program has closed its side.
    bool pump(int ms) {
        pollfd pf{master, POLLIN, 0};
        if (poll(&pf, 1, ms) <= 0) return true;
        char b[65536];
        for (;;) {
            ssize_t k = read(master, b, sizeof b);
            if (k > 0) {
                double t = nowms();
                bytes += static_cast<size_t>(k);
                // the marker has no inner repeat, so a count of matched bytes
                // finds it across reads
                bool ended = false;
                for (ssize_t i = 0; i < k; i++) {
                    if (b[i] == BEGINSYNC[opening]) opening++;
                    else opening = b[i] == BEGINSYNC[0] ? 1 : 0;
                    if (opening == BEGINSYNC.size()) {
                        open = true;
                        opening = 0;
                    }
                    if (b[i] == ENDSYNC[matched]) matched++;
                    else matched = b[i] == ENDSYNC[0] ? 1 : 0;
                    if (matched == ENDSYNC.size()) {
                        if (frames.empty()) firstframebytes = bytes - static_cast<size_t>(k) + static_cast<size_t>(i) + 1;
                        frames.push_back(t);
                        matched = 0;
                        open = false;
                        ended = true;
                    }
                }
                if (!ended && !open && matched == 0 && opening == 0) {
                    if (frames.empty()) firstframebytes = bytes;
                    frames.push_back(t);
                }
                continue;
            }
            if (k < 0 && errno == EINTR) continue;
            if (k < 0 && errno == EAGAIN) return true;
            return false; // EIO: the slave side is closed
        }
    }
    // Reads for ms milliseconds.
    void drain(double ms) {
        double end = nowms() + ms;
        for (double t = nowms(); t < end; t = nowms())
            if (!pump(static_cast<int>(end - t) + 1)) return;
    }
    // Reads until no byte came for quietms, at most maxms; the time of the
    // last frame before the quiet, or -1.
    double settle(double quietms, double maxms) {
        double end = nowms() + maxms;
        size_t seen = bytes;
        double last = nowms();
        while (nowms() < end) {
            if (!pump(10)) break;
            if (bytes != seen) {
                seen = bytes;
                last = nowms();
            } else if (nowms() - last >= quietms) {
                return frames.empty() ? -1 : frames.back();
            }
        }
        return -1;
    }
    void send(std::string_view s) {
        while (!s.empty()) {
            ssize_t k = write(master, s.data(), s.size());
            if (k > 0) s.remove_prefix(static_cast<size_t>(k));
            else if (k < 0 && errno != EINTR && errno != EAGAIN) return;
        }
    }
    // Ends the program (SIGTERM restores the terminal) and reaps it.
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            for (int i = 0; i < 200; i++) {
                pump(5);
                int st;
                if (waitpid(pid, &st, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
            }
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
        if (master >= 0) close(master);
        master = -1;
    }
    ~terminal() { stop(); }
};

inline winsize size80x25() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    return ws;
}

// The environment of an xterm with 256 colours, without the settings
// that would change what the program draws.
inline void terminalenv() {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    unsetenv("NO_COLOR");
    unsetenv("LUMORA_NOMOUSE");
}

// Starts argv on a new 80x25 pty; false (and why) when there is none.
inline bool spawn(terminal &t, const std::vector<std::string> &args, std::string &why) {
    winsize ws = size80x25();
    int m = -1;
    pid_t pid = forkpty(&m, nullptr, nullptr, &ws);
    if (pid < 0) {
        why = std::string("no pseudo-terminal: ") + strerror(errno);
        return false;
    }
    if (pid == 0) {
        terminalenv();
        std::vector<char *> av;
        for (const std::string &a : args) av.push_back(const_cast<char *>(a.c_str()));
        av.push_back(nullptr);
        execv(av[0], av.data());
        _exit(127);
    }
    fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
    t.master = m;
    t.pid = pid;
    return true;
}

// CPU time of a process so far: user + system from /proc/<pid>/stat in
// clock ticks converted to ms, and the scheduler's own count in ms.
struct cputime {
    double statms = -1, schedms = -1;
    long voluntary = -1;
};

inline cputime cpuof(pid_t pid) {
    cputime c;
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    if (FILE *f = fopen(path, "r")) {
        char buf[1024];
        size_t n = fread(buf, 1, sizeof buf - 1, f);
        buf[n] = 0;
        fclose(f);
        // fields after the command name in parentheses
        if (const char *p = strrchr(buf, ')')) {
            unsigned long ut = 0, st = 0;
            if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st) == 2)
                c.statms = static_cast<double>(ut + st) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
        }
    }
    snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    if (FILE *f = fopen(path, "r")) {
        unsigned long long ns = 0;
        if (fscanf(f, "%llu", &ns) == 1) c.schedms = static_cast<double>(ns) / 1e6;
        fclose(f);
    }
    snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    if (FILE *f = fopen(path, "r")) {
        char line[256];
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "voluntary_ctxt_switches: %ld", &c.voluntary) == 1) break;
        fclose(f);
    }
    return c;
}

} // namespace ptybench
