// lumora end to end without a terminal: patterns, the rotation over the
// pairs, and the ends with their banners and exit codes.
#include <gtest/gtest.h>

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
#include "share/share.h"

using namespace testing_support;
namespace hl = con::headless;

namespace {

// Runs lumoramain inside the test process through the pairrun fixture, on a headless console. A
// test lays out pairs in a scratch directory, queues keys and then calls run, which returns the
// exit code once the program has ended, so the keys must be queued first. What happened is read
// afterwards from shown (the numbers given to pair, in the order the pictures appeared), from
// video memory and from the normal screen's text. The codes expected are 0 for a normal end or a
// pair that fails to load, 2 for a wrong option and 4 when no file matches.
class lumora : public pairrun {
protected:
    lumora() : pairrun("lumora", lumoramain) {}
};

// The banner: a box 38 columns wide, one column in, after a blank row.
const char *const BANNER[] = {
    " ┌────────────────────────────────────┐ ",
    " │ LUMORA DriftPager Displayer  V.2.4 │ ",
    " │   Text-mode presentations, 80x25   │ ",
    " │       Thank you for reading.       │ ",
    " └────────────────────────────────────┘ ",
};

// Compares five rows from top on, 40 cells each from column 1: the 38 columns of the box and a
// blank on either side, which must carry attr as well. Callers pass top 5 when the error line
// stands above the banner and 2 when it does not.
void expectbanner(int top, unsigned char attr) {
    const unsigned char *v = vram();
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(rowtext(v, top + k, 1, 40), pc(BANNER[k])) << "banner row " << k;
        EXPECT_EQ(rowattrs(v, top + k, 1, 40), std::vector<unsigned char>(40, attr)) << "banner row " << k;
    }
}

// The answer comes from a file here, not typed: the prompt's line is ended
// for it, so that what follows does not run on from the prompt.
TEST_F(lumora, noArgumentsAsksForAPattern) {
    dir.write("answer", "   " + p("nothing*") + "  more words\n");
    // The program reads the stdin of this very process, so the stream itself is reopened on the
    // file.
    ASSERT_NE(freopen(dir.file("answer").c_str(), "r", stdin), nullptr);
    EXPECT_EQ(run({}), 4);
    // rfind with position 0 matches only at the start, so this is a prefix test: the prompt and
    // the error must open the output, and whatever follows them is left open.
    EXPECT_EQ(hl::normalscreen().rfind(
                  std::string("\nUsage   :  [<drive>:\\<path>\\]<filename>.[<extension>]\n"
                          "\nExample :  C:\\PATH\\*.* \n"
                          "\nEnter path and filename: \n") +
                      "\r\n\r\nError: No file(s) found\r\n",
                  0),
              0u);
    EXPECT_EQ(hl::bells(), 1);
    expectbanner(5, 0x40);
}

TEST_F(lumora, inputEndingBeforeAWordFindsNothing) {
    // The pair is there so that code 4 proves something: if blank input were taken as a pattern
    // for everything, a would be found.
    pair("a", 1);
    dir.write("empty", "  \n");
    ASSERT_NE(freopen(dir.file("empty").c_str(), "r", stdin), nullptr);
    EXPECT_EQ(run({}), 4);
}

TEST_F(lumora, aTypedWordIsCutTo79Characters) {
    // More than 200 characters, well past the 79 that are kept. No such file exists, so the run
    // must end like any other without a match.
    std::string word = dir.path() + "/" + std::string(200, 'x');
    dir.write("long", word + "\n");
    ASSERT_NE(freopen(dir.file("long").c_str(), "r", stdin), nullptr);
    EXPECT_EQ(run({}), 4);
}

TEST_F(lumora, patternsThatMatchNothingEndWithCode4) {
    pair("a", 1);
    // Pair a exists, so code 4 shows that all three patterns miss it, the one with a drive letter
    // included.
    EXPECT_EQ(run({p("b*"), p("z*.xyz"), "C:\\a"}), 4);
    const unsigned char *v = vram();
    EXPECT_EQ(rowtext(v, 3, 1, 23), "Error: No file(s) found");
    expectbanner(5, 0x40);
    // The mask keeps bits 4 to 6, the background colour; the foreground and the top bit may be
    // anything.
    EXPECT_EQ(rowattrs(v, 10, 1, 1)[0] & 0x70, 0x00) << "the cleared screen has a black background";
}

TEST_F(lumora, escEndsWithCode0AndTheYellowBanner) {
    pair("a", 1);
    hl::key(KESC);
    EXPECT_EQ(run({p("a")}), 0);
    // 0x1E is yellow (14) on blue (1), against the 0x40, black on red, of the runs that find no
    // file.
    expectbanner(2, 0x1E);
    EXPECT_TRUE(con::snapshot().cursor) << "the normal cursor is back";
    EXPECT_TRUE(con::snapshot().blink) << "blinking is back";
    std::string out = hl::normalscreen();
    EXPECT_NE(out.find("LUMORA DriftPager Displayer  V.2.4"), std::string::npos) << "reprinted on the normal screen";
}

TEST_F(lumora, aMissingDocumentEndsTheRunQuietly) {
    pair("a", 1);
    pair("b", 2, "");
    pair("c", 3);
    // The first F6 leads to b. No Esc is queued, so the end has to come from b itself, and the
    // second F6 would show another picture if the run went on.
    keys({KF6, KF6});
    EXPECT_EQ(run({p("*.*")}), 0);
    EXPECT_EQ(shown, (std::vector<int>{1})) << "the run ends at b; c is not tried";
    expectbanner(2, 0x1E);
    EXPECT_EQ(hl::normalscreen().find("Error"), std::string::npos);
}

// A pair that cannot be loaded still ends the run as before, and once the
// terminal is back one line on standard error names the file and why.
TEST_F(lumora, aPairThatFailsToLoadIsNamedOnStandardError) {
    // Each row breaks the second of two sound pairs in one way. The lambdas capture nothing, as a
    // plain function pointer requires, so the directory and the pair's name are passed in.
    struct failure {
        const char *label;
        void (*spoil)(const scratch &d, const std::string &b);
        const char *file, *why;
    } rows[] = {
        {"noDocument", [](const scratch &d, const std::string &b) { unlink(d.file(b + ".det").c_str()); }, ".DET",
         "No such file or directory"},
        {"shortPicture", [](const scratch &d, const std::string &b) { d.write(b + ".deb", std::string(100, 'x')); },
         ".deb", "too short for a picture"},
        {"documentADirectory",
         [](const scratch &d, const std::string &b) {
             // The document has to go first: mkdir fails on a name that is already taken.
             unlink(d.file(b + ".det").c_str());
             mkdir(d.file(b + ".det").c_str(), 0755);
         },
         ".DET", "Is a directory"},
        {"documentAFifo",
         [](const scratch &d, const std::string &b) {
             unlink(d.file(b + ".det").c_str());
             // Opening a FIFO to read normally waits for a writer, and none ever comes here, so a
             // loader that simply opened the document would hang the test.
             mkfifo(d.file(b + ".det").c_str(), 0600);
         },
         ".DET", "not a regular file"},
        {"noLayoutLine", [](const scratch &d, const std::string &b) { d.write(b + ".det", "just text\r\n"); }, ".DET",
         "no layout line of seven numbers"},
    };
    for (const failure &f : rows) {
        SCOPED_TRACE(f.label);
        fresh();
        // The label starts both names and the pattern below, and no label is the beginning of
        // another, so a row matches only its own two pairs.
        std::string a = std::string(f.label) + "a", b = std::string(f.label) + "b";
        pair(a, 1);
        pair(b, 2);
        f.spoil(dir, b);
        keys({KF6, KF6});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run({p(f.label + std::string("*.DEB"))}), 0);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown, (std::vector<int>{1}));
        expectbanner(2, 0x1E);
        // The message has the document's extension in capitals although the file on disk ends in
        // .det; the picture's stays in lower case.
        std::string name = dir.file(b) + (std::string(f.file) == ".deb" ? ".deb" : ".DET");
        EXPECT_EQ(err, "lumora: " + name + ": " + f.why + "\n");
    }
}

// Host paths are kept whole up to the system's limit: a pair some 1200
// characters deep is found, loaded and shown (once it was cut at 1023).
TEST_F(lumora, aPairUnderAVeryLongDirectoryIsShown) {
    // Six names of 200 characters and five slashes make 1205, before the scratch directory's own
    // path is added. Each name stays below the usual limit of 255 for a single component.
    std::string deep;
    for (int i = 0; i < 6; i++) {
        deep += std::string(i ? "/" : "") + std::string(200, static_cast<char>('a' + i));
        // mkdir makes one level at a time, so every level is created as the path grows.
        ASSERT_EQ(mkdir(dir.file(deep).c_str(), 0755), 0);
    }
    dir.writeimage(deep + "/x.deb", solidimage('P', 5));
    // A document needs its layout line of seven numbers first; without one the pair would not
    // load.
    dir.write(deep + "/x.det", "5,30,10,20,31,0,0\r\nline one\r\n");
    keys({KESC});
    ASSERT_GT(p(deep).size(), 1200u);
    EXPECT_EQ(run({p(deep + "/*.DEB")}), 0);
    EXPECT_EQ(shown, (std::vector<int>{5}));
}

TEST_F(lumora, theRotationWrapsAtBothEnds) {
    pair("a", 1);
    pair("b", 2);
    pair("c", 3);
    // From a (1), F5 steps back past the front to c (3); the four F6 then give a, b, c and, past
    // the end, a again: 1, 3, 1, 2, 3, 1.
    keys({KF5, KF6, KF6, KF6, KF6, KESC});
    EXPECT_EQ(run({p("*.DEB")}), 0);
    EXPECT_EQ(shown, (std::vector<int>{1, 3, 1, 2, 3, 1}));
}

TEST_F(lumora, onePairComesBackFromDisk) {
    pair("a", 1);
    // With a single pair both keys lead back to it. The picture does not change, so shown keeps
    // its one entry.
    keys({KF6, KF5, KESC});
    EXPECT_EQ(run({p("a")}), 0);
    EXPECT_EQ(shown, (std::vector<int>{1}));
}

TEST_F(lumora, aFileMatchedTwiceIsShownTwice) {
    pair("a", 1);
    pair("b", 2);
    keys({KF6, KF6, KF6, KESC});
    // Neither case nor extension counts in a match, so A.TXT finds a once more. Matches are not
    // merged: the rotation is a, a, b.
    EXPECT_EQ(run({p("a"), p("A.TXT"), p("b")}), 0);
    // a, a again (no change of picture is seen), b, then a
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 1}));
}

TEST_F(lumora, seventyFilesGiveTheFirstSixty) {
    // Two digits keep the order by name equal to the order by number: p00 is picture 1 and p69 is
    // picture 70.
    for (int i = 0; i < 70; i++) {
        char n[8];
        snprintf(n, sizeof n, "p%02d", i);
        pair(n, i + 1);
    }
    // F5 from the first pair goes to the last one kept. That is 60 (p59), so 61 to 70 were
    // dropped; F6 then wraps to 1.
    keys({KF5, KF6, KESC});
    EXPECT_EQ(run({p("*")}), 0);
    EXPECT_EQ(shown, (std::vector<int>{1, 60, 1}));
}

TEST_F(lumora, optionsAreNotPatterns) {
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_EQ(hl::normalscreen(), "lumora 2.4\n");
    EXPECT_EQ(run({"--bogus"}), 2);
    pair("--odd", 4);
    keys({KESC});
    EXPECT_EQ(run({"--", p("--odd")}), 0) << "after a lone -- words are patterns";
    EXPECT_EQ(shown, (std::vector<int>{4}));
}

} // namespace

// The live show's options are checked before anything else happens: a
// wrong one is a usage error, said in one line, and nothing is shown.
TEST_F(lumora, shareOptionsAreChecked) {
    pair("a", 1);
    // Arguments and the whole of standard error expected for them. Options appear both with a
    // separate value and with an equals sign. The token 0123456789abcdef has exactly the 16
    // characters required, so those rows get past the length rule to the error they are about; the
    // one ending in e has 15 and fails it.
    const struct {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"--share", "99999"}, "lumora: --share 99999: the port is a number from 1 to 65535\n"},
        {{"--share=::1:80"}, "lumora: --share ::1:80: an IPv6 address is written in brackets, [ADDR]:PORT\n"},
        {{"--share="}, "lumora: --share : the port is a number from 1 to 65535\n"},
        {{"--token", "0123456789abcdef"}, "lumora: --token, --token-file, --share-host and --max-viewers go with --share\n"},
        {{"--share-host", "a.example"}, "lumora: --token, --token-file, --share-host and --max-viewers go with --share\n"},
        {{"--share", "8080", "--token", "has space"}, "lumora: --token takes 16 to 128 letters, digits or - . _ ~\n"},
        {{"--share", "8080", "--token", "x"}, "lumora: --token takes 16 to 128 letters, digits or - . _ ~\n"},
        {{"--share", "8080", "--token=0123456789abcde"}, "lumora: --token takes 16 to 128 letters, digits or - . _ ~\n"},
        {{"--share", "8080", "--max-viewers", "0"}, "lumora: --max-viewers is a number from 1 to 100000\n"},
        {{"--share", "8080", "--max-viewers=12x"}, "lumora: --max-viewers is a number from 1 to 100000\n"},
        {{"--share", "8080", "--share", "8081"}, "lumora: --share given twice\n"},
        {{"--share", "8080", "--token", "0123456789abcdef", "--token", "0123456789abcdef"},
         "lumora: --token given twice\n"},
        {{"--share", "8080", "--max-viewers", "5", "--max-viewers", "6"}, "lumora: --max-viewers given twice\n"},
        {{"--share", "8080", "--token", "0123456789abcdef", "--token-file", "t"},
         "lumora: --token and --token-file: give one of them\n"},
        {{"--share", "8080", "--token-file", "/nonexistent/t"},
         "lumora: --token-file /nonexistent/t: No such file or directory\n"},
        {{"--share", "8080", "--token-file", "@short"},
         "lumora: --token-file @short: the token's line takes 16 to 128 letters, digits or - . _ ~\n"},
        {{"--share", "8080", "--share-host", "a b"}, "lumora: --share-host a b: not a host name or an IP address\n"},
        {{"--share", "8080", "--share-host="}, "lumora: --share-host : not a host name or an IP address\n"},
    };
    dir.write("short", "tooshort\n");
    // The scratch path is known only at run time, so the table writes @short for it. The same
    // replacement is applied to arguments and message, which keeps them in step.
    auto named = [&](std::string t) {
        size_t at = t.find("@short");
        if (at != std::string::npos) t.replace(at, 6, dir.file("short"));
        return t;
    };
    for (const auto &c : cases) {
        std::vector<std::string> args;
        for (const std::string &a : c.args) args.push_back(named(a));
        // The pattern matches pair a, so if nothing is presented, the option is the reason and not
        // a lack of files.
        args.push_back(p("*.DEB"));
        testing::internal::CaptureStderr();
        int code = run(args);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), named(c.says));
        EXPECT_EQ(code, 2);
        EXPECT_FALSE(con::share::active());
        EXPECT_EQ(hl::presents(), 0);
        fresh();
    }
    // the token from the environment is held to the same rule
    setenv("LUMORA_TOKEN", "tooshort", 1);
    testing::internal::CaptureStderr();
    // No token option is given, so the value comes from the environment; its 8 characters are
    // below the minimum of 16.
    int code = run({"--share", "8080", p("*.DEB")});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lumora: LUMORA_TOKEN takes 16 to 128 letters, digits or - . _ ~\n");
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(con::share::active());
    // The variable belongs to the process and would otherwise reach any later run in it.
    unsetenv("LUMORA_TOKEN");
}
