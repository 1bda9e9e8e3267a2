// drift's help as a user reads it on an 80-column terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "programs.h"
#include "support.h"

using testing_support::scratch;

// Runs the built program once per row; the empty command stands for a bare --help. The check on
// writes goes one way: a row with false is not tested for the absence of --quiet.
TEST(help, everyHelpFits79ColumnsAndNamesQuietWhereFilesAreWritten) {
    scratch dir;
    const struct {
        const char *command;
        bool writes;
    } rows[] = {{"", false},       {"new", true},    {"import", true},
                {"check", false},  {"export", true}, {"web", true},
                {"record", true}, {"relay", false}};
    for (const auto &r : rows) {
        std::vector<std::string> argv{DRIFT_PROGRAM};
        if (*r.command) argv.push_back(r.command);
        argv.push_back("--help");
        std::string out = dir.file("help.txt");
        ASSERT_EQ(exporttest::runprogram(argv, out, 30), 0) << r.command;
        std::string text = testing_support::slurp(out);
        EXPECT_FALSE(text.empty()) << r.command;
        size_t start = 0;
        // Newlines are left out of the length, so 79 characters plus the newline pass and 80 fail.
        // Lengths are bytes: a character of three UTF-8 bytes counts as three.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 79u) << r.command << ": " << text.substr(start, end - start);
        if (r.writes) {
            EXPECT_NE(text.find("[--quiet]"), std::string::npos) << r.command;
        }
    }
}

// The order of the commands matters: new makes the pair P that export, web and record then read.
TEST(help, everyCommandThatWritesTakesDashQAndThenSaysNothing) {
    scratch dir;
    dir.write("art.ans", "\x1b[1;31mred art\r\n");
    dir.write("talk.md", "# A\n\na\n");
    mkdir(dir.file("player").c_str(), 0755);
    dir.write("player/player-lumora.js", "var driftplayer = 1;");
    dir.write("player/player-vespin.js", "var driftplayer = 1;");
    // Set in this process so that the programs started from it inherit it, and unset at the end so
    // that later tests do not.
    setenv("DRIFT_PLAYER", dir.file("player").c_str(), 1);
    const std::vector<std::vector<std::string>> commands = {
        {"new", dir.file("P")},
        {"import", dir.file("art.ans"), "-o", dir.file("ART")},
        {"export", dir.file("P"), "-o", dir.file("p.png")},
        {"web", dir.file("P"), "-o", dir.file("show.html")},
        {"slides", dir.file("talk.md"), "-o", dir.file("show")},
        {"record", dir.file("P"), "-o", dir.file("p.cast")},
    };
    for (const auto &words : commands) {
        // The second spelling meets the files the first one left, which is why --force is added to
        // every run.
        for (const char *quiet : {"-q", "--quiet"}) {
            SCOPED_TRACE(words[0] + " " + quiet);
            std::vector<std::string> argv{DRIFT_PROGRAM};
            argv.insert(argv.end(), words.begin(), words.end());
            argv.insert(argv.end(), {quiet, "--force"});
            std::string out = dir.file("out.txt");
            EXPECT_EQ(exporttest::runprogram(argv, out, 60), 0);
            EXPECT_EQ(testing_support::slurp(out), "");
        }
    }
    // A command that did nothing would be silent too, so the files have to exist as well.
    for (const char *made : {"P.DEB", "ART.DEB", "p.png", "show.html", "show/01A.DEB", "p.cast"}) {
        struct stat st;
        EXPECT_EQ(stat(dir.file(made).c_str(), &st), 0) << made;
    }
    unsetenv("DRIFT_PLAYER");
}
