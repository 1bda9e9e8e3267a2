/*
 * Works out on the headless console what a program's viewer should show, and checks a tmux session
 * against it. firstpage loads a pair into the engine's globals and copies the drawn video memory
 * out before the console is shut down; waitfirstpage and shows turn such bytes into a screen and
 * poll the pane for it. The engine state is global, so shown and whilewaiting depend on what was
 * drawn there before.
 */
#include "expect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "engine.h"
#include "headless.h"
#include "host.h"

namespace e2e {

page firstpage(const std::string &debpath, program p) {
    con::headless::install();
    prog = p == program::lumora ? ::LUMORA : ::VESPIN;
    boldbit = 0;
    blinkbit = 0;
    char detpath[MAXPATH];
    pairpath(detpath, debpath.c_str(), ".DET");
    if (!loadimage(debpath.c_str(), ::screen) || !loaddoc(detpath))
        throw std::runtime_error("cannot load the pair " + debpath);
    findvideo();
    // The picture has to be in video memory before drawpage, which draws the page on top of it.
    memcpy(videobuf, ::screen, IMAGEBYTES);
    drawpage(0);
    page out;
    memcpy(out.vram.data(), videobuf, IMAGEBYTES);
    out.blink = blinkflag == 0;
    out.wintop = wintop;
    out.winleft = winleft;
    out.winrows = winrows;
    out.wincols = wincols;
    freelines(static_cast<int16_t>(p == program::lumora ? linecount : linecount - 1));
    con::shutdown();
    return out;
}

bool waitfirstpage(session &s, const std::string &debname, program p, colours mode, std::string &why) {
    page want = firstpage(std::string(SAMPLES) + "/" + debname, p);
    return s.waitscreen(pcscreen(want.vram.data(), want.blink, mode), why);
}

vram shown() {
    vram v;
    memcpy(v.data(), videobuf, IMAGEBYTES);
    return v;
}

vram whilewaiting(void (*show)(), uint16_t key) {
    vram during{};
    bool seen = false;
    con::headless::onidle([&] {
        if (!seen) during = shown();
        seen = true;
    });
    // The key is queued before show runs, because show blocks until it comes; the first idle call
    // inside show takes the picture.
    con::headless::key(key, con::headless::now() + 1000000);
    show();
    con::headless::onidle(nullptr);
    return during;
}

::testing::AssertionResult shows(session &s, const vram &v, bool blink, colours mode) {
    std::string why;
    if (s.waitscreen(pcscreen(v.data(), blink, mode), why)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

box bannerbox(const screen &got, const std::string &title, unsigned char attr, int width, colours mode,
              std::string &why) {
    box b;
    for (int r = 1; r <= got.rows; r++) {
        if (!b.top && got.at(r, 2).ch == U'┌') b.top = r;
        if (b.top && !b.bottom && got.at(r, 2).ch == U'└') b.bottom = r;
    }
    if (!b.top || !b.bottom) {
        why = "no banner box";
        return {};
    }
    bool titled = false;
    for (int r = b.top; r <= b.bottom; r++) {
        titled = titled || got.has(r, title);
        screen want = got;
        for (int c = 1; c <= width; c++) {
            // The wanted cell borrows the character found on the pane, so this comparison judges
            // colours alone; the title is checked separately.
            want.at(r, c) = pccell(0, attr, true, mode);
            want.at(r, c).ch = got.at(r, c).ch;
        }
        why += diff(want, got, {r, 1, r, width});
    }
    if (!titled) why += "no title " + title;
    if (!why.empty()) return {};
    return b;
}

void expectrestored(session &s) {
    session::modes m = s.terminal();
    EXPECT_FALSE(m.alternate);
    EXPECT_TRUE(m.cursor);
    EXPECT_FALSE(m.mouse);
    EXPECT_FALSE(m.keypad);
    EXPECT_EQ(s.sttyafter(), s.sttybefore());
}

} // namespace e2e
