// The help box and the message line: what they show, the shadow, the key
// that closes them, and the screen they leave behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recorder.h"
#include "support.h"

#include "engine.h"
#include "headless.h"

using namespace testing_support;

namespace {

using image = std::vector<unsigned char>;

// Points at the character byte of a cell; its attribute is the byte after it. Rows and columns
// count from 1, with 160 bytes to a row of 80 cells: row 25, column 65 is 24 * 160 + 64 * 2 = byte
// 3968.
const unsigned char *at(const unsigned char *v, int row, int col) { return v + (row - 1) * 160 + (col - 1) * 2; }

// Tests start on a fresh headless console in 80-column text mode with the mouse off, so only keys
// can close a pop-up unless a test turns the mouse on. prog and mousepresent are globals and are
// put back for the next test.
class popups : public ::testing::Test {
protected:
    void SetUp() override {
        con::headless::install();
        textmode(C80);
        findvideo();
        mousepresent = 0;
    }
    void TearDown() override {
        prog = LUMORA;
        mousepresent = 0;
        con::shutdown();
    }
    // A busy screen: every cell different from its neighbours.
    image busy() {
        image v = patternimage(5);
        memcpy(videobuf, v.data(), 4000);
        return v;
    }
};

// ---- the box as it looks ---------------------------------------------------

// Each box row as the reader sees it, and under it the cells' foreground
// colours in hex; the background is blue (1) in every cell.
struct boxrow {
    const char *text;
    // One hex digit per cell, so 61 for columns 11 to 71. The text beside it has more bytes than
    // cells, as its line characters take several in UTF-8, and goes through pc() before it is
    // compared.
    const char *colours;
};

// In a key row the edge blanks and the key names are E, the borders and the dash after the key are
// 3, and the descriptions are F.
const boxrow lumorabox[] = {
    {" ╔═════════════════════════════════════════════════════════╗ ",
     "E33333333333333333333333333333333333333333333333333333333333E"},
    {" ║  LUMORA DriftPager V.2.4        Press ANY KEY to go on  ║ ",
     "E33AAAAAAAAAAAAAAAAAAAAAAAAAAAA333A7777777777777777777777333E"},
    {" ╠════════════════════════════╦════════════════════════════╣ ",
     "E33333333333333333333333333333333333333333333333333333333333E"},
    {" ║ PgDn - Ahead 1 Page        ║ F1  - This Help Box        ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║ PgUp - Back 1 Page         ║ F2  - DOS Shell            ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║ ↑ ─► - Scroll Up 1 line    ║ F5  - Previous File        ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║ ↓ ◄─ - Scroll Down 1 line  ║ F6  - Next File            ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║   +  - Faster DriftPager   ║ F7  - HIDE (Blank Screen)  ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║   -  - Slower DriftPager   ║ F8  - PRINT Text           ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║   *  - Resume Scroll Rate  ║ F9  - DriftPager ON/OFF    ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║  ESC - Exit Program        ║ F1O - Hi-Intensity ON/OFF  ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ╚════════════════════════════╩════════════════════════════╝ ",
     "E33333333333333333333333333333333333333333333333333333333333E"},
    {" ┌────────────────────────────┬────────────────────────────┐ ",
     "9999999999999999999999999999999999999999999999999999999999999"},
    {" │ Mouse: move=line L/R=F5/F6 │ Version 2.4, lumora --help │ ",
     "9999999999999999999999999999999999999999999999999999999999999"},
    {" └────────────────────────────┴────────────────────────────┘ ",
     "9999999999999999999999999999999999999999999999999999999999999"},
};

// One row longer than lumorabox, so it starts a row higher to end on the same row. The very last
// cell is a blank in colour A, not 9: a blank's foreground does not show, but the comparison still
// covers it.
const boxrow vespinbox[] = {
    {" ╔═════════════════════════════════════════════════════════╗ ",
     "E33333333333333333333333333333333333333333333333333333333333E"},
    {" ║ VESPIN DriftPager Displayer     Press ANY KEY to go on  ║ ",
     "E33AAAAAAAAAAAAAAAAAAAAAAAAAAA3333A7777777777777777777777333E"},
    {" ╠════════════════════════════╦════════════════════════════╣ ",
     "E33333333333333333333333333333333333333333333333333333333333E"},
    {" ║ PgDn - Ahead 1 Page        ║ F1  - This Help Box        ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║ PgUp - Back 1 Page         ║ F2  - DOS Shell            ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║ ↑ ↓  - Scroll line-by-line ║ F5  - Previous File        ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║  ─►  - Text Color Increment║ F6  - Next File            ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║  ◄─  - Text Color Decrement║ F7  - HIDE (Blank Screen)  ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║ Spc  - Resume Initial Color║ F8  - PRINT Text           ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║   +  - Faster DriftPager   ║ F9  - DriftPager ON/OFF    ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║   -  - Slower DriftPager   ║ F10 - Hi-Intensity ON/OFF  ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ║   *  - Resume Scroll Rate  ║ ESC - Exit Program         ║ ",
     "E3EEEEEE3EFFFFFFFFFFFFFFFFFFFF3EEEEE3EFFFFFFFFFFFFFFFFFFFFE3E"},
    {" ╚════════════════════════════╩════════════════════════════╝ ",
     "E33333333333333333333333333333333333333333333333333333333333E"},
    {" ┌────────────────────────────┬────────────────────────────┐ ",
     "9999999999999999999999999999999999999999999999999999999999999"},
    {" │ Version 2.5, vespin --help │ Files shown once, in order │ ",
     "9999999999999999999999999999999999999999999999999999999999999"},
    {" └────────────────────────────┴────────────────────────────┘ ",
     "999999999999999999999999999999999999999999999999999999999999A"},
};

struct boxcase {
    int program;
    const char *name;
    int top; // screen row of the box's first row; the box ends on row 20
    const boxrow *rows;
    int count;
};

// Each box must satisfy top + count - 1 = 20: here 6 + 15 - 1 and 5 + 16 - 1. A row added to a
// picture needs count raised and top lowered with it.
const boxcase boxes[] = {
    {LUMORA, "lumora", 6, lumorabox, 15},
    {VESPIN, "vespin", 5, vespinbox, 16},
};

// The foreground of each cell in hex, '!' where the background is not blue.
std::string colours(const std::vector<unsigned char> &attrs) {
    std::string out;
    // The high four bits must be exactly 1, so a set blink bit also gives '!': 0x1E becomes E,
    // 0x9E becomes '!'. No expected string holds that mark, so it fails the comparison.
    for (unsigned char a : attrs) out += (a >> 4) == 1 ? "0123456789ABCDEF"[a & 0x0F] : '!';
    return out;
}

// Makes codes readable in failure messages. The buffer holds seven digits and the terminator,
// enough for the 8-bit and 16-bit values passed in.
std::string hex(unsigned v) {
    char buf[8];
    snprintf(buf, sizeof buf, "%02X", v);
    return buf;
}

TEST_F(popups, HelpBoxShowsItsPictureWithAShadow) {
    for (const boxcase &s : boxes) {
        SCOPED_TRACE(s.name);
        prog = s.program;
        image before = busy();
        // The key must be queued before the call, because showhelp returns only once the box is
        // closed. By then the screen is restored, so the box is read from the last frame that the
        // recorder, started beforehand, has taken.
        con::headless::key(KA);
        recorder rec;
        showhelp();
        ASSERT_FALSE(rec.presented.empty());
        const unsigned char *v = rec.presented.back().data();

        // The shadow conditions below have 20 built in as the last box row, so a picture that ends
        // elsewhere stops the test here.
        ASSERT_EQ(s.top + s.count - 1, 20);
        for (int t = 0; t < s.count; t++) {
            int row = s.top + t;
            EXPECT_EQ(rowtext(v, row, 11, 71), pc(s.rows[t].text)) << "screen row " << row;
            EXPECT_EQ(colours(rowattrs(v, row, 11, 71)), s.rows[t].colours) << "screen row " << row;
        }

        // shadow: one row below, two columns right; characters kept
        for (int r = 1; r <= 25; r++)
            for (int c = 1; c <= 80; c++) {
                bool inbox = r >= s.top && r <= 20 && c >= 11 && c <= 71;
                // The shadow is the box moved down and right, less what the box itself covers:
                // columns 13 to 73 of row 21, and columns 72 and 73 from the second box row on.
                // The cells beside the first box row, and columns 11 and 12 of row 21, keep their
                // own attribute.
                bool shadow = (r == 21 && c >= 13 && c <= 73) || (c >= 72 && c <= 73 && r > s.top && r <= 20);
                if (inbox) continue;
                EXPECT_EQ(at(v, r, c)[0], at(before.data(), r, c)[0]) << r << "," << c;
                unsigned char want = shadow ? 0x08 : at(before.data(), r, c)[1];
                EXPECT_EQ(at(v, r, c)[1], want) << r << "," << c;
            }

        EXPECT_EQ(0, memcmp(videobuf, before.data(), 4000)) << "screen not restored";
    }
}

TEST_F(popups, MessageLineCoversRow25Columns16To64) {
    const char *text = " Key pressed has no function, press F1 for help. ";
    for (int p : {LUMORA, VESPIN}) {
        SCOPED_TRACE(p);
        prog = p;
        image before = busy();
        con::headless::key(KA);
        recorder rec;
        nofunction();
        ASSERT_FALSE(rec.presented.empty());
        const unsigned char *v = rec.presented.back().data();
        EXPECT_EQ(rowtext(v, 25, 16, 64), text);
        std::vector<unsigned char> attrs = rowattrs(v, 25, 16, 64);
        // Columns 16 to 64 are 49 cells; only the blanks at either end, indexes 0 and 48, have
        // 0xCF. Going through hex makes a mismatch print as a number instead of a character.
        for (int i = 0; i < 49; i++) EXPECT_EQ(hex(attrs[i]), hex(i == 0 || i == 48 ? 0xCF : 0xCE)) << i;
        EXPECT_EQ(0, memcmp(v, before.data(), 24 * 160 + 15 * 2)) << "above and left of the message";
        EXPECT_EQ(0, memcmp(at(v, 25, 65), at(before.data(), 25, 65), 16 * 2)) << "right of it";
        EXPECT_EQ(0, memcmp(videobuf, before.data(), 4000)) << "screen not restored";
    }
}

// The key that closes a pop-up is used up, whatever it is, and only it:
// Esc does not end the program, F1 does not open the box again.
TEST_F(popups, TheClosingKeyIsUsedUpAndNothingElse) {
    struct keycase {
        uint16_t bios;    // as typed
        uint16_t lumora;  // what getinput makes of it
    };
    const keycase closing[] = {{KESC, 27}, {KF1, KF1}, {KA, 'a'}, {KPGDN, KPGDN}};
    const keycase after = {KF6, KF6}; // F6, typed next
    for (int p : {LUMORA, VESPIN})
        for (void (*popup)() : {showhelp, nofunction})
            for (const keycase &k : closing) {
                SCOPED_TRACE("prog " + std::to_string(p) + (popup == showhelp ? " help" : " message") +
                             " key " + hex(k.bios));
                // The key times below are fixed numbers, so each combination needs a console whose
                // clock has not yet reached them and whose queue is empty.
                con::headless::install();
                textmode(C80);
                findvideo();
                prog = p;
                image before = busy();
                int64_t typed = 2000000;
                // The keys are due at 2000000 and 3000000. A pop-up that closes on the first must
                // return between the two, which the clock checks after the call confirm.
                con::headless::key(k.bios, typed);
                con::headless::key(after.bios, typed + 1000000);
                popup();
                EXPECT_GE(con::headless::now(), typed) << "did not wait for the key";
                EXPECT_LT(con::headless::now(), typed + 1000000) << "waited past the first key";
                EXPECT_EQ(0, memcmp(videobuf, before.data(), 4000));
                // getinput returns 0 while nothing has arrived, so it is polled until F6 is due,
                // and it gives the engine's code. For vespin the key is read with bioskey(0),
                // which waits by itself and gives the BIOS code.
                if (p == LUMORA) {
                    uint16_t next = 0;
                    while (!next) next = getinput();
                    EXPECT_EQ(next, after.lumora);
                } else {
                    EXPECT_EQ(bioskey(0), after.bios);
                }
                // With both keys used up, bioskey(0) has nothing to wait for; the limit turns that
                // wait into the starved exception. If it returns a key instead, the pop-up has
                // left one behind.
                con::headless::starvelimit(100000);
                EXPECT_THROW(bioskey(0), con::headless::starved) << "a key too many was left";
            }
}

// In lumora a mouse action closes a pop-up as a key does; in vespin only
// a key does.
TEST_F(popups, MouseClosesPopupsInLumoraOnly) {
    struct mousecase {
        const char *name;
        void (*act)();
    };
    const mousecase actions[] = {
        {"left button", [] { con::headless::mouseclick(0, 1000000); }},
        {"right button", [] { con::headless::mouseclick(1, 1000000); }},
        // the terminal's first report only says where the pointer is
        {"move down", [] {
             // Seven rows down, from 13 to 20, with the column unchanged, so that only vertical
             // motion can close the box. The case after it goes eight rows up.
             con::headless::mousemove(41, 13, 1000000);
             con::headless::mousemove(41, 20, 1000000);
         }},
        {"move up", [] {
             con::headless::mousemove(41, 13, 1000000);
             con::headless::mousemove(41, 5, 1000000);
         }},
    };
    for (const mousecase &m : actions)
        for (int p : {LUMORA, VESPIN}) {
            SCOPED_TRACE(std::string(m.name) + (p == LUMORA ? " lumora" : " vespin"));
            con::headless::install();
            con::headless::setmouse(true);
            textmode(C80);
            findvideo();
            prog = p;
            // mousereset gives 0xFFFF when a driver answers and 0 when none does, so the low byte
            // is enough. The driver has to be switched on with setmouse before this, or the reset
            // finds none.
            mousepresent = static_cast<unsigned char>(mousereset() & 0xFF);
            ASSERT_TRUE(mousepresent);
            mousecursor(0);
            mousesetpos(320, 96);
            mouseratio(8, 4);
            image before = busy();
            m.act();
            // This key is what closes the box in vespin. In lumora the mouse action at 1000000
            // does so, leaving the clock short of 5000000 and the key unread for the bioskey call
            // below.
            con::headless::key(KA, 5000000);
            showhelp();
            if (p == LUMORA) {
                EXPECT_LT(con::headless::now(), 5000000);
                EXPECT_EQ(bioskey(0), KA) << "the key is still to come";
            } else {
                EXPECT_GE(con::headless::now(), 5000000);
            }
            EXPECT_EQ(0, memcmp(videobuf, before.data(), 4000));
        }
}

} // namespace
