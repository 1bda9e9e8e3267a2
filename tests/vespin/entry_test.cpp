// vespin end to end without a terminal: the single pass over the pairs,
// the three ends with their messages, banners and exit codes, the prompt
// and the options.
#include "fixture.h"
#include "pairrun.h"

#include <unistd.h>

#include <array>
#include <map>

#include "entry.h"

namespace vespintest {
namespace {

// The closing banner's rows as the screen shows them: one column of
// indent, the 40-column box, one space.
const char *const BANNER[] = {
    " ┌──────────────────────────────────────┐ ",
    " │  VESPIN DriftPager Displayer  V.2.5  │ ",
    " │Text-mode presentations, page by page │ ",
    " │        Thank you for reading.        │ ",
    " └──────────────────────────────────────┘ ",
};

// Checks the banner's five rows from screen row r, every cell in attr.
void expectbanner(int r, unsigned char attr) {
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(rowtext(vram(), r + k, 1, 42), pc(BANNER[k])) << "banner row " << k;
        EXPECT_EQ(rowattrs(vram(), r + k, 1, 42), std::vector<unsigned char>(42, attr)) << "banner row " << k;
    }
    EXPECT_EQ(rowtext(vram(), r - 1), std::string(80, ' ')) << "the banner begins with a line break";
}

// Pair k: a picture of letter 'A' + k and a window with two lines.
struct pairs {
    const scratch &dir;
    void add(int k, bool det = true, int blink = 0) const {
        std::string base = std::string("p") + static_cast<char>('1' + k);
        dir.writeimage(base + ".deb", solidimage(static_cast<unsigned char>('A' + k), static_cast<unsigned char>(0x20 + k)));
        if (det) dir.write(base + ".det", text(k, "first", blink));
    }
    static std::string text(int k, const char *word, int blink = 0) {
        return "5,30,4,10,31," + std::to_string(blink) + ",0\r\n" + "pair " + static_cast<char>('1' + k) + " " +
               word + "\r\nsecond line\r\n";
    }
};

// What a view showed when vespin first waited in it.
struct viewed {
    char pair;          // the picture's letter
    std::string line;   // the window's first row
    unsigned char blink;
};

class sequence : public pairrun {
protected:
    sequence() : pairrun("vespin", vespinmain) {}
    pairs files{dir};
    std::vector<viewed> views;
    std::vector<std::vector<uint16_t>> plan; // keys for each view, in order
    std::function<void(size_t)> onview;      // called when view n appears
    std::vector<std::array<unsigned char, 4000>> helpframes;

    // A view begins when another picture is on the screen at a wait for a
    // key; its keys of the plan follow a tenth of a second apart, so they
    // never arrive during a transition.
    void script() {
        hl::onidle([this] {
            if (rowtext(vram(), 5, 12, 12) == "\xC9") {
                helpframes.emplace_back();
                memcpy(helpframes.back().data(), vram(), 4000);
            }
            char pair = static_cast<char>(vram()[0]);
            if (pair < 'A' || pair > 'Z' || (!views.empty() && views.back().pair == pair)) return;
            views.push_back({pair, rowtext(vram(), 4, 10, 25), blinkstate});
            size_t n = views.size() - 1;
            if (onview) onview(n);
            int64_t at = hl::now();
            if (n < plan.size())
                for (uint16_t k : plan[n]) hl::key(k, at += SECOND / 10);
        });
    }

    std::string pattern() const { return dir.file("*.DEB"); }
    std::string letters() const {
        std::string s;
        for (const viewed &v : views) s += v.pair;
        return s;
    }
};

TEST_F(sequence, onePairRefusesPreviousAndEndsWithNext) {
    files.add(0);
    plan = {{KF5, KF6}};
    script();
    EXPECT_EQ(run({pattern()}), 0);
    EXPECT_EQ(letters(), "A");
    EXPECT_EQ(views[0].line, "pair 1 first    ");
    expectbanner(2, 0x1E);
    con::shutdown();
    EXPECT_FALSE(hl::inviewing());
    // the normal screen keeps the banner; trailing spaces are not reprinted
    EXPECT_NE(hl::normalscreen().find(pc(BANNER[0]).substr(0, 41) + "\r\n"), std::string::npos);
}

TEST_F(sequence, previousShowsThePairBeforeAgainReadFromDisk) {
    for (int k = 0; k < 3; k++) files.add(k, true, k == 1);
    plan = {{KF6}, {KF6}, {KF5}, {KF6}, {KF6}};
    // once the third pair is up, the second pair's text changes on disk
    onview = [this](size_t n) {
        if (n == 2) dir.write("p2.det", pairs::text(1, "again", 1));
    };
    script();
    EXPECT_EQ(run({pattern()}), 0);
    ASSERT_EQ(letters(), "ABCBC");
    EXPECT_EQ(views[1].line, "pair 2 first    ");
    EXPECT_EQ(views[3].line, "pair 2 again    ");
    // blinking unless the layout line asks for bright backgrounds
    std::string blinks;
    for (const viewed &v : views) blinks += static_cast<char>('0' + v.blink);
    EXPECT_EQ(blinks, "10101");
    expectbanner(2, 0x1E);
}

TEST_F(sequence, aMissingDocumentEndsTheRunQuietly) {
    files.add(0);
    files.add(1, false);
    files.add(2);
    files.add(3);
    plan = {{KF6}, {KF6}, {KF6}, {KF6}};
    script();
    EXPECT_EQ(run({pattern()}), 0);
    EXPECT_EQ(letters(), "A");
    expectbanner(2, 0x1E);
    con::shutdown();
    EXPECT_EQ(hl::normalscreen().find("Error"), std::string::npos);
}

// Esc on the first, second or third of three pairs: the pairs shown.
struct esccase {
    int at;
    const char *shown;
};

class escsequence : public sequence, public ::testing::WithParamInterface<esccase> {};

TEST_P(escsequence, escOnAnyPairEndsWithItsMessageAndExitCode1) {
    const esccase &c = GetParam();
    for (int k = 0; k < 3; k++) files.add(k);
    plan.assign(static_cast<size_t>(c.at), {KF6});
    plan.push_back({KESC});
    script();
    EXPECT_EQ(run({pattern()}), 1);
    EXPECT_EQ(letters(), c.shown);
    // the pair that was left with Esc keeps its lines
    ASSERT_NE(linetable[0], nullptr);
    freelines(static_cast<int16_t>(linecount - 1));
    EXPECT_EQ(rowtext(vram(), 1, 1, 31), "User requested termination.....");
    expectbanner(3, 0x30);
    text_info info;
    gettextinfo(&info);
    EXPECT_EQ(info.cury, 9) << "below the banner's blank line";
    con::shutdown();
    std::string normal = hl::normalscreen();
    EXPECT_EQ(normal.rfind("User requested termination.....\r\n\r\n", 0), 0u) << normal;
    EXPECT_NE(normal.find(pc(BANNER[1]).substr(0, 41) + "\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(pairs, escsequence, ::testing::Values(esccase{0, "A"}, esccase{1, "AB"}, esccase{2, "ABC"}),
                         [](const ::testing::TestParamInfo<esccase> &i) { return "onPair" + std::to_string(i.param.at + 1); });

TEST_F(sequence, noFileFoundGivesTheErrorAndExitCode4) {
    EXPECT_EQ(run({dir.file("nothing*")}), 4);
    EXPECT_EQ(rowtext(vram(), 3, 1, 23), "Error: No file(s) found");
    con::present();
    EXPECT_EQ(hl::bells(), 1);
    expectbanner(5, 0x30);
}

// The answer comes from a file, not typed: the prompt's line is ended for it.
TEST_F(sequence, withoutPatternsItAsksForOne) {
    std::string answer = dir.file("answer");
    dir.write("answer", dir.file("nothing*") + "\n");
    ASSERT_NE(freopen(answer.c_str(), "r", stdin), nullptr);
    int code = run({});
    freopen("/dev/null", "r", stdin);
    EXPECT_EQ(code, 4);
    std::string normal = hl::normalscreen();
    EXPECT_EQ(normal.rfind("\nUsage   :  [<drive>:\\<path>\\]<filename>.[<extension>]\n"
                           "\nExample :  C:\\KORVANE\\*.* \n"
                           "\nEnter path and filename: \n",
                           0),
              0u)
        << normal;
    expectbanner(5, 0x30);
}

TEST_F(sequence, optionsComeBeforePatterns) {
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_FALSE(hl::inviewing());
    EXPECT_EQ(hl::normalscreen(), "vespin 2.5\n");

    hl::install();
    EXPECT_EQ(run({"--help", pattern()}), 0);
    EXPECT_FALSE(hl::inviewing());
    EXPECT_EQ(hl::normalscreen().rfind("Usage: vespin [OPTION]... [PATTERN]...\n", 0), 0u);

    hl::install();
    EXPECT_EQ(run({"--frobnicate", pattern()}), 2);
    EXPECT_FALSE(hl::inviewing());
}

TEST_F(sequence, aLoneDoubleDashEndsTheOptions) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    dir.writeimage("--odd.deb", solidimage('Q', 0x1E));
    dir.write("--odd.det", pairs::text(0, "odd"));
    plan = {{KF6}};
    script();
    int code = run({"--", "--odd"});
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(letters(), "Q");
}

TEST_F(sequence, theHelpBoxHas16RowsFromRow5) {
    files.add(0);
    plan = {{KF1, KHOME, KF6}};
    script();
    EXPECT_EQ(run({pattern()}), 0);
    ASSERT_FALSE(helpframes.empty());
    const unsigned char *v = helpframes.front().data();
    // the box's left frame, column 12, from the window's first row (the
    // 'i' of "pair") to the shadow's row (the picture)
    std::string frame;
    for (int r = 4; r <= 21; r++) frame += rowtext(v, r, 12, 12);
    EXPECT_EQ(frame, std::string("i\xC9\xBA\xCC") + std::string(9, '\xBA') + "\xC8\xDA\xB3\xC0" + "A");
    EXPECT_EQ(rowattrs(v, 21, 13, 73), std::vector<unsigned char>(61, 0x08));
    EXPECT_EQ(rowattrs(v, 20, 71, 71)[0], 0x1A);
}

} // namespace
} // namespace vespintest
