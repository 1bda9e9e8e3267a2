// The console's host for tests: no terminal, a scripted input queue and a
// virtual clock that moves only when the program waits.
#include "headless.h"

#include <algorithm>
#include <deque>

#include "host.h"

namespace con::headless {

namespace {

// An event of the script and the virtual time it becomes visible.
struct scripted {
    int64_t at;
    event e;
};

class headlesshost : public host {
public:
    int64_t start = 0, clock = 0, idlesince = 0, limit = 3600LL * 1000000;
    std::deque<scripted> script;
    std::function<void()> watcher;
    std::string normal;
    int bellcount = 0, presentcount = 0;
    bool capable = false, reporting = false, mono = false;

    void enter() override {}
    void leave(const frame &f) override {
        reporting = false;
        bellcount += f.bells;
        // as the terminal host reprints: the rows above the cursor's, then
        // its row up to the cursor, which stays there
        for (int r = 1; r <= f.cury && r <= ROWS; r++) {
            std::string row;
            bool last = r == f.cury || r == ROWS;
            int end = last ? std::clamp(f.curx - 1, 0, COLS) : COLS;
            for (int c = 0; c < end; c++) row += static_cast<char>(f.cells[(r - 1) * 160 + c * 2]);
            if (last) {
                normal += row;
                break;
            }
            row.erase(row.find_last_not_of(' ') + 1);
            normal += row;
            normal += "\r\n";
        }
    }
    void present(const frame &f) override {
        presentcount++;
        bellcount += f.bells;
    }
    void pump() override {
        while (!script.empty() && script.front().at <= clock) {
            event e = script.front().e;
            script.pop_front();
            feed(e);
            idlesince = clock;
        }
    }
    void idle(int64_t untilus) override {
        if (watcher) watcher();
        if (!script.empty() && script.front().at < untilus) untilus = std::max(clock, script.front().at);
        // a wait for input alone ends when the next entry comes; with none
        // left it ends at the next tick, so that a test's last poll returns
        // and the starve limit still catches a loop that waits for ever
        if (untilus == FOREVER && script.empty()) {
            int64_t mid = midnightus();
            int64_t t = mid * TICKSPERDAY / DAYUS;
            untilus = clock + std::max<int64_t>(1, ((t + 1) * DAYUS + TICKSPERDAY - 1) / TICKSPERDAY - mid);
        }
        clock = std::max(clock, untilus);
        if (script.empty() && clock - idlesince > limit) throw starved();
        pump();
    }
    void sleep(int64_t us) override {
        if (us > 0) clock += us;
    }
    int64_t monous() override { return clock; }
    int64_t midnightus() override { return (start + clock) % DAYUS; }
    void normalwrite(const char *text, size_t len) override { normal.append(text, len); }
    bool teletype() override { return true; }
    void release() override {}
    void reclaim() override {}
    bool mousecapable() override { return capable; }
    void mousereport(bool on) override { reporting = on; }
    bool monochrome() override { return mono; }

    void add(scripted e) {
        if (e.at < 0) e.at = clock;
        // keep the script in time order; equal times keep their order
        auto it = script.end();
        while (it != script.begin() && (it - 1)->at > e.at) --it;
        script.insert(it, e);
    }
};

headlesshost *hh = nullptr;

headlesshost &self() {
    if (!hh) install();
    return *hh;
}

} // namespace

void install(int64_t clockus, bool mono) {
    delete hh;
    hh = new headlesshost();
    hh->start = clockus;
    con::install(hh);
    hh->mono = mono;
    freshconsole(mono);
}

void key(uint16_t code, int64_t atus) { self().add({atus, {event::KEY, code, 0}}); }
void mousemove(int col, int row, int64_t atus) { self().add({atus, {event::MOUSE, col, row}}); }
void mousebutton(int button, bool down, int64_t atus) { self().add({atus, {event::BUTTON, button, down ? 1 : 0}}); }
void mouseclick(int button, int64_t atus) {
    mousebutton(button, true, atus);
    mousebutton(button, false, atus);
}
void mousewheel(int notches, int64_t atus) { self().add({atus, {event::WHEEL, notches, 0}}); }
void setmouse(bool capable) { self().capable = capable; }

int64_t now() { return self().clock; }
int64_t midnight() { return self().midnightus(); }
int32_t ticks() { return static_cast<int32_t>(self().midnightus() * TICKSPERDAY / DAYUS); }
int64_t attick(int32_t tick) {
    headlesshost &h = self();
    int64_t mid = (static_cast<int64_t>(tick) * DAYUS + TICKSPERDAY - 1) / TICKSPERDAY;
    int64_t base = h.start % DAYUS;
    int64_t delta = mid - base;
    while (delta < 0) delta += DAYUS;
    return delta;
}

std::string normalscreen() { return self().normal; }
int bells() { return self().bellcount; }
int presents() { return self().presentcount; }
bool inviewing() { return viewing(); }
bool mousereporting() { return self().reporting; }
void starvelimit(int64_t us) { self().limit = us; }
void onidle(std::function<void()> fn) { self().watcher = std::move(fn); }

} // namespace con::headless
