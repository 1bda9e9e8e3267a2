// Runs a program to its end with a deadline, as the benchmarks that time
// whole commands need: its standard output kept, its wall time measured,
// and killed when it overruns so that no benchmark can hang.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace childbench {

struct result {
    int status = -1;   // exit status, or -1: did not run, killed or signalled
    bool timedout = false;
    double wallms = 0;
    std::string out;   // standard output (and error, when asked)
};

inline result run(const std::vector<std::string> &args, double timeoutms, bool witherror = false) {
    using steady = std::chrono::steady_clock;
    result r;
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return r;
    auto t0 = steady::now();
    pid_t pid = fork();
    if (pid < 0) {
        close(p[0]);
        close(p[1]);
        return r;
    }
    if (pid == 0) {
        dup2(p[1], 1);
        if (witherror) dup2(p[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        std::vector<char *> av;
        for (const std::string &a : args) av.push_back(const_cast<char *>(a.c_str()));
        av.push_back(nullptr);
        execvp(av[0], av.data());
        _exit(127);
    }
    close(p[1]);
    auto deadline = t0 + std::chrono::duration<double, std::milli>(timeoutms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
        if (left <= 0) {
            r.timedout = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd pf{p[0], POLLIN, 0};
        int k = poll(&pf, 1, static_cast<int>(left));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) continue;
        char b[4096];
        ssize_t n = read(p[0], b, sizeof b);
        if (n > 0) r.out.append(b, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    close(p[0]);
    // a program that closed its output may still run: the deadline holds
    int st = 0;
    while (waitpid(pid, &st, WNOHANG) == 0) {
        if (steady::now() >= deadline) {
            r.timedout = true;
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            break;
        }
        usleep(1000);
    }
    r.wallms = std::chrono::duration<double, std::milli>(steady::now() - t0).count();
    if (!r.timedout && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

} // namespace childbench
