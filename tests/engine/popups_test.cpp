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

const unsigned char *at(const unsigned char *v, int row, int col) { return v + (row - 1) * 160 + (col - 1) * 2; }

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

// ---- the box as the tables describe it ------------------------------------

struct label {
    const char *text; // code page 437
    int col;          // box column of its first cell
};

struct itemrow {
    label left;
    const char *leftdesc;
    label right;
    const char *rightdesc;
};

const itemrow lumoraitems[] = {
    {{"PgDn", 4}, "Ahead 1 Page", {"F1", 33}, "This Help Box"},
    {{"PgUp", 4}, "Back 1 Page", {"F2", 33}, "DOS Shell"},
    {{"\x18 \xC4\x10", 4}, "Scroll Up 1 line", {"F5", 33}, "Previous File"},
    {{"\x19 \x11\xC4", 4}, "Scroll Down 1 line", {"F6", 33}, "Next File"},
    {{"+", 6}, "Faster DriftPager", {"F7", 33}, "HIDE (Blank Screen)"},
    {{"-", 6}, "Slower DriftPager", {"F8", 33}, "PRINT Text"},
    {{"*", 6}, "Resume Scroll Rate", {"F9", 33}, "DriftPager ON/OFF"},
    {{"ESC", 5}, "Exit Program", {"F1O", 33}, "Hi-Intensity ON/OFF"},
};

const itemrow vespinitems[] = {
    {{"PgDn", 4}, "Ahead 1 Page", {"F1", 33}, "This Help Box"},
    {{"PgUp", 4}, "Back 1 Page", {"F2", 33}, "DOS Shell"},
    {{"\x18 \x19", 4}, "Scroll line-by-line", {"F5", 33}, "Previous File"},
    {{"\xC4\x10", 5}, "Text Color Increment", {"F6", 33}, "Next File"},
    {{"\x11\xC4", 5}, "Text Color Decrement", {"F7", 33}, "HIDE (Blank Screen)"},
    {{"Spc", 4}, "Resume Initial Color", {"F8", 33}, "PRINT Text"},
    {{"+", 6}, "Faster DriftPager", {"F9", 33}, "DriftPager ON/OFF"},
    {{"-", 6}, "Slower DriftPager", {"F10", 33}, "Hi-Intensity ON/OFF"},
    {{"*", 6}, "Resume Scroll Rate", {"ESC", 33}, "Exit Program"},
};

struct boxspec {
    int program;
    const char *name;
    int top, rows;
    const char *title;
    int titlecol, titleend; // title attribute area ends here
    const itemrow *items;
    int nitems;
};

const boxspec boxes[] = {
    {LUMORA, "lumora", 6, 15, "LUMORA DriftPager V.2.4", 5, 31, lumoraitems, 8},
    {VESPIN, "vespin", 5, 16, "VESPIN DriftPager Displayer", 4, 30, vespinitems, 9},
};

void put(std::string &row, int col, const char *text) {
    for (int i = 0; text[i]; i++) row[col - 1 + i] = text[i];
}

void rule(std::string &row, char l, char h, char m, char r) {
    row[1] = l;
    for (int b = 3; b <= 59; b++) row[b - 1] = h;
    if (m) row[30] = m;
    row[59] = r;
}

// Characters of every box row; the two notice fields stay as '?'.
std::vector<std::string> boxtext(const boxspec &s) {
    std::vector<std::string> rows(s.rows, std::string(61, ' '));
    rule(rows[0], '\xC9', '\xCD', 0, '\xBB');
    put(rows[1], 2, "\xBA");
    put(rows[1], 60, "\xBA");
    put(rows[1], s.titlecol, s.title);
    put(rows[1], 36, "Press ANY KEY to go on");
    rule(rows[2], '\xCC', '\xCD', '\xCB', '\xB9');
    for (int i = 0; i < s.nitems; i++) {
        std::string &r = rows[3 + i];
        const itemrow &it = s.items[i];
        put(r, 2, "\xBA");
        put(r, 31, "\xBA");
        put(r, 60, "\xBA");
        put(r, it.left.col, it.left.text);
        put(r, 9, "-");
        put(r, 11, it.leftdesc);
        put(r, it.right.col, it.right.text);
        put(r, 37, "-");
        put(r, 39, it.rightdesc);
    }
    int lower = 3 + s.nitems + 1; // index of the lower panel's first row
    rule(rows[lower - 1], '\xC8', '\xCD', '\xCA', '\xBC');
    rule(rows[lower], '\xDA', '\xC4', '\xC2', '\xBF');
    std::string &n = rows[lower + 1];
    n = std::string(61, ' ');
    put(n, 2, "\xB3");
    put(n, 31, "\xB3");
    put(n, 60, "\xB3");
    for (int b = 3; b <= 30; b++) n[b - 1] = '?';
    for (int b = 32; b <= 59; b++) n[b - 1] = '?';
    rule(rows[lower + 2], '\xC0', '\xC4', '\xC1', '\xD9');
    return rows;
}

unsigned char boxattr(const boxspec &s, int t, int b) {
    int lower = 3 + s.nitems + 2; // box row of the lower panel's top
    if (t >= lower) return s.program == VESPIN && t == s.rows && b == 61 ? 0x1A : 0x19;
    if (b == 1 || b == 61) return 0x1E;
    if (t == 2) {
        if (b <= 3) return 0x13;
        if (b <= s.titleend) return 0x1A;
        if (b <= 34) return 0x13;
        if (b == 35) return 0x1A;
        if (b <= 57) return 0x17;
        return 0x13;
    }
    if (t == 1 || t == 3 || t == lower - 1) return 0x13;
    if (b == 2 || b == 9 || b == 31 || b == 37 || b == 60) return 0x13;
    if ((b >= 11 && b <= 30) || (b >= 39 && b <= 58)) return 0x1F;
    return 0x1E;
}

std::string hex(unsigned v) {
    char buf[8];
    snprintf(buf, sizeof buf, "%02X", v);
    return buf;
}

TEST_F(popups, HelpBoxShowsEveryCellOfItsTableWithAShadow) {
    for (const boxspec &s : boxes) {
        SCOPED_TRACE(s.name);
        prog = s.program;
        image before = busy();
        con::headless::key(KA);
        recorder rec;
        showhelp();
        ASSERT_FALSE(rec.presented.empty());
        const unsigned char *v = rec.presented.back().data();

        std::vector<std::string> text = boxtext(s);
        int notice = s.rows - 1; // box row of the notice fields
        for (int t = 1; t <= s.rows; t++) {
            int row = s.top + t - 1;
            std::string got = rowtext(v, row, 11, 71);
            std::string want = text[t - 1];
            if (t == notice)
                for (int b = 1; b <= 61; b++)
                    if (want[b - 1] == '?') got[b - 1] = '?';
            EXPECT_EQ(got, want) << "box row " << t;
            std::vector<unsigned char> attrs = rowattrs(v, row, 11, 71);
            for (int b = 1; b <= 61; b++)
                EXPECT_EQ(hex(attrs[b - 1]), hex(boxattr(s, t, b))) << "box row " << t << " column " << b;
        }

        // the notice fields say something, in plain characters
        for (int c1 : {13, 42}) {
            std::string field = rowtext(v, s.top + notice - 1, c1, c1 + 27);
            EXPECT_NE(field.find_first_not_of(' '), std::string::npos) << c1;
            for (char ch : field) EXPECT_TRUE(ch >= 32 && ch < 127) << field;
        }
        std::string notices = rowtext(v, s.top + notice - 1, 13, 70);
        EXPECT_NE(notices.find(s.name), std::string::npos) << notices;

        // shadow: one row below, two columns right; characters kept
        for (int r = 1; r <= 25; r++)
            for (int c = 1; c <= 80; c++) {
                bool inbox = r >= s.top && r <= 20 && c >= 11 && c <= 71;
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
                con::headless::install();
                textmode(C80);
                findvideo();
                prog = p;
                image before = busy();
                int64_t typed = 2000000;
                con::headless::key(k.bios, typed);
                con::headless::key(after.bios, typed + 1000000);
                popup();
                EXPECT_GE(con::headless::now(), typed) << "did not wait for the key";
                EXPECT_LT(con::headless::now(), typed + 1000000) << "waited past the first key";
                EXPECT_EQ(0, memcmp(videobuf, before.data(), 4000));
                if (p == LUMORA) {
                    uint16_t next = 0;
                    while (!next) next = getinput();
                    EXPECT_EQ(next, after.lumora);
                } else {
                    EXPECT_EQ(bioskey(0), after.bios);
                }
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
            mousepresent = static_cast<unsigned char>(mousereset() & 0xFF);
            ASSERT_TRUE(mousepresent);
            mousecursor(0);
            mousesetpos(320, 96);
            mouseratio(8, 4);
            image before = busy();
            m.act();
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
