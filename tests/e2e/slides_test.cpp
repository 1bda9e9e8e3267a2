// drift slides as a user meets it in a terminal: the sample talk shown by
// lumora slide after slide, and --watch rebuilding until Ctrl-C.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

#include "expect.h"
#include "harness.h"

using namespace e2e;

namespace {

// mkdtemp writes the chosen name over the X's, so the template has to be a writable array and not
// a string literal. An empty result means that no directory was made, which callers assert on
// before they build any path from it.
std::string tempdir() {
    char tmpl[] = "/tmp/slidese2e.XXXXXX";
    return mkdtemp(tmpl) ? tmpl : "";
}

// The stream is a temporary, destroyed at the end of the statement, so the bytes are flushed and
// the file closed before put returns. An existing file is truncated first.
void put(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that can't be opened reads as an empty string, not as an error.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(slides, theSampleTalkShowsInLumoraSlideAfterSlide) {
    // Checked before the directory is made, so a skipped run leaves nothing behind.
    if (!havetmux()) GTEST_SKIP() << "tmux is not installed";
    std::string dir = tempdir();
    ASSERT_FALSE(dir.empty());
    std::string out;
    ASSERT_EQ(runcommand({DRIFT, "slides", std::string(SAMPLES) + "/talk/talk.md", "-o", dir + "/talk"}, &out), 0)
        << out;
    {
        // The inner block ends the session's life before remove_all deletes the directory it was
        // started in.
        session s(run(LUMORA, {"talk/*"}).at(dir));
        std::string why;
        for (const char *pair : {"01TEXTMO", "02WHYTEX", "03THREEP"}) {
            // The expected picture is read from the pair drift has just written, so this checks
            // the order of the show and its display, not the wording of the slides.
            page want = firstpage(dir + "/talk/" + pair + ".DEB", program::lumora);
            EXPECT_TRUE(s.waitscreen(pcscreen(want.vram.data(), want.blink, colours::cube256), why)) << pair << why;
            s.keys({"F6"});
        }
        s.keys({"Escape"});
        EXPECT_TRUE(s.waitexit().has_value());
    }
    std::filesystem::remove_all(dir);
}

TEST(slides, watchRebuildsOnEachSaveAndCtrlCEndsIt) {
    if (!havetmux()) GTEST_SKIP() << "tmux is not installed";
    std::string dir = tempdir();
    ASSERT_FALSE(dir.empty());
    put(dir + "/talk.md", "# A\n\na\n\n---\n\n# B\n\nb\n");
    {
        session s(run(DRIFT, {"slides", "talk.md", "-o", "out", "--watch"}).at(dir));
        ASSERT_TRUE(s.waittext("out/02B.DET")) << s.rawcapture();
        // the watch starts right after the first build's list
        std::this_thread::sleep_for(ms(300));
        // Only the text under B differs from the first save, so one pair of the two is rewritten
        // and 01A stays out of the message.
        put(dir + "/talk.md", "# A\n\na\n\n---\n\n# B\n\nb, again\n");
        EXPECT_TRUE(s.waittext("talk.md: rebuilt, 2 slides, 1 pair rewritten: 02B")) << s.rawcapture();
        // Ctrl-C's signal, to the program alone: the pane's shell would end
        // with it and take the exit status along
        s.signal(SIGINT);
        std::optional<int> status = s.waitexit();
        ASSERT_TRUE(status.has_value()) << s.rawcapture();
        EXPECT_EQ(*status, 0);
        std::vector<std::string> left;
        // Directory order is unspecified, hence the sort. The whole list is compared, so a stray
        // temporary file fails the test too.
        for (auto &e : std::filesystem::directory_iterator(dir + "/out")) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{".drift-slides", "01A.DEB", "01A.DET", "02B.DEB", "02B.DET"}));
    }
    std::filesystem::remove_all(dir);
}

TEST(slides, ctrlCInTheMiddleOfARebuildEndsAtOnceAndLeavesTheShowAsItWas) {
    if (!havetmux()) GTEST_SKIP() << "tmux is not installed";
    std::string dir = tempdir();
    ASSERT_FALSE(dir.empty());
    put(dir + "/talk.md", "# A\n\na\n");
    // a talk that takes drift many seconds to build, however fast the build
    std::string huge;
    for (int s = 0; s < 60; s++) {
        huge += "# Slide " + std::to_string(s) + "\n\n";
        std::string para;
        // Every third step adds the marked-up words: 134 of 400 steps at 16 bytes and 266 at 5
        // make 3474 bytes a paragraph, and 60 slides of 40 paragraphs come to about 8.3 MB.
        for (int w = 0; w < 400; w++) para += (w % 3 ? "word " : "**bold** *emph* ");
        for (int p = 0; p < 40; p++) huge += para + "\n\n";
        huge += "---\n\n";
    }
    {
        session s(run(DRIFT, {"slides", "talk.md", "-o", "out", "--watch"}).at(dir));
        ASSERT_TRUE(s.waittext("out/01A.DET")) << s.rawcapture();
        std::this_thread::sleep_for(ms(300));
        std::vector<std::string> before;
        for (auto &e : std::filesystem::directory_iterator(dir + "/out")) before.push_back(e.path().filename().string());
        std::sort(before.begin(), before.end());
        std::string det = slurp(dir + "/out/01A.DET");
        put(dir + "/talk.md.new", huge);
        // A rename within one directory replaces the talk in one step, so the watch can't read a
        // half-written file.
        std::filesystem::rename(dir + "/talk.md.new", dir + "/talk.md");
        std::this_thread::sleep_for(ms(1000)); // the rebuild under way: tens of seconds in the test build
        auto signalled = std::chrono::steady_clock::now();
        s.signal(SIGINT);
        // Waits longer than the 5 seconds allowed below, so a slow end is reported with its time
        // and not just as a missing exit status.
        std::optional<int> status = s.waitexit(ms(10000));
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
        ASSERT_TRUE(status.has_value()) << s.rawcapture();
        EXPECT_EQ(*status, 0);
        EXPECT_LT(took, 5.0) << "seconds from Ctrl-C to the end";
        // an optimised build may get through the talk before the signal
        if (s.rawcapture().find("rebuilt") != std::string::npos && took < 5.0)
            GTEST_SKIP() << "the rebuild ended before Ctrl-C: too fast a build to stop one";
        std::vector<std::string> after;
        for (auto &e : std::filesystem::directory_iterator(dir + "/out")) after.push_back(e.path().filename().string());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << "no temporary file, nothing new";
        // Equal names would not show a file rewritten in place, so the bytes are compared as well.
        EXPECT_EQ(slurp(dir + "/out/01A.DET"), det);
    }
    std::filesystem::remove_all(dir);
}
