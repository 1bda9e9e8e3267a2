// The eleven transitions and the total each waits, for the benchmarks that
// time them against those waits.
#pragma once

#include "engine.h"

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
