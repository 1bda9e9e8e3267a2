/*
 * Starts an outside program with fork and execv, then polls it until it ends or its time is up.
 * chromium builds the first words of an argv, path first, to which a caller adds its own before
 * passing it to runprogram.
 */
#include "programs.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace exporttest {

bool installed(const std::string &path) { return access(path.c_str(), X_OK) == 0; }

int runprogram(const std::vector<std::string> &argv, const std::string &outfile, int seconds) {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int out = open(outfile.empty() ? "/dev/null" : outfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDWR);
        if (out >= 0) dup2(out, 1);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 2);
        }
        // its own group, so a browser's helpers end with it
        setpgid(0, 0);
        execv(args[0], args.data());
        // _exit and not exit, since the child holds a copy of the test's stdio buffers and atexit
        // handlers, which must not run twice.
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The negative pid names the whole process group and so reaches helpers too; the
            // waitpid after it reaps the child, which would otherwise stay a zombie.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> chromium(const std::string &profile) {
    std::vector<std::string> a = {"/usr/bin/chromium", "--headless", "--disable-gpu", "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update",
                                  "--disable-sync", "--user-data-dir=" + profile};
    if (geteuid() == 0) a.push_back("--no-sandbox");
    return a;
}

} // namespace exporttest
