// drift as a user meets it in a terminal: a pair made with drift new and
// then shown by lumora.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "expect.h"
#include "harness.h"

using namespace e2e;

TEST(drift, aNewPairShowsInLumoraAtOnce) {
    if (!havetmux()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/drifte2e.XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl;
    {
        session s(run(LUMORA, {"talk.DEB"}).at(dir).first(std::string(DRIFT) + " new talk --title 'Harbour Lights'"));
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
