// The screens drift takes from pairs: the window drawn by the engine at the
// top lines PgDn, Down and End reach, in the viewers' pair order.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "shared/screens.h"
#include "support.h"

using namespace testing_support;

namespace {

// Row r (1-based) of a screen as text, columns c1..c2.
std::string row(const drift::screen &s, int r, int c1 = 1, int c2 = 80) {
    return rowtext(s.cells.data(), r, c1, c2);
}

class screens : public ::testing::Test {
protected:
    scratch dir;
    // A pair whose picture is all 'P' in 1Fh and whose window is rows
    // rows high at row 3, column 5, 20 wide, showing lines "L1", "L2", ...
    void pair(const std::string &name, int rows, int lines, const std::string &flags = "31,0,0",
              const std::string &extra = "") {
        dir.writeimage(name + ".DEB", solidimage('P', 0x1F));
        std::string doc = std::to_string(rows) + ",20,3,5," + flags + "\r\n";
        for (int i = 1; i <= lines; i++) doc += "L" + std::to_string(i) + extra + "\r\n";
        dir.write(name + ".DET", doc);
    }
    std::vector<drift::screen> take(const std::vector<std::string> &patterns, drift::screenrequest r = {}) {
        std::vector<std::string> pairs;
        std::string error;
        EXPECT_TRUE(drift::findpairs(patterns, pairs, error)) << error;
        std::vector<drift::screen> out;
        EXPECT_TRUE(drift::makescreens(pairs, r, out, error)) << error;
        return out;
    }
    std::string failure(const std::vector<std::string> &patterns, drift::screenrequest r) {
        std::vector<std::string> pairs;
        std::vector<drift::screen> out;
        std::string error;
        if (drift::findpairs(patterns, pairs, error) && drift::makescreens(pairs, r, out, error)) return "";
        return error;
    }
    std::string p(const std::string &name) { return dir.path() + "/" + name; }
};

TEST_F(screens, firstPageIsThePictureWithTheWindowAndItsPageLine) {
    pair("ONE", 4, 10);
    auto s = take({p("ONE")});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(row(s[0], 1), std::string(80, 'P'));
    EXPECT_EQ(row(s[0], 3, 5, 24), "L1" + std::string(18, ' '));
    EXPECT_EQ(row(s[0], 6, 5, 24), "L4" + std::string(18, ' '));
    EXPECT_EQ(row(s[0], 7, 5, 24), std::string(7, ' ') + "- 1 -" + std::string(8, ' '));
    EXPECT_EQ(s[0].cells[(2 * 80 + 4) * 2 + 1], 0x1F);
    EXPECT_EQ(row(s[0], 8), std::string(80, 'P'));
    EXPECT_FALSE(s[0].ice);
    EXPECT_EQ(s[0].page, 1);
    EXPECT_EQ(s[0].top, 1);
}

// 10 lines in a 4-row window: PgDn steps 0, 4, then End's 6 (lumora:
// lines - rows; the table holds one line more than the file's).
TEST_F(screens, allPagesAreThePgDnStepsEndingWhereEndDoes) {
    pair("ONE", 4, 10);
    drift::screenrequest r;
    r.pick = drift::which::all;
    auto s = take({p("ONE")}, r);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(row(s[1], 3, 5, 6), "L5");
    EXPECT_EQ(row(s[1], 7, 12, 16), "- 2 -");
    EXPECT_EQ(s[2].top, 7);
    EXPECT_EQ(row(s[2], 3, 5, 6), "L7");
    EXPECT_EQ(row(s[2], 6, 5, 7), "L10");
    EXPECT_EQ(s[2].page, 3);
}

TEST_F(screens, pageAndTopPickOneScreenAndRefuseWhatTheKeysCannotReach) {
    pair("ONE", 4, 10);
    drift::screenrequest r;
    r.pick = drift::which::pgdn;
    r.n = 2;
    auto s = take({p("ONE")}, r);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(row(s[0], 3, 5, 6), "L5");
    r.n = 4;
    EXPECT_NE(failure({p("ONE")}, r).find("--page 4 is past its last page, 3"), std::string::npos);

    r.pick = drift::which::top;
    r.n = 3;
    s = take({p("ONE")}, r);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(row(s[0], 3, 5, 6), "L3");
    // the page line counts a window started past a page's top as the next
    EXPECT_EQ(row(s[0], 7, 12, 16), "- 2 -");
    r.n = 8;
    EXPECT_NE(failure({p("ONE")}, r).find("--top 8 is past the last top line, 7"), std::string::npos);
}

TEST_F(screens, pictureOnlyIsTheDebAsItIs) {
    pair("ONE", 4, 10);
    drift::screenrequest r;
    r.pictureonly = true;
    r.pick = drift::which::all;
    auto s = take({p("ONE")}, r);
    ASSERT_EQ(s.size(), 3u);
    std::vector<unsigned char> want = solidimage('P', 0x1F);
    for (const auto &one : s) EXPECT_TRUE(std::equal(want.begin(), want.end(), one.cells.begin()));
}

TEST_F(screens, iceComesFromBlinkflag) {
    pair("ICE", 4, 2, "31,1,0");
    EXPECT_TRUE(take({p("ICE")})[0].ice);
}

// lumora's colour codes carry from row to row and page to page: a code
// on page 1's last line colours page 2 that starts without one.
TEST_F(screens, lumoraColourStateCarriesAcrossPagesAsInTheViewer) {
    dir.writeimage("COL.DEB", solidimage(' ', 0x07));
    dir.write("COL.DET", "2,20,1,1,31,0,0\r\nplain\r\n\x1b[32mgreen\r\nnext\r\nmore\r\n");
    drift::screenrequest r;
    r.pick = drift::which::all;
    auto s = take({p("COL")}, r);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].cells[1], 0x1F);
    EXPECT_EQ(s[0].cells[160 + 1], 0x12);
    EXPECT_EQ(row(s[1], 1, 1, 4), "next");
    EXPECT_EQ(s[1].cells[1], 0x12);
    // vespin draws every line in the document's colour and shows codes
    r.vespin = true;
    s = take({p("COL")}, r);
    EXPECT_EQ(s[0].cells[160 + 1], 0x1F);
    EXPECT_EQ(s[0].cells[160], 0x1B);
}

TEST_F(screens, pairsComeInTheViewersOrderPatternByPattern) {
    pair("B", 4, 2);
    pair("A", 4, 2);
    pair("C", 4, 2);
    std::vector<std::string> pairs;
    std::string error;
    ASSERT_TRUE(drift::findpairs({p("C.DEB"), p("*")}, pairs, error)) << error;
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], p("C.DEB"));
    EXPECT_EQ(pairs[1], p("A.DEB"));
    EXPECT_EQ(pairs[3], p("C.DEB"));
}

TEST_F(screens, aPatternGivesAtMostSixtyPairsAsInTheViewersAndSaysSo) {
    for (int i = 0; i < 61; i++) pair("P" + std::to_string(100 + i), 1, 1);
    std::vector<std::string> pairs;
    std::string error, note;
    ASSERT_TRUE(drift::findpairs({p("P*")}, pairs, error, &note)) << error;
    EXPECT_EQ(pairs.size(), 60u);
    EXPECT_EQ(pairs.back(), p("P159.DEB"));
    EXPECT_EQ(note, p("P*") + ": 61 pairs match; the viewers take the first 60, so 1 is left out\n");
    // exactly 60: none left out, nothing to say
    std::remove(p("P160.DEB").c_str());
    note.clear();
    ASSERT_TRUE(drift::findpairs({p("P*")}, pairs, error, &note)) << error;
    EXPECT_EQ(pairs.size(), 60u);
    EXPECT_EQ(note, "");
    ASSERT_TRUE(drift::findpairs({p("P100")}, pairs, error, &note)) << error;
    EXPECT_EQ(note, "");
}

TEST_F(screens, badPairsAndPatternsSayWhich) {
    pair("OK", 4, 2);
    dir.write("SHORT.DEB", "too short");
    dir.write("SHORT.DET", "4,20,3,5,31,0,0\r\n");
    dir.writeimage("NODOC.DEB", solidimage('P', 0x1F));
    dir.writeimage("BADDOC.DEB", solidimage('P', 0x1F));
    dir.write("BADDOC.DET", "4,20,3\r\n");
    ASSERT_EQ(mkdir(p("DIR.DEB").c_str(), 0755), 0);
    ASSERT_EQ(symlink("nowhere", p("GONE.DEB").c_str()), 0);
    const struct {
        std::string pattern, message;
    } cases[] = {
        {p("NONE*"), p("NONE*") + ": no pair found"},
        {p("SHORT"), p("SHORT.DEB") + ": cannot read the picture: 9 bytes, a picture needs 4007"},
        {p("DIR"), p("DIR.DEB") + ": is a directory"},
        {p("GONE"), p("GONE.DEB") + ": No such file or directory"},
        {p("NODOC"), p("NODOC.DET") + ": cannot read the document"},
        {p("BADDOC"), p("BADDOC.DET") + ": cannot read the document: no layout line of seven numbers"},
        {"", "'': not a pattern"},
    };
    for (const auto &c : cases) {
        std::string error = failure({p("OK"), c.pattern}, {});
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.pattern << ": " << error;
    }
}

} // namespace
