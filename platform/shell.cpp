// The command interpreter: system("") hands the terminal to the user's
// interpreter and takes it back when it ends.
#include "console.h"
#include "internal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string findinpath(const char *name) {
    // A name with a slash is returned unchecked; if it cannot be run, execv in dossystem fails and
    // reports it.
    if (strchr(name, '/')) return name;
    const char *path = getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t i = 0;
    // The bound includes the size itself so that a PATH ending in a colon yields a last, empty
    // entry, which means the current directory.
    while (i <= dirs.size()) {
        size_t j = dirs.find(':', i);
        if (j == std::string::npos) j = dirs.size();
        std::string dir = dirs.substr(i, j - i);
        std::string full = (dir.empty() ? "." : dir) + "/" + name;
        struct stat sb;
        if (stat(full.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && access(full.c_str(), X_OK) == 0) return full;
        i = j + 1;
    }
    return std::string();
}

} // namespace

int dossystem(const char *command) {
    // only the interactive interpreter is asked for; commands are not run
    if (!command || *command) return -1;
    const char *shell = getenv("COMSPEC");
    if (!shell || !*shell) shell = getenv("SHELL");
    if (!shell || !*shell) return -1;
    // The lookup comes before the terminal is released, so a missing interpreter leaves the screen
    // alone.
    std::string path = findinpath(shell);
    if (path.empty()) return -1;

    con::present();
    con::flushprinter(true);
    con::host *h = con::current();
    if (h && con::st.viewing) h->release();

    int status = -1;
    int report[2];
    // The pipe tells whether execv worked: success closes the child's end through O_CLOEXEC and
    // the parent reads end of file, failure sends errno.
    if (pipe2(report, O_CLOEXEC) == 0) {
        struct sigaction ign{}, oldint{}, oldquit{};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        // Set before the fork, so that at no moment can a Ctrl-C meant for the interpreter end
        // this program.
        sigaction(SIGINT, &ign, &oldint);
        sigaction(SIGQUIT, &ign, &oldquit);
        pid_t pid = fork();
        if (pid == 0) {
            // Ignored signals and the signal mask survive execv, so both are reset for the
            // interpreter.
            signal(SIGINT, SIG_DFL);
            signal(SIGQUIT, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            close(report[0]);
            char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
            execv(path.c_str(), argv);
            int err = errno;
            ssize_t ignored = write(report[1], &err, sizeof err);
            (void)ignored;
            _exit(127);
        }
        // While the parent held this end open, the read below would never see end of file.
        close(report[1]);
        if (pid > 0) {
            int err = 0;
            ssize_t got;
            do got = read(report[0], &err, sizeof err);
            while (got < 0 && errno == EINTR);
            int ws = 0;
            while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
            }
            // 0 means the interpreter was started; its own exit status is not passed on.
            status = got > 0 ? -1 : 0;
        }
        close(report[0]);
        sigaction(SIGINT, &oldint, nullptr);
        sigaction(SIGQUIT, &oldquit, nullptr);
    }
    if (h && con::st.viewing) h->reclaim();
    return status;
}
