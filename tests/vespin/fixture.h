// Shared by vespin's tests: a headless console in the viewing state, a
// document loaded the vespin way, and a watcher that looks at the screen
// whenever the program waits for a key.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support.h"

#include "engine.h"
#include "headless.h"
#include "host.h"

namespace vespintest {

namespace hl = con::headless;
using namespace testing_support;

constexpr int64_t SECOND = 1000000;

// The text of document line i; the window shows it from its first column.
inline std::string linetext(int i) {
    char buf[16];
    snprintf(buf, sizeof buf, "line %04d", i);
    return buf;
}

// A .DET file: the layout line, then n numbered lines.
inline std::string document(int n, int rows, int cols, int top, int left, int attr, int blink = 0) {
    std::string s = std::to_string(rows) + "," + std::to_string(cols) + "," + std::to_string(top) +
                    "," + std::to_string(left) + "," + std::to_string(attr) + "," +
                    std::to_string(blink) + ",0\r\n";
    for (int i = 0; i < n; i++) s += linetext(i) + "\r\n";
    return s;
}

// The number of the document line in screen row r at column c, or -1.
inline int lineat(int row, int col) {
    std::string t = rowtext(vram(), row, col, col + 8);
    if (t.compare(0, 5, "line ") != 0) return -1;
    int n = 0;
    for (int k = 5; k < 9; k++) {
        if (t[k] < '0' || t[k] > '9') return -1;
        n = n * 10 + (t[k] - '0');
    }
    return n;
}

// The viewing state as vespin's main leaves it before the first pair.
class vespinscreen : public ::testing::Test {
protected:
    scratch dir;

    void SetUp() override { restart(12LL * 3600 * SECOND); }

    // A fresh console with the clock at clockus since midnight.
    void restart(int64_t clockus) {
        hl::install(clockus);
        prog = VESPIN;
        textmode(C80);
        _setcursortype(_NOCURSOR);
        findvideo();
        _wscroll = 0;
    }
    void TearDown() override {
        hl::onidle(nullptr);
        con::shutdown();
    }

    // Runs fn at every wait for input, before the clock moves.
    void watch(std::function<void()> fn) { hl::onidle(std::move(fn)); }
};

} // namespace vespintest
