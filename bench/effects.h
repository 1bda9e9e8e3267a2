// The eleven transitions and the total each waits, for the benchmarks that
// time them against those waits, and the pictures they run between.
#pragma once

#include <string>
#include <vector>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine.h"
#include "host.h"

struct effectcase {
    const char *name;
    void (*fx)(const unsigned char *);
    int totalms;
};

inline const effectcase effects[11] = {
    {"charattr", fxcharattr, 800}, {"weave", fxweave, 800},     {"pushleft", fxpushleft, 800},
    {"pushdown", fxpushdown, 500}, {"scatter", fxscatter, 750}, {"vblinds", fxvblinds, 500},
    {"hblinds", fxhblinds, 300},   {"drop", fxdrop, 1100},      {"rings", fxrings, 260},
    {"comb", fxcomb, 500},         {"clock", fxclock, 500},
};

// A sample picture, or a pattern of its own where it cannot be loaded.
inline std::vector<unsigned char> image(const char *name) {
    std::vector<unsigned char> v(IMAGEBYTES);
    std::string path = std::string(SAMPLES_DIR) + "/" + name;
    if (!loadimage(path.c_str(), v.data()))
        for (int i = 0; i < IMAGEBYTES; i++) v[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7 + name[0]);
    return v;
}

// The console on the terminal host showing the first of two demo pictures,
// both returned; the blink is the terminal's, so that no blink phase draws
// between the effects.
inline std::pair<std::vector<unsigned char>, std::vector<unsigned char>> ontty() {
    setenv("LUMORA_BLINK", "sgr", 1);
    con::install(con::ttyhost());
    textmode(C80);
    _setcursortype(_NOCURSOR);
    findvideo();
    std::vector<unsigned char> a = image("1WELCOME.DEB"), b = image("2KEYS.DEB");
    memcpy(videobuf, a.data(), IMAGEBYTES);
    con::present();
    return {a, b};
}
