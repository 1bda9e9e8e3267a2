// The controlling terminal's modes and the signals around them. Every way
// out (return from main, exit, a terminating or fatal signal) puts the
// terminal back as it was found; the handlers do it themselves with
// async-signal-safe calls on state prepared in advance, because the
// program may be anywhere when they run.
#include "tty.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace con::tty::term {

namespace {

struct state {
    int fd = -1;
    int wake[2] = {-1, -1};
    termios saved{}, raw{};
    colours cmode = colours::ansi16;
    bool linuxconsole = false;
    volatile sig_atomic_t active = 0;   // in the viewing state
    volatile sig_atomic_t released = 0; // the interpreter has the terminal
    volatile sig_atomic_t mouse = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t deferred = 0; // a signal that came while released
    // the last frame presented, for the rows reprinted at the end
    unsigned char cells[VIDBYTES];
    int curx = 1, cury = 1;
    bool cursor = false, blink = true, mono = false;
};

state T;
char leavebuf[CELLS * CELLBYTES + 1024];
// The fault handlers run here, so that a stack overflow still gives the
// terminal back; sized for sanitizer builds, whose frames are larger.
alignas(16) char faultstack[256 * 1024];
struct sigaction before[NSIG];

// Signals that end the program, signals of faults, and the ones that only
// need a repaint; the handlers hold off all of these while they run.
constexpr int quitsigs[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int faultsigs[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int quietsigs[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT};

sigset_t quietset() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : quietsigs) sigaddset(&s, sig);
    return s;
}

// Blocks the quiet signals for its lifetime.
struct hold {
    sigset_t old;
    hold() {
        sigset_t s = quietset();
        sigprocmask(SIG_BLOCK, &s, &old);
    }
    ~hold() { sigprocmask(SIG_SETMASK, &old, nullptr); }
    hold(const hold &) = delete;
    hold &operator=(const hold &) = delete;
};

// The part of a frame still to go, so that a signal that ends the program
// in the middle of it can finish it before the sequences that leave.
const char *volatile inflight = nullptr;
volatile size_t inflightlen = 0;

// Waits for the terminal however long it takes: a stalled terminal (flow
// control, a slow link, a stopped tmux) is normal. Only a terminal that is
// gone gives up. With quittable, the ending signals may arrive meanwhile.
bool rawwrite(const char *p, size_t n, bool quittable = false) {
    while (n > 0) {
        ssize_t k = ::write(T.fd, p, n);
        if (k > 0) {
            p += k;
            n -= static_cast<size_t>(k);
        } else if (k < 0 && errno == EINTR) {
            continue;
        } else if (k < 0 && errno == EAGAIN) {
            pollfd pf{T.fd, POLLOUT, 0};
            sigset_t mask;
            sigprocmask(SIG_BLOCK, nullptr, &mask);
            if (quittable) {
                inflight = p;
                inflightlen = n;
                for (int sig : quitsigs) sigdelset(&mask, sig);
            }
            int r = ppoll(&pf, 1, nullptr, &mask);
            inflightlen = 0;
            if (r < 0 && errno != EINTR) return false;
            if (r > 0 && (pf.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
        } else {
            return false;
        }
    }
    return true;
}

void put(const char *s) { rawwrite(s, strlen(s)); }

void poke() {
    if (T.wake[1] >= 0) {
        ssize_t ignored = ::write(T.wake[1], "", 1);
        (void)ignored;
    }
}

// The viewing state's modes off, without the reprint: for a stop, and
// for the interpreter.
void modesoff() {
    if (T.mouse) put(MOUSEOFF);
    put(LEAVESEQ);
    // a handler must not wait behind the output queue
    tcsetattr(T.fd, TCSANOW, &T.saved);
}

void modeson() {
    tcsetattr(T.fd, TCSANOW, &T.raw);
    put(ENTERSEQ);
    if (T.mouse) put(MOUSEON);
}

void onquit(int sig) {
    int e = errno;
    if (T.released) {
        // Ctrl-C and Ctrl-\ in the interpreter are its own; an outside
        // end waits until the terminal is back
        if (sig == SIGTERM || sig == SIGHUP) T.deferred = sig;
        errno = e;
        return;
    }
    leave();
    reraise(sig);
    errno = e;
}

void onfault(int sig, siginfo_t *info, void *) {
    leave();
    sigaction(sig, &before[sig], nullptr);
    // a real fault happens again on return and reaches the previous
    // handler (or the default) with its true address; a sent one is re-sent
    if (info && info->si_code <= 0) reraise(sig);
}

void ontstp(int) {
    int e = errno;
    if (T.active && !T.released) modesoff();
    signal(SIGTSTP, SIG_DFL);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
    raise(SIGTSTP);
    // continued: SIGCONT's handler brings the modes back. An orphaned
    // process group (no job-control shell above it) is never stopped, and
    // no SIGCONT comes: carry on viewing at once.
    sigset_t pending;
    sigpending(&pending);
    if (!sigismember(&pending, SIGCONT)) {
        if (T.active && !T.released) modeson();
        T.resized = 1;
        poke();
    }
    sigprocmask(SIG_BLOCK, &s, nullptr);
    struct sigaction sa {};
    sa.sa_handler = ontstp;
    sa.sa_mask = quietset();
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, nullptr);
    errno = e;
}

void oncont(int) {
    int e = errno;
    if (T.active && !T.released) modeson();
    T.resized = 1;
    poke();
    errno = e;
}

void onwinch(int) {
    int e = errno;
    T.resized = 1;
    poke();
    errno = e;
}

void install(int sig, void (*fn)(int)) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sa.sa_mask = quietset();
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, &before[sig]);
    // a signal ignored when we started (nohup) stays ignored
    if (before[sig].sa_handler == SIG_IGN && fn != onwinch && fn != oncont)
        sigaction(sig, &before[sig], nullptr);
}

} // namespace

void reraise(int sig) {
    struct sigaction sa = before[sig];
    if (sa.sa_handler == SIG_IGN) sa.sa_handler = SIG_DFL;
    sigaction(sig, &sa, nullptr);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sig);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
    raise(sig);
}

namespace {

// /dev/tty open with its modes read; -1 after the reason and the exit.
int openterminal(termios &modes) {
    // a dumb terminal (an editor's shell buffer, a pipe viewer) would show
    // the escape sequences as text
    const char *term = getenv("TERM");
    if (term && strcmp(term, "dumb") == 0) {
        fprintf(stderr, "%s: this program needs a full-screen terminal, and TERM is dumb\n",
                program_invocation_short_name);
        exit(EXITNOTTY);
    }
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || tcgetattr(fd, &modes) != 0) {
        const char *why = strerror(errno);
        fprintf(stderr, "%s: this program needs a terminal, and /dev/tty cannot be used (%s)\n",
                program_invocation_short_name, why);
        exit(EXITNOTTY);
    }
    return fd;
}

} // namespace

void check() {
    if (T.fd >= 0) return;
    termios modes{};
    ::close(openterminal(modes));
}

void open(colours c, bool linuxconsole) {
    T.cmode = c;
    T.linuxconsole = linuxconsole;
    if (T.fd >= 0) return;
    int fd = openterminal(T.saved);
    T.fd = fd;
    T.raw = T.saved;
    cfmakeraw(&T.raw);
    T.raw.c_cc[VMIN] = 1;
    T.raw.c_cc[VTIME] = 0;
    if (pipe2(T.wake, O_NONBLOCK | O_CLOEXEC) != 0) T.wake[0] = T.wake[1] = -1;
    for (int sig : quitsigs) install(sig, onquit);
    install(SIGTSTP, ontstp);
    install(SIGCONT, oncont);
    install(SIGWINCH, onwinch);
    stack_t ss{};
    ss.ss_sp = faultstack;
    ss.ss_size = sizeof faultstack;
    bool altstack = sigaltstack(&ss, nullptr) == 0;
    for (int sig : faultsigs) {
        struct sigaction sa {};
        sa.sa_sigaction = onfault;
        sa.sa_mask = quietset();
        sa.sa_flags = static_cast<int>(SA_SIGINFO | SA_RESETHAND | (altstack ? SA_ONSTACK : 0u));
        sigaction(sig, &sa, &before[sig]);
    }
}

int fd() { return T.fd; }
int wakefd() { return T.wake[0]; }

void drainwake() {
    char b[64];
    while (T.wake[0] >= 0 && ::read(T.wake[0], b, sizeof b) > 0) {
    }
}

void enter() {
    hold h;
    modeson();
    T.active = 1;
    T.released = 0;
}

void suspend() {
    hold h;
    if (!T.active) return;
    if (T.mouse) put(MOUSEOFF);
    // the screen stays as last presented, the prompt written before the
    // hand-off on it and the cursor after the prompt
    put("\x1b[?2026l\x1b[?2004l\x1b>\x1b[0m\x1b[?25h");
    tcsetattr(T.fd, TCSADRAIN, &T.saved);
    T.released = 1;
}

void resume() {
    {
        hold h;
        if (!T.active) return;
        // a job-control shell may not have handed the foreground back
        if (tcgetpgrp(T.fd) != getpgrp()) {
            sigset_t s, old;
            sigemptyset(&s);
            sigaddset(&s, SIGTTOU);
            sigprocmask(SIG_BLOCK, &s, &old);
            tcsetpgrp(T.fd, getpgrp());
            sigprocmask(SIG_SETMASK, &old, nullptr);
        }
        modeson();
        T.released = 0;
    }
    int sig = T.deferred;
    if (sig) {
        T.deferred = 0;
        leave();
        reraise(sig);
    }
}

void leave() {
    hold h;
    if (!T.active) return;
    T.active = 0;
    if (inflightlen) {
        // a frame cut by the signal that brought us here: finish it, so
        // that no escape sequence is left half written
        size_t n = inflightlen;
        inflightlen = 0;
        rawwrite(inflight, n);
    }
    outbuf o{leavebuf, sizeof leavebuf};
    if (T.mouse) o.put(MOUSEOFF);
    o.put(LEAVESEQ);
    // the Linux console has no alternate screen: the picture is still there
    if (T.linuxconsole) o.put("\x1b[H\x1b[2J");
    frame f{T.cells, T.curx, T.cury, T.cursor, T.blink, T.mono, 0};
    reprint(o, f, T.cmode);
    rawwrite(leavebuf, o.n);
    tcsetattr(T.fd, TCSANOW, &T.saved);
    T.mouse = 0;
}

bool active() { return T.active; }

void keep(const frame &f) {
    hold h;
    memcpy(T.cells, f.cells, VIDBYTES);
    T.curx = f.curx;
    T.cury = f.cury;
    T.cursor = f.cursor;
    T.blink = f.blink;
    T.mono = f.mono;
}

frame kept() { return frame{T.cells, T.curx, T.cury, T.cursor, T.blink, T.mono, 0}; }

void mouse(bool on) {
    hold h;
    if ((T.mouse != 0) == on) return;
    T.mouse = on;
    if (T.active && !T.released) put(on ? MOUSEON : MOUSEOFF);
}


bool writeall(const char *p, size_t n) {
    hold h;
    return rawwrite(p, n, true);
}

bool takeresized() {
    if (!T.resized) return false;
    T.resized = 0;
    return true;
}

} // namespace con::tty::term
