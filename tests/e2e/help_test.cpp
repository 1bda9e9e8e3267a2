// Every --help as a user prints it: on an 80-column terminal no line may
// wrap. drift's commands are taken from the list drift --help prints, so a
// command added to drift is checked without a change here.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

using namespace e2e;

namespace {

struct printed {
    int status = -1;
    std::string text;
};

// The program's standard output with these words (no shell); standard
// input and error are not its help.
printed helpof(const std::vector<std::string> &argv) {
    std::string line;
    for (const std::string &a : argv) line += "'" + a + "' ";
    line += "</dev/null 2>/dev/null";
    printed p;
    FILE *f = popen(line.c_str(), "r");
    if (!f) return p;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) p.text.append(buf, n);
    int status = pclose(f);
    p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return p;
}

// Columns a line takes: UTF-8 characters, a tab to the next multiple of 8.
size_t columns(const std::string &line) {
    size_t n = 0;
    for (unsigned char c : line) {
        if (c == '\t')
            n = (n / 8 + 1) * 8;
        else if ((c & 0xC0) != 0x80)
            n++;
    }
    return n;
}

// The lines of text wider than 79 columns, each with its width.
std::vector<std::string> toowide(const std::string &text) {
    std::vector<std::string> wide;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (columns(line) > 79) wide.push_back(std::to_string(columns(line)) + ": " + line);
    return wide;
}

// The commands drift --help lists: its lines "  drift NAME ..." whose name
// is not an option.
std::vector<std::string> driftcommands(const std::string &help) {
    std::vector<std::string> names;
    std::istringstream in(help);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("  drift ", 0) != 0) continue;
        std::string name = line.substr(8, line.find(' ', 8) - 8);
        if (!name.empty() && name[0] != '-' && name != "COMMAND") names.push_back(name);
    }
    return names;
}

TEST(help, everyHelpFitsAnEightyColumnTerminal) {
    printed drift = helpof({DRIFT, "--help"});
    ASSERT_EQ(drift.status, 0);
    std::vector<std::string> commands = driftcommands(drift.text);
    // the list is read, not assumed: these at least are drift's
    for (const char *known : {"new", "import", "check", "export", "web"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), known), commands.end()) << known << "\n" << drift.text;

    std::vector<std::vector<std::string>> runs = {{LUMORA, "--help"}, {VESPIN, "--help"}, {DRIFT, "--help"}};
    for (const std::string &c : commands) runs.push_back({DRIFT, c, "--help"});
    for (const auto &argv : runs) {
        std::string what = argv[0].substr(argv[0].rfind('/') + 1) + " " + argv[1] + (argv.size() > 2 ? " --help" : "");
        printed p = helpof(argv);
        EXPECT_EQ(p.status, 0) << what;
        EXPECT_NE(p.text.find("Usage: "), std::string::npos) << what << ":\n" << p.text;
        EXPECT_EQ(toowide(p.text), std::vector<std::string>()) << what;
    }
}

// A command's own help is its line of drift --help, laid out the same way.
TEST(help, aCommandsHelpIsItsSynopsis) {
    printed drift = helpof({DRIFT, "--help"});
    ASSERT_EQ(drift.status, 0);
    for (const std::string &c : driftcommands(drift.text)) {
        printed p = helpof({DRIFT, c, "--help"});
        std::string usage = p.text.substr(0, p.text.find("See drift(1)."));
        ASSERT_EQ(usage.rfind("Usage: drift " + c + " ", 0), 0u) << p.text;
        // the words, whatever the line breaks
        auto words = [](const std::string &text) {
            std::istringstream in(text);
            std::vector<std::string> w;
            std::string word;
            while (in >> word) w.push_back(word);
            return w;
        };
        size_t from = drift.text.find("  drift " + c + " ");
        // to the next command's line: a command's later forms are its own
        size_t to = drift.text.find("\n  drift ", from + 1);
        while (to != std::string::npos && drift.text.compare(to + 1, c.size() + 9, "  drift " + c + " ") == 0)
            to = drift.text.find("\n  drift ", to + 1);
        std::vector<std::string> listed = words(drift.text.substr(from, to - from));
        std::vector<std::string> own = words(usage);
        ASSERT_GE(own.size(), 2u);
        own.erase(own.begin());  // "Usage:"
        EXPECT_EQ(own, listed) << c;
    }
}

} // namespace
