// drift's help as a user reads it on an 80-column terminal.
#include <gtest/gtest.h>

#include "programs.h"
#include "support.h"

using testing_support::scratch;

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
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 79u) << r.command << ": " << text.substr(start, end - start);
        if (r.writes) {
            EXPECT_NE(text.find("[--quiet]"), std::string::npos) << r.command;
        }
    }
}
