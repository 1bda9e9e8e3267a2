// The seam between the DOS console and what it runs on: a real terminal
// (tty.cpp) or the headless host of the tests (headless.cpp). The console
// keeps all DOS state; a host only shows frames, brings input and keeps
// time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace con {

constexpr int COLS = 80;
constexpr int ROWS = 25;
constexpr int CELLS = COLS * ROWS;
constexpr int VIDBYTES = CELLS * 2;

// The BIOS day: the tick count runs from 0 to 1573039 and starts again at
// midnight (18.2065 ticks a second, 1193180/65536 Hz).
constexpr int32_t TICKSPERDAY = 1573040;
constexpr int64_t DAYUS = 86400LL * 1000000LL;

// Microseconds since local midnight by the system's clock, for the hosts
// whose day is the real one. A leap second is held at :59 so the day never
// runs past its end.
inline int64_t localmidnightus() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm lt {};
    localtime_r(&ts.tv_sec, &lt);
    int64_t s = (lt.tm_hour * 60 + lt.tm_min) * 60 + std::min(lt.tm_sec, 59);
    return std::min<int64_t>(s * 1000000 + ts.tv_nsec / 1000, DAYUS - 1);
}

// An idle wait with no time to end it.
constexpr int64_t FOREVER = INT64_MAX;

// What the terminal must show.
struct frame {
    const unsigned char *cells; // 4000 bytes, character then attribute
    int curx, cury;             // cursor, 1-based
    bool cursor;                // cursor visible
    bool blink;                 // bit 7: blink (true) or bright background
    bool mono;                  // monochrome adapter (mode 7)
    int bells;                  // bells rung since the last present
    // what the program says it shows (showdocument, showline): a
    // document's name (null for none) and its window's top line
    const char *name = nullptr;
    int top = 0;
};

class host {
public:
    virtual ~host() = default;

    // Into the viewing state (the first textmode): alternate screen, raw
    // input, cursor hidden.
    virtual void enter() = 0;
    // Out of it, terminal restored exactly, then rows 1 to f.cury of the
    // final frame reprinted on the normal screen in their colours.
    virtual void leave(const frame &f) = 0;
    // Show the frame; only what changed since the last one.
    virtual void present(const frame &f) = 0;

    // Take the input that has arrived, without waiting, and hand it to
    // the console with feedkey / feedmouse / feedbutton / feedwheel.
    virtual void pump() = 0;
    // Wait until input arrives or monotonic time reaches untilus (FOREVER:
    // input alone), then pump.
    virtual void idle(int64_t untilus) = 0;
    virtual void sleep(int64_t us) = 0;
    // Monotonic microseconds, and microseconds since local midnight.
    virtual int64_t monous() = 0;
    virtual int64_t midnightus() = 0;

    // Standard output outside the viewing state.
    virtual void normalwrite(const char *text, size_t len) = 0;
    // Whether printf in the viewing state goes into video memory (standard
    // output is the terminal) rather than to standard output.
    virtual bool teletype() = 0;

    // The command interpreter: hand the terminal over in line mode with the
    // cursor shown, and take it back with a full repaint.
    virtual void release() = 0;
    virtual void reclaim() = 0;

    // Whether the terminal can report the mouse, and switching it.
    virtual bool mousecapable() = 0;
    virtual void mousereport(bool on) = 0;

    // Whether the display is a monochrome adapter (mode 7); asked once the
    // viewing state is entered.
    virtual bool monochrome() = 0;
    // Before a program prints what only makes sense with a show to follow
    // (a shared show's addresses): ends it with the reason, as enter
    // would, when there is nothing to show on.
    virtual void check() {}
};

// The host in use; null until one is installed. The first textmode
// installs the default host when nothing else was installed.
host *current();
void install(host *h);

// Input from the host.
void feedkey(uint16_t bioscode);
void feedmouse(int col, int row);          // pointer over this cell, 1-based
void feedbutton(int button, bool down);    // 0 left, 1 right, 2 middle
void feedwheel(int notches);               // negative: up

// One piece of input as every host has it, and handing it to the feed
// above that it names.
struct event {
    enum kind : uint8_t { KEY, MOUSE, BUTTON, WHEEL };
    kind type;
    int a, b; // KEY: BIOS code; MOUSE: column, row; BUTTON: button, down; WHEEL: notches
    bool operator==(const event &) const = default;
};
void feed(const event &e);

// The current frame, and presenting it now.
frame snapshot();
void present();

// Leave the viewing state if in it (exit paths call this once).
void shutdown();
bool viewing();
// A fresh console, as at start: blank video memory (spaces in 07h), mode 3
// or, mono, 7; the key buffer and the mouse driver empty.
void freshconsole(bool mono);

// The terminal host (tty.cpp).
host *ttyhost();
// What a program runs on when nothing else was installed: the terminal
// (tty.cpp), or the page in the web player's build (web/web.cpp).
host *defaulthost();

// A host put in front of the installed one for as long as it lives: every
// call goes on to that one, except those a subclass takes over to watch.
class relay : public host {
public:
    relay() : inner(current()) { install(this); }
    ~relay() override { install(inner); }
    relay(const relay &) = delete;
    relay &operator=(const relay &) = delete;

    void enter() override { inner->enter(); }
    void leave(const frame &f) override { inner->leave(f); }
    void present(const frame &f) override { inner->present(f); }
    void pump() override { inner->pump(); }
    void idle(int64_t untilus) override { inner->idle(untilus); }
    void sleep(int64_t us) override { inner->sleep(us); }
    int64_t monous() override { return inner->monous(); }
    int64_t midnightus() override { return inner->midnightus(); }
    void normalwrite(const char *text, size_t len) override { inner->normalwrite(text, len); }
    bool teletype() override { return inner->teletype(); }
    void release() override { inner->release(); }
    void reclaim() override { inner->reclaim(); }
    bool mousecapable() override { return inner->mousecapable(); }
    void mousereport(bool on) override { inner->mousereport(on); }
    bool monochrome() override { return inner->monochrome(); }
    void check() override { inner->check(); }

protected:
    host *inner;
};

} // namespace con
