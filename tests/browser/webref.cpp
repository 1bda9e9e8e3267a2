// What the headless console shows for a run of lumora or vespin: the screen
// each time the program waits for input, with a scripted key or wheel notch
// given after each, so the browser tests compare the page with it byte for
// byte. Prints one JSON line a screen:
//   {"wait":true,"at":virtual us,"frames":changed frames so far,"screen":"hex"}
// and at the end the same with "end":exit code instead of "wait".
// Usage: webref-PROGRAM [--time T] [--keys K,K,...] PATTERN...
//   K: a BIOS key code in hex (5100), w+N / w-N for wheel notches, mC/R
//   the pointer over column C, row R, cN a click of button N (0 left,
//   1 right, 2 middle).
//   --time fixes what time() says, which seeds the program's random effects.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "headless.h"
#include "host.h"
#include "entry.h"

namespace {

time_t fixedtime = 0;

// Counts the frames presented that differ from the one before.
struct framecount : con::relay {
    unsigned char last[con::VIDBYTES] = {};
    int frames = 0;
    void present(const con::frame &f) override {
        if (memcmp(last, f.cells, sizeof last) != 0) {
            memcpy(last, f.cells, sizeof last);
            frames++;
        }
        inner->present(f);
    }
};
framecount *counter = nullptr;

struct finished {};

std::string hex(const unsigned char *cells) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < con::VIDBYTES; i++) {
        out += digits[cells[i] >> 4];
        out += digits[cells[i] & 15];
    }
    return out;
}

void record(const char *head) {
    con::frame f = con::snapshot();
    printf("{%s,\"at\":%lld,\"frames\":%d,\"screen\":\"%s\"}\n", head,
           static_cast<long long>(con::headless::now()), counter->frames, hex(f.cells).c_str());
}

} // namespace

// The program seeds rand from time(): a fixed time gives the page's effects.
extern "C" time_t time(time_t *t) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t v = fixedtime ? fixedtime : ts.tv_sec;
    if (t) *t = v;
    return v;
}

int main(int argc, char **argv) {
    std::vector<std::string> keys;
    std::vector<char *> args{argv[0]};
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--time") == 0 && i + 1 < argc) {
            fixedtime = static_cast<time_t>(atoll(argv[++i]));
        } else if (strcmp(argv[i], "--keys") == 0 && i + 1 < argc) {
            std::string list = argv[++i];
            for (size_t at = 0; at < list.size();) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                keys.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else {
            args.push_back(argv[i]);
        }
    }
    // as in the page: no command interpreter, the mouse there
    unsetenv("COMSPEC");
    unsetenv("SHELL");
    con::headless::install();
    con::headless::setmouse(true);
    framecount frames;
    counter = &frames;
    size_t next = 0;
    con::headless::onidle([&] {
        record("\"wait\":true");
        if (next >= keys.size()) throw finished();
        const std::string &k = keys[next++];
        if (k[0] == 'w') {
            con::headless::mousewheel(atoi(k.c_str() + 1));
        } else if (k[0] == 'm') {
            int col = 0, row = 0;
            sscanf(k.c_str() + 1, "%d/%d", &col, &row);
            con::headless::mousemove(col, row);
        } else if (k[0] == 'c') {
            con::headless::mouseclick(atoi(k.c_str() + 1));
        } else
            con::headless::key(static_cast<uint16_t>(strtoul(k.c_str(), nullptr, 16)));
    });
    int code;
    try {
        code = PROGRAMMAIN(static_cast<int>(args.size()), args.data());
    } catch (const finished &) {
        return 0;
    }
    con::shutdown();
    std::string head = "\"end\":" + std::to_string(code);
    record(head.c_str());
    return 0;
}
