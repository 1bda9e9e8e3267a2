// The viewer services of both programs: printing, the blank screen, the
// command interpreter and the blink switch.
#include <gtest/gtest.h>

#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support.h"

#include "engine.h"
#include "headless.h"
#include "host.h"

using namespace testing_support;
namespace hl = con::headless;

namespace {

const char *name(int p) { return p == LUMORA ? "lumora" : "vespin"; }

class services : public ::testing::Test {
protected:
    scratch dir;
    std::vector<unsigned char> image = patternimage(5);

    void SetUp() override {
        hl::install();
        prog = LUMORA;
        textmode(C80);
        _setcursortype(_NOCURSOR);
        findvideo();
        _wscroll = 0;
        mousepresent = 0;
        memcpy(screen, image.data(), IMAGEBYTES);
        setenv("PRN", dir.file("lp").c_str(), 1);
    }
    void TearDown() override {
        hl::onidle(nullptr);
        freelines(MAXLINES - 1);
        con::shutdown();
        prog = LUMORA;
        mousepresent = 0;
        unsetenv("PRN");
        unsetenv("COMSPEC");
        unsetenv("SHELL");
    }
    void load(int program, const std::string &text) {
        prog = program;
        freelines(MAXLINES - 1);
        dir.write("doc.det", text);
        ASSERT_EQ(loaddoc(dir.file("doc.det").c_str()), 1);
    }
    // The bytes that reached the printer: the console sends them at the
    // program's next wait.
    std::string printed() {
        printdoc();
        delay(0);
        std::string out = slurp(dir.file("lp"));
        unlink(dir.file("lp").c_str());
        return out;
    }
    // Prints to PRN over the picture and returns the notice row as the
    // program showed it while waiting; Esc closes the notice.
    std::string printnotice(const std::string &prn) {
        setenv("PRN", prn.c_str(), 1);
        memcpy(vram(), image.data(), IMAGEBYTES);
        std::string seen;
        hl::onidle([&] {
            if (seen.empty()) seen = rowtext(vram(), 25, 31, 50);
        });
        hl::key(KESC, hl::now() + 100000);
        printdoc();
        delay(0);
        hl::onidle(nullptr);
        return seen;
    }
    void withmouse() {
        hl::setmouse(true);
        mousepresent = static_cast<unsigned char>(mousereset() & 0xFF);
        ASSERT_NE(mousepresent, 0);
        mouseratio(8, 4);
        hl::mousemove(40, 12);
    }
};

// Three lines: plain, with colour escapes, with a tab and control
// characters; wincols 12 pads the short ones with spaces.
const char *const threelines = "3,12,2,2,31,0,0\n"
                               "Plain\n"
                               "\x1b[1;33mHi\x1b[0m\x1b[44mX\n"
                               "tab\there\x01\xB0\n";

TEST_F(services, printsThreeLinesOfEachProgram) {
    load(LUMORA, threelines);
    EXPECT_EQ(printed(), std::string("Plain       \v\r"
                                     "HiX \v\r"
                                     "tab here \xB0  \v\r"
                                     "\f"));
    load(VESPIN, threelines);
    EXPECT_EQ(printed(), std::string("Plain\xFA      \v\r"
                                     "\xFA[1;33mHi\xFA[0m\xFA[44mX\xFA\v\r"
                                     "tab\xFAhere\xFA\xB0\xFA \v\r"
                                     "\f"));
}

// Lines L000 to L(n-1), each exactly wincols long with its line feed.
std::string numbered(int rows, int n) {
    std::string text = std::to_string(rows) + ",5,2,2,31,0,0\n";
    char buf[16];
    for (int i = 0; i < n; i++) {
        snprintf(buf, sizeof buf, "L%03d\n", i);
        text += buf;
    }
    return text;
}

TEST_F(services, formFeedsAfterEveryFiftyFifthLineAndAtTheEnd) {
    // the first sheet takes lines 0 to 55, each later one 55 lines
    struct row { int lines; std::vector<int> feeds; } rows[] = {
        {3, {}}, {55, {}}, {56, {55}}, {57, {55}}, {110, {55}}, {111, {55, 110}}, {112, {55, 110}},
    };
    for (int p : {LUMORA, VESPIN}) {
        for (const row &r : rows) {
            load(p, numbered(2, r.lines));
            std::string want;
            char buf[16];
            for (int i = 0; i < r.lines; i++) {
                snprintf(buf, sizeof buf, "L%03d%c\v\r", i, p == LUMORA ? ' ' : '\xFA');
                want += buf;
                if (std::find(r.feeds.begin(), r.feeds.end(), i) != r.feeds.end()) want += '\f';
            }
            want += '\f';
            EXPECT_EQ(printed(), want) << name(p) << " " << r.lines << " lines";
        }
    }
}

TEST_F(services, fiftySixLinesEndWithTwoFormFeeds) {
    for (int p : {LUMORA, VESPIN}) {
        load(p, numbered(2, 56));
        std::string out = printed();
        std::string tail = p == LUMORA ? "L054 \v\rL055 \v\r\f\f" : "L054\xFA\v\rL055\xFA\v\r\f\f";
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << name(p);
        EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 2) << name(p);
        EXPECT_EQ(out.size(), 56u * 7 + 2) << name(p);
    }
}

TEST_F(services, lumoraLeavesEscapeSequencesOffThePaper) {
    struct row { const char *line; int cols; std::string want; } rows[] = {
        {"\x1b[31m\x1b[1mA\x1b[0mB\n", 1, "AB "},
        {"A\x1b[1mM\n", 1, "AM "},
        {"\x1bM X\n", 1, " X "},
        {"X\x1b[0m", 5, "X"},                      // a sequence right before the end
        {"A\x1b[1;3", 10, "A"},                    // no final letter: the rest is left out
        {"\x7f\x80\xfe\xff\x1f\n", 1, "\x7f\x80\xfe\xff  "},
    };
    for (const row &r : rows) {
        load(LUMORA, "1," + std::to_string(r.cols) + ",2,2,31,0,0\n" + r.line);
        EXPECT_EQ(printed(), r.want + "\v\r\f") << r.line;
    }
}

TEST_F(services, vespinPrintsAtMostEightyCharacters) {
    load(VESPIN, "1,100,1,1,31,0,0\nabc\n");
    EXPECT_EQ(printed(), "abc\xFA" + std::string(76, ' ') + "\v\r\f");
    load(LUMORA, "1,100,1,1,31,0,0\nabc\n");
    EXPECT_EQ(printed(), "abc " + std::string(96, ' ') + "\v\r\f") << "lumora has no limit";
}

TEST_F(services, printsLinesAsDrawingLeftThem) {
    const char *doc = "1,8,2,2,31,0,0\nab\ncd\n";
    load(LUMORA, doc);
    drawpage(0);
    // the drawn line ends at its line feed; the other keeps its padding
    EXPECT_EQ(printed(), std::string("ab\v\rcd      \v\r\f"));
    load(VESPIN, doc);
    drawpage(0);
    EXPECT_EQ(printed(), std::string("ab      \v\rcd\xFA     \v\r\f"));
}

TEST_F(services, aFailedPrintShowsTheNoticeAndLosesNothingElse) {
    load(LUMORA, threelines);
    EXPECT_EQ(printnotice(dir.file("no/such/dir/lp")), " Printer not ready. ");
    EXPECT_EQ(0, memcmp(vram(), image.data(), 4000)) << "the screen comes back";
}

// A destination that would block (a FIFO nobody opened, one whose reader
// never reads) is given about a second, then the notice shows and the
// viewer goes on; it never hangs in the kernel.
TEST_F(services, aPrinterThatWouldBlockShowsTheNotice) {
    for (bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "a reader that never reads" : "no reader");
        std::string fifo = dir.file(reader ? "slow" : "nobody");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        int rd = reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        // more than a pipe holds: 4000 lines of 80 characters
        std::string doc = "20,80,1,1,31,0,0\r\n";
        for (int i = 0; i < 4000; i++) doc += std::string(79, 'x') + "\r\n";
        load(LUMORA, doc);
        EXPECT_EQ(printnotice(fifo), " Printer not ready. ");
        EXPECT_EQ(0, memcmp(vram(), image.data(), 4000)) << "the screen comes back";
        if (rd >= 0) close(rd);
    }
}

TEST_F(services, blankScreenWaitsForF7Only) {
    for (int p : {LUMORA, VESPIN}) {
        hl::install();
        textmode(C80);
        prog = p;
        mousepresent = 0;
        memcpy(videobuf, image.data(), IMAGEBYTES);
        if (p == LUMORA) withmouse();
        textattr(0x9E);
        int64_t t = hl::now();
        for (uint16_t code : {KA, KESC, KF1, KF8, KF5, KF6, KF9, KSPACE})
            hl::key(code, t += 50000);
        hl::mousemove(40, 20, t += 50000);
        hl::mouseclick(0, t += 50000);
        hl::mouseclick(1, t += 50000);
        hl::mouseclick(2, t += 50000);
        hl::mousewheel(3, t += 50000);
        hl::starvelimit(1000000);
        EXPECT_THROW(blankscreen(), hl::starved) << name(p) << ": only F7 ends the wait";
        for (int i = 0; i < 2000; i++) {
            ASSERT_EQ(vram()[2 * i], ' ') << name(p) << " cell " << i;
            ASSERT_EQ(vram()[2 * i + 1], 0x8E) << name(p) << ": black background, the rest kept";
        }

        hl::key(KF3, hl::now() + 50000);
        hl::key(KF7, hl::now() + 100000);
        hl::key(KDOWN, hl::now() + 150000);
        blankscreen();
        EXPECT_EQ(0, memcmp(vram(), image.data(), 4000)) << name(p) << ": the picture comes back";
        EXPECT_EQ(bioskey(0), KDOWN) << name(p) << ": keys after F7 stay for the viewer";
        con::shutdown();
    }
}

// The interpreter: a script that notes it ran, one that cannot start,
// and none at all.
TEST_F(services, shellRunsTheInterpreterAndBringsThePictureBack) {
    std::string mark = dir.file("ran");
    dir.write("sh.sh", "#!/bin/sh\necho ran >> " + mark + "\n");
    chmod(dir.file("sh.sh").c_str(), 0755);
    const std::string script = dir.file("sh.sh");
    const char *lumoraprompt = "Type 'EXIT' to return to document   ";
    const char *vespinprompt = "Type 'EXIT' to resume document display";
    struct row { int program; std::string comspec, shell; bool runs; const char *prompt; } rows[] = {
        {LUMORA, "", script, true, lumoraprompt},
        {VESPIN, script, "", true, vespinprompt},
        {LUMORA, "", "", false, lumoraprompt},
        {VESPIN, "", "", false, vespinprompt},
        {LUMORA, "no-such-shell", "", false, lumoraprompt},
        {VESPIN, dir.file("missing.sh"), "", false, vespinprompt},
    };
    static unsigned char aside[IMAGEBYTES];
    for (const row &r : rows) {
        std::string what = std::string(name(r.program)) + " COMSPEC=" + r.comspec + " SHELL=" + r.shell;
        unlink(mark.c_str());
        unsetenv("COMSPEC");
        unsetenv("SHELL");
        if (!r.comspec.empty()) setenv("COMSPEC", r.comspec.c_str(), 1);
        if (!r.shell.empty()) setenv("SHELL", r.shell.c_str(), 1);
        prog = r.program;

        // the transition draws where videobuf points: aside, so that the
        // console's screen keeps what the shell left
        memcpy(vram(), image.data(), IMAGEBYTES);
        memset(aside, 0, sizeof aside);
        videobuf = aside;
        textattr(0x9E);
        dosshell();
        videobuf = vram();

        EXPECT_EQ(access(mark.c_str(), F_OK) == 0, r.runs) << what;
        EXPECT_EQ(0, memcmp(aside, image.data(), IMAGEBYTES)) << what << ": the picture comes back";
        EXPECT_EQ(rowtext(vram(), 1, 1, 80), std::string(r.prompt) + std::string(80 - strlen(r.prompt), ' ')) << what;
        std::string second = r.runs ? "" : "shell unsucessful";
        EXPECT_EQ(rowtext(vram(), 2, 1, 80), second + std::string(80 - second.size(), ' ')) << what;
        // lumora's shell is light grey; vespin's keeps the attribute
        unsigned char attr = r.program == LUMORA ? 0x17 : 0x9E;
        EXPECT_EQ(rowattrs(vram(), 1, 1, 80), std::vector<unsigned char>(80, attr)) << what;
        EXPECT_EQ(rowattrs(vram(), 25, 1, 80), std::vector<unsigned char>(80, attr)) << what;
        EXPECT_EQ(_wscroll, 0) << what;
        EXPECT_FALSE(con::snapshot().cursor) << what;
    }

    // and with the screen where it belongs, the picture is what shows
    unsetenv("COMSPEC");
    unsetenv("SHELL");
    dosshell();
    EXPECT_EQ(0, memcmp(vram(), image.data(), IMAGEBYTES));
}

TEST_F(services, setblinkUsesTheLowByte) {
    struct row { int flag; bool blink; } rows[] = {{0, false}, {1, true}, {0x100, false}, {0x101, true}};
    for (const row &r : rows) {
        setblink(r.blink ? 0 : 1);
        setblink(r.flag);
        EXPECT_EQ(con::snapshot().blink, r.blink) << r.flag;
    }
}

} // namespace
