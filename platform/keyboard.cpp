// The BIOS key buffer and the keyboard reads on top of it.
#include "console.h"
#include "internal.h"

#include <deque>

namespace con {

namespace {
// The PC's type-ahead buffer held 15 keys and dropped (with a beep) a key
// that found it full: a burst of presses, each maybe a transition, can
// then keep Esc waiting only so long, and a paste is cut off.
constexpr size_t KEYBUFFER = 15;
std::deque<uint16_t> keys;
int pendingscan = -1; // the scan code getch owes after a 0

bool haskey() { return !keys.empty(); }
} // namespace

void feedkey(uint16_t bioscode) {
    if (keys.size() < KEYBUFFER) keys.push_back(bioscode);
}

void resetinput() {
    keys.clear();
    pendingscan = -1;
}

void waitanykey() {
    pollinput();
    for (;;) {
        if (takemouseaction()) return;
        if (haskey()) break;
        idlepoll();
    }
    keys.pop_front();
}

void pollinput() {
    present();
    flushprinter(true);
    if (st.viewing) hostp()->pump();
}

} // namespace con

int kbhit(void) {
    if (con::pendingscan >= 0) return 1;
    con::pollinput();
    if (!con::haskey()) con::idlepoll();
    return con::haskey() ? 1 : 0;
}

int getch(void) {
    if (con::pendingscan >= 0) {
        int scan = con::pendingscan;
        con::pendingscan = -1;
        return scan;
    }
    con::pollinput();
    while (!con::haskey()) con::idlepoll();
    uint16_t code = con::keys.front();
    con::keys.pop_front();
    int ch = code & 0xFF;
    if (ch == 0) {
        con::pendingscan = code >> 8;
        return 0;
    }
    return ch;
}

int bioskey(int cmd) {
    if (cmd == 1) {
        con::pollinput();
        if (!con::haskey()) con::idlepoll();
        if (!con::haskey()) return 0;
        uint16_t code = con::keys.front();
        return code == 0 ? -1 : code;
    }
    if (cmd == 0) {
        con::pollinput();
        while (!con::haskey()) con::idlepoll();
        uint16_t code = con::keys.front();
        con::keys.pop_front();
        return code;
    }
    return 0; // shift states: none held
}
