// A terminal that stops reading (flow control, a slow link, a stopped
// tmux) is normal: the program waits for it however long, a signal still
// ends it with the terminal put back, and at the end the sequences that
// leave the viewing state arrive in full. The test is the terminal here,
// on a pseudo-terminal of its own, so that it decides when to read.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "harness.h"

using namespace e2e;

namespace {

constexpr char F6[] = "\x1b[17~";
constexpr char BEGINSYNC[] = "\x1b[?2026h";

class stalled {
public:
    explicit stalled(const char *binary) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            if (chdir(SAMPLES) != 0) _exit(99);
            setenv("TERM", "xterm-256color", 1);
            for (const char *v : {"COLORTERM", "NO_COLOR", "LUMORA_NOMOUSE", "COMSPEC", "PRN", "TMUX"}) unsetenv(v);
            execl(binary, binary, "*.DEB", static_cast<char *>(nullptr));
            _exit(127);
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        // the terminal's modes as the program found them, for the end
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        tcgetattr(slave, &before);
    }
    ~stalled() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    stalled(const stalled &) = delete;
    stalled &operator=(const stalled &) = delete;

    // Reads what has come, waiting up to ms for it.
    void pump(int ms) {
        pollfd pf{master, POLLIN, 0};
        if (poll(&pf, 1, ms) <= 0) return;
        char b[65536];
        ssize_t k;
        while ((k = read(master, b, sizeof b)) > 0) out.append(b, static_cast<size_t>(k));
    }
    // Reads until nothing came for quietms.
    bool settle(int quietms) {
        auto end = std::chrono::steady_clock::now() + PATIENCE;
        size_t seen = out.size();
        auto last = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            pump(10);
            auto now = std::chrono::steady_clock::now();
            if (out.size() != seen) {
                seen = out.size();
                last = now;
            } else if (now - last >= ms(quietms) && seen > 0) {
                return true;
            }
        }
        return false;
    }
    void send(const std::string &s) { ASSERT_EQ(write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    // Bytes the program wrote that the terminal has not read yet.
    int unread() {
        int n = 0;
        ioctl(master, FIONREAD, &n);
        return n;
    }
    bool alive() { return pid > 0 && waitpid(pid, &status, WNOHANG) == 0; }
    void signal(int sig) { kill(pid, sig); }
    // The exit status as a shell reports it (128 + n for signal n), reading
    // all the while.
    std::optional<int> waitexit() {
        auto end = std::chrono::steady_clock::now() + PATIENCE;
        while (std::chrono::steady_clock::now() < end) {
            pump(10);
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                pump(0);
                return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
            }
        }
        return std::nullopt;
    }
    // The terminal as found: modes, and the viewing state's sequences off
    // after the last frame.
    void expectrestored() {
        termios after{};
        tcgetattr(slave, &after);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        size_t frame = out.rfind(BEGINSYNC);
        ASSERT_NE(frame, std::string::npos);
        std::string tail = out.substr(frame);
        for (const char *seq : {"\x1b[?1003l", "\x1b[?1000l", "\x1b>", "\x1b[?25h", "\x1b[?1049l"})
            EXPECT_NE(tail.find(seq), std::string::npos) << "missing after the last frame began: ESC" << seq + 1;
    }

    std::string out;

private:
    int master = -1, slave = -1;
    pid_t pid = -1;
    int status = 0;
    termios before{};
};

// Stops reading while transitions are on their way, for longer than any
// write may once have waited.
void stall(stalled &t, std::chrono::milliseconds how) {
    for (int i = 0; i < 4; i++) t.send(F6);
    std::this_thread::sleep_for(how);
    // the terminal's side is full: the program has been waiting to write
    ASSERT_GE(t.unread(), 4000);
}

TEST(stalledterminal, isWaitedForAndTheShowGoesOn) {
    stalled t(LUMORA);
    ASSERT_TRUE(t.settle(700)) << "no first frame";
    stall(t, ms(3000));
    if (HasFatalFailure()) return;
    EXPECT_TRUE(t.alive()) << "the program gave up on a terminal that was only slow";
    ASSERT_TRUE(t.settle(700));
    EXPECT_TRUE(t.alive());
    t.send("\x1b");
    std::optional<int> code = t.waitexit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    t.expectrestored();
}

TEST(stalledterminal, aSignalStillEndsItWithTheTerminalRestored) {
    stalled t(LUMORA);
    ASSERT_TRUE(t.settle(700)) << "no first frame";
    stall(t, ms(1500));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(t.alive());
    t.signal(SIGTERM);
    std::optional<int> code = t.waitexit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 128 + SIGTERM);
    t.expectrestored();
}

} // namespace
