// drift's screens are the viewer's own: the viewer runs over the demo with
// the keys a reader presses, and every screen it waits on is compared with
// drift's. Built once for each viewer (both name their entry points alike).
#include <gtest/gtest.h>

#include <array>

#include "engine.h"
#include "entry.h"
#include "headless.h"
#include "host.h"
#include "shared/screens.h"
#include "support.h"

namespace hl = con::headless;

namespace {

#if VIEWER_VESPIN
const bool vespin = true;
int viewer(int argc, char **argv) { return vespinmain(argc, argv); }
#else
const bool vespin = false;
int viewer(int argc, char **argv) { return lumoramain(argc, argv); }
#endif

using cells = std::array<unsigned char, 4000>;

// The screens the viewer waits on while keys come three seconds apart
// (longer than any transition), each once.
std::vector<cells> watch(const std::vector<uint16_t> &keys,
                         std::vector<std::string> patterns = {SAMPLES_DIR "/*"}) {
    hl::install();
    std::vector<cells> seen;
    hl::onidle([&seen] {
        cells now;
        std::copy(testing_support::vram(), testing_support::vram() + 4000, now.begin());
        if (seen.empty() || seen.back() != now) seen.push_back(now);
    });
    int64_t at = 0;
    for (uint16_t k : keys) hl::key(k, at += 3000000);
    std::string name = vespin ? "vespin" : "lumora";
    std::vector<char *> argv = {name.data()};
    for (std::string &p : patterns) argv.push_back(p.data());
    argv.push_back(nullptr);
    viewer(static_cast<int>(argv.size() - 1), argv.data());
    hl::onidle(nullptr);
    con::shutdown();
    return seen;
}

std::vector<drift::screen> expected(drift::screenrequest r, std::vector<std::string> &pairs,
                                    const std::vector<std::string> &patterns = {SAMPLES_DIR "/*"}) {
    r.vespin = vespin;
    std::string error;
    EXPECT_TRUE(drift::findpairs(patterns, pairs, error)) << error;
    std::vector<drift::screen> out;
    EXPECT_TRUE(drift::makescreens(pairs, r, out, error)) << error;
    return out;
}

TEST(sameas, everyPageOfTheDemoAsTheViewerShowsItPagingThrough) {
    drift::screenrequest r;
    r.pick = drift::which::all;
    std::vector<std::string> pairs;
    std::vector<drift::screen> want = expected(r, pairs);
    ASSERT_GE(want.size(), pairs.size() + 1) << "the demo should have a pair of several pages";
    std::vector<uint16_t> keys;
    for (size_t i = 0; i < want.size(); i++) {
        bool last = i + 1 == want.size() || want[i + 1].pair != want[i].pair;
        keys.push_back(last ? KF6 : KPGDN);
    }
    keys.back() = KESC;
    std::vector<cells> seen = watch(keys);
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_TRUE(seen[i] == want[i].cells) << want[i].pair << " page " << want[i].page << "\n"
                                              << testing_support::picture(seen[i].data(), 1, 1, 80, 25);
}

// The pairs whose documents scroll that far.
TEST(sameas, aTopLineAsTheViewerShowsItScrolledDown) {
    drift::screenrequest r;
    r.pick = drift::which::top;
    r.n = 4;
    std::vector<std::string> pairs;
    const std::vector<std::string> patterns = {SAMPLES_DIR "/2KEYS", SAMPLES_DIR "/3COLOURS"};
    std::vector<drift::screen> want = expected(r, pairs, patterns);
    ASSERT_EQ(pairs.size(), 2u);
    ASSERT_EQ(want.size(), pairs.size());
    std::vector<uint16_t> keys;
    for (size_t i = 0; i < pairs.size(); i++) {
        keys.insert(keys.end(), {KDOWN, KDOWN, KDOWN});
        keys.push_back(i + 1 == pairs.size() ? KESC : KF6);
    }
    std::vector<cells> seen = watch(keys, patterns);
    // each pair's first page and three lines down, the last of them kept
    ASSERT_EQ(seen.size(), 4 * pairs.size());
    for (size_t i = 0; i < pairs.size(); i++)
        EXPECT_TRUE(seen[4 * i + 3] == want[i].cells) << pairs[i];
}

} // namespace
