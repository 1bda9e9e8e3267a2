// Packaging: `make install PREFIX=...` puts both programs and both manual
// pages in place, and the pages render.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

struct output {
    int status;
    std::string text;
};

// Runs a shell command line; its standard output and, with err, its
// standard error too.
output run(const std::string &command, bool err = true) {
    std::string line = command + (err ? " 2>&1" : " 2>/dev/null");
    FILE *p = popen(line.c_str(), "r");
    if (!p) return {-1, ""};
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

bool executable(const std::string &path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) && (s.st_mode & S_IXUSR);
}

bool regular(const std::string &path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// One test: the release build behind it takes seconds, and every test of
// the suite runs in a process of its own.
TEST(install, makeInstallPutsBothProgramsAndRenderablePagesUnderThePrefix) {
    testing_support::scratch dir;
    auto prefix = [&](const std::string &rest) { return dir.file("prefix/" + rest); };
    // the make that runs the tests must not hand its job server down
    output made = run("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C '" SOURCE_DIR "' install BUILD='" +
                      dir.file("build") + "' PREFIX='" + dir.file("prefix") + "'");
    ASSERT_EQ(made.status, 0) << made.text;
    for (const char *p : {"bin/lumora", "bin/vespin"}) EXPECT_TRUE(executable(prefix(p))) << p;
    for (const char *p : {"share/man/man1/lumora.1", "share/man/man1/vespin.1"}) EXPECT_TRUE(regular(prefix(p))) << p;

    struct program {
        const char *name, *version;
    } programs[] = {{"lumora", "lumora 2.4\n"}, {"vespin", "vespin 2.5\n"}};
    for (const program &r : programs) {
        SCOPED_TRACE(r.name);
        output o = run("'" + prefix(std::string("bin/") + r.name) + "' --version </dev/null");
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.text, r.version);
        o = run("'" + prefix(std::string("bin/") + r.name) + "' --help </dev/null");
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.text.rfind(std::string("Usage: ") + r.name, 0), 0u) << o.text;
    }

    if (run("command -v man").status != 0) GTEST_SKIP() << "man is not installed: pages not rendered";
    struct page {
        const char *name;
        std::vector<std::string> words;
    } pages[] = {
        // single words: justification may widen the spaces between words
        {"lumora", {"LUMORA_NOMOUSE", "Mouse", "wheel", "ESC["}},
        {"vespin", {"Space", "foreground", "previous"}},
    };
    for (const page &r : pages) {
        SCOPED_TRACE(r.name);
        std::string file = prefix(std::string("share/man/man1/") + r.name + ".1");
        // warnings go to standard error: none may come
        output quiet = run("MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l '" + file + "' >/dev/null");
        EXPECT_EQ(quiet.status, 0);
        EXPECT_EQ(quiet.text, "");
        output o = run("MANWIDTH=80 MANPAGER=cat PAGER=cat man -l '" + file + "'", false);
        EXPECT_EQ(o.status, 0);
        std::vector<std::string> words = {"NAME", "SYNOPSIS", "OPTIONS", "KEYS", "FILES", "ENVIRONMENT",
                                          "EXIT STATUS", "--help", "--version", ".DEB", ".DET", "COMSPEC",
                                          "SHELL", "PRN", "COLORTERM", "NO_COLOR", "F1", "F10", "Esc"};
        words.insert(words.end(), r.words.begin(), r.words.end());
        for (const std::string &w : words) EXPECT_NE(o.text.find(w), std::string::npos) << w;
    }
    // and found by name under the prefix's manual path
    output found = run("MANPATH='" + prefix("share/man") + "' man -w vespin lumora");
    EXPECT_EQ(found.status, 0) << found.text;
    EXPECT_NE(found.text.find(prefix("share/man/man1/vespin.1")), std::string::npos) << found.text;
    EXPECT_NE(found.text.find(prefix("share/man/man1/lumora.1")), std::string::npos) << found.text;
}

// `make demo` builds what lumora needs and starts it: the commands `make
// -n demo` prints, run up to that start in a clean build folder, leave
// lumora and none of the web player, drift, the talk or the tests.
TEST(install, makeDemoBuildsOnlyLumoraThenStartsIt) {
    testing_support::scratch dir;
    std::string build = dir.file("build");
    std::string make = "cd '" SOURCE_DIR "' && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL ";
    output plan = run(make + "make -n demo BUILD='" + build + "' JOBS=4", false);
    ASSERT_EQ(plan.status, 0) << plan.text;
    std::vector<std::string> lines;
    std::istringstream in(plan.text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), build + "/lumora 'samples/*.DEB'");
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        output step = run("cd '" SOURCE_DIR "' && " + lines[i] + " </dev/null");
        ASSERT_EQ(step.status, 0) << lines[i] << "\n" << step.text;
    }
    EXPECT_TRUE(executable(build + "/lumora"));
    for (const char *p : {"drift", "vespin", "player/player-lumora.js", "webplayer/player-lumora.js", "talk.stamp",
                          "tests/drift_tests", "tests/install_tests"})
        EXPECT_FALSE(regular(build + "/" + p)) << p << " was built";
}

} // namespace
