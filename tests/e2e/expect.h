// What the programs should show, worked out without a terminal by the
// engine itself on the headless console: the pair's picture with its first
// page drawn, as video memory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "harness.h"

namespace e2e {

enum class program { lumora, vespin };

using vram = std::array<unsigned char, 4000>;

// Video memory of the headless console as it is now.
vram shown();
// The headless screen while a pop-up (showhelp, nofunction) waits for its
// closing key, which comes a second later; afterwards it is as before.
vram whilewaiting(void (*show)(), uint16_t key);

struct page {
    std::array<unsigned char, 4000> vram{};
    bool blink = true; // the setblink state the pair asks for
    int wintop = 0, winleft = 0, winrows = 0, wincols = 0;
};

// The picture of the pair whose .DEB is debpath, with the document's first
// page and page number line drawn as the program's viewer does at the start.
page firstpage(const std::string &debpath, program p);

// Waits until the pane shows, colours and all, the first page of the pair
// samples/<debname>; on timeout why holds the difference.
bool waitfirstpage(session &s, const std::string &debname, program p, colours mode, std::string &why);

// Waits until the pane shows v, colours and all, as mode draws them; a
// failure says how the pane differs.
::testing::AssertionResult shows(session &s, const vram &v, bool blink, colours mode = colours::cube256);

// After the program: the pane's terminal as it was found (normal screen,
// cursor on, mouse and keypad modes off, `stty -a` as before).
void expectrestored(session &s);

// The closing banner on the normal screen: a box from column 2 whose rows
// are, from column 1 for width columns, all in attr, one of them holding
// title. Its top and bottom rows; top 0 and why when it is not there.
struct box {
    int top = 0, bottom = 0;
};
box bannerbox(const screen &got, const std::string &title, unsigned char attr, int width, colours mode,
              std::string &why);

// Fixtures of the tests that run tmux: without it they skip.
class tmuxtest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!havetmux()) GTEST_SKIP() << "tmux is not installed";
    }
};

template <class P>
class tmuxparamtest : public ::testing::TestWithParam<P> {
protected:
    void SetUp() override {
        if (!havetmux()) GTEST_SKIP() << "tmux is not installed";
    }
};

} // namespace e2e
