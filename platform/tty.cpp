// The console's host on a real terminal: frames go to /dev/tty through the
// presenter, its bytes come back through the key decoder, and waiting is
// poll() on it, so an idle viewer sleeps between ticks.
#include "tty.h"

#include "share/share.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace con {

namespace {

using namespace con::tty;

bool isterm(const char *name) {
    const char *t = getenv("TERM");
    return t && strncmp(t, name, strlen(name)) == 0;
}

class ttyterminal : public host {
public:
    void enter() override {
        if (term::active()) return;
        colours c = colourmode(getenv("TERM"), getenv("COLORTERM"), getenv("NO_COLOR"));
        term::open(c, isterm("linux"));
        if (!pr) {
            pr = new presenter(c, features{}, backcolourerase(getenv("TERM")));
            pr->setblink(blinkmode(getenv("LUMORA_BLINK")));
        }
        // the kernel's default slack of 50 us on every timed wait adds 5% to
        // the effect made of 500 waits of 1 ms
        prctl(PR_SET_TIMERSLACK, 1UL);
        if (!registered) {
            atexit(onexit);
            registered = true;
        }
        // /dev/tty's own device number is not the terminal's, so ask whether
        // standard output is the terminal that controls this session
        onterminal = isatty(1) && tcgetsid(1) == getsid(0);
        term::enter();
        dec.reset();
        held.clear();
        resize();
    }

    void leave(const frame &f) override {
        if (!term::active()) return;
        term::keep(f);
        term::leave();
    }

    void present(const frame &f) override {
        if (!term::active()) return;
        if (term::takeresized()) resize();
        term::keep(f);
        draw(f);
        // a shared show's frame: handed over, never waited on
        share::publish(f);
    }

    void pump() override {
        if (!term::active()) return;
        service();
        readinput();
        dec.expire(monous());
        dispatch();
    }

    void idle(int64_t untilus) override {
        if (!term::active()) return;
        for (;;) {
            service();
            readinput();
            int64_t now = monous();
            dec.expire(now);
            if (dispatch() || now >= untilus) return;
            int64_t until = untilus;
            for (int64_t d : {dec.deadline(), pr->nextblink(now)})
                if (d >= 0 && d < until) until = std::max(d, now);
            wait(until == FOREVER ? -1 : until - now, true);
        }
    }

    void sleep(int64_t us) override {
        int64_t end = monous() + us;
        for (;;) {
            if (term::active()) service();
            int64_t now = monous();
            if (now >= end) return;
            int64_t until = end;
            int64_t b = term::active() ? pr->nextblink(now) : -1;
            if (b >= 0 && b < until) until = std::max(b, now);
            wait(until - now, false);
        }
    }

    int64_t monous() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    }

    int64_t midnightus() override { return localmidnightus(); }

    void normalwrite(const char *text, size_t len) override {
        while (len > 0) {
            ssize_t k = ::write(1, text, len);
            if (k > 0) {
                text += k;
                len -= static_cast<size_t>(k);
            } else if (k < 0 && errno == EINTR) {
                continue;
            } else {
                return;
            }
        }
    }

    bool teletype() override { return term::active() ? onterminal : isatty(1); }

    void check() override { term::check(); }

    void release() override {
        term::suspend();
        dec.reset();
    }

    void reclaim() override {
        term::resume();
        dec.reset();
        resize();
    }

    bool mousecapable() override { return mouseable(getenv("TERM")); }

    void mousereport(bool on) override { term::mouse(on); }

    // NO_COLOR (no-color.org): a display without colours is the PC's
    // monochrome adapter, the one such display the programs know.
    bool monochrome() override { return pr && pr->mode() == colours::mono; }

private:
    presenter *pr = nullptr;
    keydecoder dec;
    // keys typed while the terminal is too small wait until it is not
    std::vector<event> held;
    std::vector<uint16_t> remote;
    bool registered = false;
    bool onterminal = false;
    bool lost = false;
    int64_t blinkdue = -1; // when the blinking cells change phase next

    static void onexit() {
        shutdown();
        term::leave();
    }

    void resize() {
        winsize ws{};
        int c = COLS, r = ROWS;
        if (ioctl(term::fd(), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
            c = ws.ws_col;
            r = ws.ws_row;
        }
        pr->resize(c, r);
    }

    void draw(const frame &f) {
        std::string_view bytes = pr->render(f, monous());
        blinkdue = pr->nextblink(monous());
        if (!bytes.empty() && !term::writeall(bytes.data(), bytes.size())) lost = true;
    }

    // Resizes, a continue after a stop, a terminal gone.
    void service() {
        if (lost) {
            lost = false;
            exit(term::EXITLOST);
        }
        if (term::takeresized()) {
            resize();
            draw(term::kept());
        } else if (blinkdue >= 0 && monous() >= blinkdue) {
            draw(term::kept());
        }
    }

    void readinput() {
        char b[4096];
        for (int rounds = 0; rounds < 16; rounds++) {
            ssize_t k = ::read(term::fd(), b, sizeof b);
            if (k > 0) {
                dec.feed(b, static_cast<size_t>(k), monous());
                continue;
            }
            if (k < 0 && (errno == EAGAIN || errno == EINTR)) return;
            // end of file or an error: the terminal has gone away
            lost = true;
            return;
        }
    }

    bool dispatch() {
        std::vector<event> ev = dec.take();
        // the remote's buttons are typed keys like the terminal's
        remote.clear();
        share::takekeys(remote);
        for (uint16_t code : remote) ev.push_back(keyevent(code));
        if (pr->toosmall()) {
            for (const event &e : ev)
                if (e.type == event::KEY && held.size() < 64) held.push_back(e);
            return false;
        }
        bool any = !held.empty() || !ev.empty();
        for (const std::vector<event> *list : {&held, &ev})
            for (const event &e : *list) feed(e);
        held.clear();
        return any;
    }

    // Sleeps up to us microseconds (no limit when negative), woken by a
    // signal's note and, when input is wanted, by the terminal.
    void wait(int64_t us, bool input) {
        pollfd pf[3];
        int n = 0;
        if (input) pf[n++] = {term::fd(), POLLIN, 0};
        if (term::wakefd() >= 0) pf[n++] = {term::wakefd(), POLLIN, 0};
        if (input && share::wakefd() >= 0) pf[n++] = {share::wakefd(), POLLIN, 0};
        timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
        ppoll(pf, static_cast<nfds_t>(n), us < 0 ? nullptr : &ts, nullptr);
        term::drainwake();
    }
};

} // namespace

host *ttyhost() {
    static ttyterminal *t = new ttyterminal;
    return t;
}

host *defaulthost() { return ttyhost(); }

} // namespace con
