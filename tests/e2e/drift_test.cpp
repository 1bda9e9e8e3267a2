// drift as a user meets it in a terminal: a pair made with drift new and
// then shown by lumora.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "expect.h"
#include "harness.h"

using namespace e2e;

// Drives the real programs through tmux, first making a pair with drift new and comparing the
// screen lumora shows with one worked out from the files, then checking the width of the commands'
// help. The first test is skipped without tmux; the second needs only a pipe. Screens are polled,
// since the programs run on their own time.
TEST(drift, aNewPairShowsInLumoraAtOnce) {
    if (!havetmux()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/drifte2e.XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl;
    {
        // The inner block ends the session before the folder it works in is removed.
        session s(run(LUMORA, {"talk.DEB"}).at(dir).first(std::string(DRIFT) + " new talk --title 'Harbour Lights'"));
        // firstpage reads the pair from disk, so the document must be there first.
        ASSERT_TRUE(waituntil([&] { return std::filesystem::exists(dir + "/talk.DET"); })) << s.rawcapture();
        page want = firstpage(dir + "/talk.DEB", program::lumora);
        std::string why;
        EXPECT_TRUE(s.waitscreen(pcscreen(want.vram.data(), want.blink, colours::cube256), why)) << why;
        screen got = s.capture();
        EXPECT_TRUE(got.has(3, "Harbour Lights")) << got.text(3);
        EXPECT_TRUE(got.has(7, "Welcome to your new presentation.")) << got.text(7);
        EXPECT_TRUE(got.has(21, "- 1 -")) << got.text(21);
        // the starter's second page comes with PgDn
        s.keys({"PageDown"});
        EXPECT_TRUE(waituntil([&] { return s.capture().has(21, "- 2 -"); })) << s.rawcapture();
        s.keys({"Escape"});
    }
    std::filesystem::remove_all(dir);
}

// Every command's help fits a terminal of 80 columns.
TEST(drift, everyHelpLineFitsInSeventyNineColumns) {
    for (const char *words : {" --help", " new --help", " import --help", " check --help", " export --help",
                              " web --help", " record --help"}) {
        FILE *p = popen((std::string(DRIFT) + words).c_str(), "r");
        ASSERT_TRUE(p);
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        // pclose returns the command's wait status, which is 0 only for a normal exit with code 0.
        EXPECT_EQ(pclose(p), 0) << words;
        if (std::string(words).find("record") != std::string::npos || std::string(words) == " --help") {
            EXPECT_NE(text.find("drift record ART --baud N"), std::string::npos) << text;
        }
        // end - at is the line's length in bytes without its newline.
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_LE(end - at, 79u) << text.substr(at, end - at);
    }
}
