// lumora against hostile surroundings: names that a shell would take
// apart, interpreters that cannot start or would run a command, documents
// far larger than a presentation, crowded directories and special files
// named like pairs. Each must end as documented, in bounded time and
// memory, and nothing named in a name or a setting may ever run.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pairrun.h"
#include "support.h"

#include "engine.h"
#include "headless.h"
#include "host.h"
#include "entry.h"

using namespace testing_support;
namespace hl = con::headless;

namespace {

const uint16_t ESC = KESC, F5 = KF5, END = KEND;

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// kB from /proc/self/status ("VmRSS", "VmHWM").
long statuskb(const char *field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line[n] == ':') return atol(line.c_str() + n + 1);
    return -1;
}

// Starts a new peak of the resident set; false where the kernel will not.
bool resetpeak() {
    int fd = open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0) return false;
    bool ok = write(fd, "5", 1) == 1;
    close(fd);
    return ok;
}

// A case that hangs is killed by the alarm instead of holding up the suite.
struct deadline {
    explicit deadline(unsigned secs) { alarm(secs); }
    ~deadline() { alarm(0); }
};

class hostile : public pairrun {
protected:
    hostile() : pairrun("lumora", lumoramain) {}
    void TearDown() override {
        pairrun::TearDown();
        unsetenv("COMSPEC");
        unsetenv("SHELL");
    }
};

// ---- names -----------------------------------------------------------------

// Every name reaches the file system as it is; none is ever a command.
TEST_F(hostile, patternsAreNamesWhateverTheyHold) {
    const std::string mark = dir.file("PWNED");
    struct row {
        const char *what;
        std::string name;                // of the pair
        std::vector<std::string> args;   // "@" stands for the scratch directory
        int code;
        bool shows;
    } rows[] = {
        {"spaces", "with  space", {"@/with  space"}, 0, true},
        {"spaces and a wildcard", "with  space", {"@/with  sp*"}, 0, true},
        {"quotes", "it's \"q\"", {"@/it's \"q\""}, 0, true},
        {"semicolon", "a;touch " + mark, {"@/a;touch " + mark}, 4, false}, // its '/' makes a directory part that is not there
        {"semicolon in the name", "a;b", {"@/a;b"}, 0, true},
        {"command substitution", "$(touch PWNED)", {"@/$(touch PWNED)"}, 0, true},
        {"backquotes", "`touch PWNED`", {"@/`touch PWNED`"}, 0, true},
        {"wildcards around a semicolon", "x;y", {"@/*;*"}, 0, true},
        {"one leading dash", "-dash", {"@/-dash"}, 0, true},
        {"leading dashes after a directory", "--dash", {"@/--dash"}, 0, true},
        {"leading dashes after a lone --", "--dash", {"--", "--dash"}, 0, true},
        {"leading dashes alone are an option", "--dash", {"--dash"}, 2, false},
        {"a lone dash is a name", "-", {"-"}, 0, true},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0) << "relative patterns are looked up here";
    int n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        n++;
        if (r.shows) pair(r.name, n);
        std::vector<std::string> args;
        for (std::string a : r.args) {
            if (a[0] == '@') a = dir.path() + a.substr(1);
            args.push_back(a);
        }
        fresh();
        keys({ESC});
        deadline guard(30);
        EXPECT_EQ(run(args), r.code);
        EXPECT_EQ(shown, r.shows ? std::vector<int>{n} : std::vector<int>{});
        if (r.shows) {
            unlink(dir.file(r.name + ".deb").c_str());
            unlink(dir.file(r.name + ".det").c_str());
        }
        EXPECT_NE(access(mark.c_str(), F_OK), 0) << "a name ran as a command";
        EXPECT_NE(access("PWNED", F_OK), 0) << "a name ran as a command";
    }
    ASSERT_EQ(chdir(cwd), 0);
}

// The typed pattern is one word: what follows a space is never read.
TEST_F(hostile, aTypedPatternIsOneWord) {
    struct row {
        const char *what, *typed;
        int code;
    } rows[] = {
        {"command substitution", "$(reboot)", 0},
        {"semicolon and backquotes", "a;`id`", 0},
        {"up to the space", "with space", 4},
    };
    pair("$(reboot)", 1);
    pair("a;`id`", 2);
    pair("with space", 3);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        fresh();
        dir.write("typed", dir.path() + "/" + r.typed + "\n");
        ASSERT_NE(freopen(dir.file("typed").c_str(), "r", stdin), nullptr);
        keys({ESC});
        deadline guard(30);
        EXPECT_EQ(run({}), r.code);
        EXPECT_EQ(shown.size(), r.code == 0 ? 1u : 0u);
    }
    ASSERT_NE(freopen("/dev/null", "r", stdin), nullptr);
}

// ---- the interpreter -------------------------------------------------------

// COMSPEC, else SHELL, names a program that is started directly; whatever
// else it names gives "shell unsucessful" and the picture back, and no
// value is ever handed to /bin/sh.
TEST_F(hostile, oddInterpretersFailAndNeverRunACommand) {
    const std::string mark = dir.file("PWNED"), ran = dir.file("ran");
    auto script = [&](const std::string &name, const std::string &body, mode_t mode) {
        dir.write(name, body);
        chmod(dir.file(name).c_str(), mode);
        return dir.file(name);
    };
    const std::string good = script("my shell", "#!/bin/sh\necho ran >> '" + ran + "'\n", 0755);
    const std::string plain = script("plain", "#!/bin/sh\ntouch '" + mark + "'\n", 0644);
    const std::string bare = script("bare", "touch '" + mark + "'\n", 0755);
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0755), 0);
    struct row {
        const char *what;
        std::string comspec, shell;
        bool runs;
    } rows[] = {
        {"a directory", dir.path(), "", false},
        {"a file that may not be executed", plain, "", false},
        {"a script without #!", bare, "", false},
        {"a FIFO", fifo, "", false},
        {"a path that does not exist", dir.file("missing"), "", false},
        {"a command line with a path", "/bin/sh -c 'touch " + mark + "'", "", false},
        {"a command line", "sh -c 'touch " + mark + "'", "", false},
        {"command substitution", "$(touch " + mark + ")", "", false},
        {"a semicolon", "; touch " + mark, "", false},
        {"a name with spaces", good, "", true},
        {"SHELL when COMSPEC is empty", "", good, true},
        {"COMSPEC first, even when it cannot start", dir.path(), good, false},
        {"SHELL naming a directory", "", dir.path(), false},
    };
    std::vector<unsigned char> image = patternimage(3);
    static unsigned char aside[IMAGEBYTES];
    prog = LUMORA;
    textmode(C80);
    _setcursortype(_NOCURSOR);
    findvideo();
    _wscroll = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        unlink(ran.c_str());
        unsetenv("COMSPEC");
        unsetenv("SHELL");
        if (!r.comspec.empty()) setenv("COMSPEC", r.comspec.c_str(), 1);
        if (!r.shell.empty()) setenv("SHELL", r.shell.c_str(), 1);
        memcpy(screen, image.data(), IMAGEBYTES);
        memcpy(vram(), image.data(), IMAGEBYTES);
        // the transition draws aside, so the screen keeps what the shell left
        memset(aside, 0, sizeof aside);
        videobuf = aside;
        auto t0 = std::chrono::steady_clock::now();
        {
            deadline guard(30);
            dosshell();
        }
        double secs = since(t0);
        videobuf = vram();
        std::string second = r.runs ? "" : "shell unsucessful";
        EXPECT_EQ(rowtext(vram(), 2), second + std::string(80 - second.size(), ' '));
        EXPECT_EQ(memcmp(aside, image.data(), IMAGEBYTES), 0) << "the picture comes back";
        EXPECT_EQ(access(ran.c_str(), F_OK) == 0, r.runs);
        EXPECT_NE(access(mark.c_str(), F_OK), 0) << "the setting ran as a command";
        EXPECT_LT(secs, 5.0);
        EXPECT_EQ(_wscroll, 0);
    }
}

// ---- big documents ---------------------------------------------------------

// Writes head, then what more(buffer, i) adds for i = 0, 1, ... until the
// file has at least size bytes, a megabyte at a time.
void writebig(const std::string &path, const std::string &head, size_t size,
              const std::function<void(std::string &, size_t)> &more) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string buf = head;
    size_t written = 0, i = 0;
    while (written + buf.size() < size) {
        while (buf.size() < (1u << 20)) more(buf, i++);
        ASSERT_EQ(write(fd, buf.data(), buf.size()), static_cast<ssize_t>(buf.size()));
        written += buf.size();
        buf.clear();
    }
    close(fd);
}

// The loader keeps at most 3999 lines of 80 characters, so a document
// of any size costs the same time and memory.
TEST_F(hostile, hugeDocumentsLoadTheirFirstLinesOnly) {
    const size_t MB = 1u << 20;
    auto t0 = std::chrono::steady_clock::now();
    // 100 MB of numbered lines of 78 characters
    writebig(dir.file("many.det"), "24,80,1,1,31,0,0\r\n", 100 * MB, [](std::string &b, size_t i) {
        char line[96];
        snprintf(line, sizeof line, "L%07zu%70s\r\n", i, "");
        b += line;
    });
    // one line of 10 MB: A to Z over and over
    writebig(dir.file("wide.det"), "24,80,1,1,31,0,0\r\n", 10 * MB, [](std::string &b, size_t) {
        for (int k = 0; k < 26; k++) b += static_cast<char>('A' + k);
    });
    double made = since(t0);

    struct row {
        const char *file;
        int program;
        const char *last; // the start of the last document line
    } rows[] = {
        {"many.det", LUMORA, "L0003998"},
        {"many.det", VESPIN, "L0003998"},
        {"wide.det", LUMORA, nullptr},
        {"wide.det", VESPIN, nullptr},
    };
    bool peaks = resetpeak();
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.file) + (r.program == LUMORA ? " lumora" : " vespin"));
        hl::install();
        prog = r.program;
        textmode(C80);
        findvideo();
        long before = statuskb("VmRSS");
        if (peaks) resetpeak();
        auto t1 = std::chrono::steady_clock::now();
        int ok;
        {
            deadline guard(60);
            ok = loaddoc(dir.file(r.file).c_str());
        }
        double secs = since(t1);
        long peak = statuskb("VmHWM");
        ASSERT_EQ(ok, 1);
        int lines = r.program == LUMORA ? linecount : linecount - 1;
        EXPECT_EQ(lines, 3999);
        std::string first(linetable[0], 8), last(linetable[3998], 8);
        if (r.last) {
            EXPECT_EQ(first, "L0000000");
            EXPECT_EQ(last, r.last);
        } else {
            // 80 characters a line, read straight on through the long line
            EXPECT_EQ(first, "ABCDEFGH");
            EXPECT_EQ(last[0], 'A' + (3998 * 80) % 26);
        }
        // the last page shows the last line
        drawpage(static_cast<int16_t>(lines - winrows));
        EXPECT_EQ(rowtext(vram(), 24, 1, 8), last);
        fprintf(stdout, "%s %s: loaded in %.3f s, resident %ld kB before, peak %ld kB (%s)\n", r.file,
                r.program == LUMORA ? "lumora" : "vespin", secs, before, peak,
                peaks ? "peak of this load" : "peak of the process");
        EXPECT_LT(secs, 5.0);
        if (peaks) {
            EXPECT_LT(peak - before, 64 * 1024) << "kB taken by the load";
        }
        freelines(static_cast<int16_t>(r.program == LUMORA ? linecount : linecount - 1));
        con::shutdown();
    }
    fprintf(stdout, "big documents written in %.2f s\n", made);
}

// ---- crowded directories ---------------------------------------------------

TEST_F(hostile, aHundredThousandMatchesGiveTheFirstSixty) {
    const int FILES = 100000;
    auto t0 = std::chrono::steady_clock::now();
    pair("0000", 5); // first in name order, the one pair that loads
    char name[32];
    for (int i = 0; i < FILES; i++) {
        snprintf(name, sizeof name, "/f%06d.deb", i);
        int fd = open((dir.path() + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    double made = since(t0);
    // F5 from the first pair goes round to the 60th, an empty picture
    // that does not load: the run ends there
    keys({F5});
    long before = statuskb("VmRSS");
    bool peaks = resetpeak();
    auto t1 = std::chrono::steady_clock::now();
    int code;
    {
        deadline guard(120);
        code = run({dir.path() + "/*.*"});
    }
    double secs = since(t1);
    long peak = statuskb("VmHWM");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown, (std::vector<int>{5}));
    ASSERT_EQ(filecount, 60);
    EXPECT_EQ(std::string(filelist[0]), dir.path() + "/0000.deb");
    EXPECT_EQ(std::string(filelist[59]), dir.path() + "/f000058.deb");
    fprintf(stdout, "%d files made in %.2f s; lumora ran in %.2f s, resident %ld kB before, peak %ld kB\n", FILES + 2,
            made, secs, before, peak);
    EXPECT_LT(secs, 30.0);
    if (peaks) {
        EXPECT_LT(peak - before, 128 * 1024);
    }
}

// ---- special files ---------------------------------------------------------

// Only regular files are pictures or documents: a FIFO, a device or a
// directory named like one is never waited on.
TEST_F(hostile, specialFilesNamedLikePairsNeverHang) {
    auto fifo = [&](const std::string &name) { ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0644), 0); };
    auto link = [&](const std::string &to, const std::string &name) {
        ASSERT_EQ(symlink(to.c_str(), dir.file(name).c_str()), 0);
    };
    fifo("pipe.deb");
    fifo("pipe.det");
    pair("tube", 1, "");
    fifo("tube.det");
    pair("zero", 2, "");
    link("/dev/zero", "zero.det");
    pair("folder", 3, "");
    ASSERT_EQ(mkdir(dir.file("folder.det").c_str(), 0755), 0);
    fifo("hidden");
    link(dir.file("hidden"), "linked.deb");
    link("/dev/zero", "dev.deb");
    struct row {
        const char *what, *pattern;
        int code;
    } rows[] = {
        {"a FIFO picture is no match", "pipe", 4},
        {"a link to a FIFO is no match", "linked", 4},
        {"a device picture is no match", "dev", 4},
        {"a FIFO document ends the run quietly", "tube", 0},
        {"a device document ends the run quietly", "zero", 0},
        {"a directory document ends the run quietly", "folder", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        fresh();
        auto t0 = std::chrono::steady_clock::now();
        int code;
        {
            deadline guard(30);
            code = run({dir.file(r.pattern)});
        }
        EXPECT_EQ(code, r.code);
        EXPECT_TRUE(shown.empty()) << "no picture without its document";
        EXPECT_LT(since(t0), 5.0);
    }
}

} // namespace
