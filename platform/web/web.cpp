// The console's host in a web page: frames go to the page's canvas, keys
// come from the browser as the bytes a terminal would send and pass the
// terminal's own key decoder, and every wait hands the browser back its
// thread (Asyncify unwinds the program's stack and rewinds it later).
#include <emscripten.h>

#include <cstdlib>
#include <ctime>

#include "host.h"
#include "tty.h"

extern "C" {
// The page's side, in library.js.
void webenter(void);
void webpresent(const unsigned char *cells, int curx, int cury, int cursor, int blink, int bells);
void webleave(const unsigned char *cells, int curx, int cury, int cursor, int blink);
int webtake(int *out, int cap);
void webwait(double untilms, int input);
void webnormal(const char *text, int len);
void webmouse(int on);
}

namespace con {

namespace {

// What the page queues, three ints each.
enum { EVBYTE = 0, EVKEYEND = 1, EVMOVE = 2, EVBUTTON = 3, EVWHEEL = 4 };

class webhost : public host {
public:
    void enter() override {
        if (!registered) {
            // the program's return runs the exit handlers; the page keeps
            // the final screen
            atexit(shutdown);
            registered = true;
        }
        dec.reset();
        webenter();
    }

    void leave(const frame &f) override { webleave(f.cells, f.curx, f.cury, f.cursor, f.blink); }

    void present(const frame &f) override { webpresent(f.cells, f.curx, f.cury, f.cursor, f.blink, f.bells); }

    void pump() override { take(); }

    void idle(int64_t untilus) override {
        for (;;) {
            if (take() || monous() >= untilus) return;
            webwait(static_cast<double>(untilus) / 1000.0, 1);
        }
    }

    void sleep(int64_t us) override {
        int64_t end = monous() + us;
        // a wait already over still lets the page draw and take input
        do webwait(static_cast<double>(end) / 1000.0, 0);
        while (monous() < end);
    }

    int64_t monous() override { return static_cast<int64_t>(emscripten_get_now() * 1000.0); }

    int64_t midnightus() override { return localmidnightus(); }

    void normalwrite(const char *text, size_t len) override {
        webnormal(text, static_cast<int>(std::min<size_t>(len, 1u << 30)));
    }

    bool teletype() override { return true; }
    // no command interpreter in a page: the console never gets this far
    void release() override {}
    void reclaim() override {}
    bool mousecapable() override { return true; }
    void mousereport(bool on) override { webmouse(on ? 1 : 0); }
    // a page is a colour VGA
    bool monochrome() override { return false; }

private:
    tty::keydecoder dec;
    bool registered = false;

    // Hands what the page has queued to the console; true when anything came.
    bool take() {
        int ev[3 * 64];
        bool any = false;
        for (;;) {
            int n = webtake(ev, 64);
            if (n <= 0) break;
            for (int i = 0; i < n; i++) {
                int *e = ev + 3 * i;
                switch (e[0]) {
                case EVBYTE: {
                    char b = static_cast<char>(e[1]);
                    dec.feed(&b, 1, monous());
                    break;
                }
                case EVKEYEND:
                    // a browser key arrives whole: a lone ESC is the Esc
                    // key now, not after the terminal's wait
                    dec.expire(monous() + tty::keydecoder::ESCWAIT);
                    for (const event &k : dec.take()) feed(k);
                    break;
                case EVMOVE: feed({event::MOUSE, e[1], e[2]}); break;
                case EVBUTTON: feed({event::BUTTON, e[1], e[2]}); break;
                case EVWHEEL: feed({event::WHEEL, e[1], 0}); break;
                default: break;
                }
                any = true;
            }
        }
        return any;
    }
};

} // namespace

host *defaulthost() {
    static webhost *w = new webhost;
    return w;
}

} // namespace con
