// drift slides' window as lumora draws it: how full formatted lines are
// for the bytes a viewer reads, long words parted, presenterm's comment
// commands and columns, a picture slide's window placement, and the form
// and lines of the messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "art.h"
#include "commands.h"
#include "export/exports.h"
#include "exportfiles.h"
#include "shared/screens.h"
#include "slides/slides.h"
#include "support.h"

using namespace drift;
using arttest::run;
using arttest::slurp;
using testing_support::scratch;

namespace {

const theme &harbour = *themenamed("harbour");

struct shown {
    std::vector<std::string> rows;                 // text, blanks at the right dropped
    std::vector<std::vector<unsigned char>> attrs; // the same cells' attributes
    std::vector<std::string> lines;                // the .DET's document lines as written
    layout l;
    std::string err;
};

class slidelayout : public ::testing::Test {
protected:
    scratch dir;
    arttest::inside here{dir.path()};
    // the title fonts of the tree, as a built drift finds them beside it
    void SetUp() override { setenv("DRIFT_TITLEFONTS", (std::string(SOURCE_DIR) + "/drift/slides/fonts").c_str(), 1); }
    void TearDown() override { unsetenv("DRIFT_TITLEFONTS"); }

    // The first page lumora shows of the pair, and its document lines.
    shown pair(const std::string &name) {
        shown w;
        std::string det = slurp("out/" + name + ".DET");
        sscanf(det.c_str(), "%d,%d,%d,%d,%d", &w.l.rows, &w.l.cols, &w.l.top, &w.l.left, &w.l.attr);
        for (size_t at = det.find("\r\n") + 2; at < det.size();) {
            size_t end = det.find("\r\n", at);
            w.lines.push_back(det.substr(at, end - at));
            at = end == std::string::npos ? det.size() : end + 2;
        }
        std::vector<screen> out;
        std::string error;
        EXPECT_TRUE(makescreens({"out/" + name + ".DEB"}, screenrequest{}, out, error)) << error;
        if (!out.empty()) arttest::windowrows(out[0].cells.data(), w.l, w.rows, w.attrs);
        return w;
    }
    // One talk built; the window of its first pair.
    shown build(const std::string &md, const std::string &first = "01") {
        dir.write("talk.md", md);
        std::filesystem::remove_all(dir.file("out"));
        arttest::ran r = run(cmdslides, {"talk.md", "-o", "out", "-q"});
        EXPECT_EQ(r.code, DONE) << r.err;
        shown w = pair(first);
        w.err = r.err;
        return w;
    }
};

std::string words(int n, int boldevery) {
    const char *list[] = {"lumora", "draws", "the", "window", "from", "its", "lines", "and", "colours", "each",
                          "one", "as", "it", "is", "read", "by", "the", "viewer", "of", "pairs"};
    std::string s;
    for (int i = 0; i < n; i++) {
        std::string w = list[i % 20];
        if (boldevery && i % boldevery == boldevery - 1) w = "**" + w + "**";
        s += (i ? " " : "") + w;
    }
    return s + "\n";
}

size_t visible(const std::string &line) {
    return std::regex_replace(line, std::regex("\x1b\\[[0-9;]*m"), "").size();
}

} // namespace

// A full line is one the next word could not join: past the window, or
// past the 79 bytes a line takes, however cheaply its colour were set. Lines
// of plain text and of a word or two in colour fill nine tenths of the
// window; heavier ones as many columns as their escapes leave.
TEST_F(slidelayout, formattedLinesWrapOnlyWhereTheWindowOrTheBytesEnd) {
    const struct {
        const char *what;
        std::string md;
        double fill; // the share of the window every full line reaches
    } cases[] = {
        {"plain words", words(80, 0), 0.9},
        {"a bold word in twenty", words(80, 20), 0.85},
        {"a bold word in ten", words(80, 10), 0.0},
        {"a bold word every five", words(80, 5), 0.0},
        {"bold, italic, code and links mixed",
         "A **bold** start, *italic* words, `code` and [a link](https://example.org/) and **more bold** "
         "with *more italic* and `more code` and [another link](https://example.org/x) to the end of it "
         "and then plain words that fill the last of the lines as they come.\n",
         0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        shown w = build(c.md);
        ASSERT_EQ(w.lines.size(), w.rows.size());
        for (size_t i = 0; i + 1 < w.rows.size(); i++) {
            const std::string &line = w.lines[i];
            EXPECT_LE(line.size(), 79u) << line;
            EXPECT_EQ(visible(line), w.rows[i].size()) << "the row lumora draws is the line's text";
            std::string next = w.rows[i + 1].substr(0, w.rows[i + 1].find(' '));
            // the least the next word costs here: its space and letters; an
            // escape of four bytes when its colour is not the line's last;
            // one to close a colour not the window's on a line not full;
            // less the reset the line closes with now
            unsigned char last = w.attrs[i].back(), nextattr = w.attrs[i + 1][0];
            bool resets = line.ends_with("\x1b[0m");
            bool nowidth = w.rows[i].size() + 1 + next.size() > static_cast<size_t>(w.l.cols);
            size_t cost = 1 + next.size() + (nextattr != last ? 4 : 0) + (nextattr != harbour.text ? 4 : 0) -
                          (resets ? 4 : 0);
            bool nobytes = line.size() + cost > 79;
            EXPECT_TRUE(nowidth || nobytes) << "line " << i << " wrapped early: " << w.rows[i] << " | " << next;
            EXPECT_GE(static_cast<double>(w.rows[i].size()), c.fill * w.l.cols) << w.rows[i];
        }
    }
}

// Each change of colour costs the fewest bytes lumora takes for it: a
// bold word in the harbour window (grey to white) is ESC[1m and ESC[0m.
TEST_F(slidelayout, aBoldWordCostsEightBytesAndALineFourToStart) {
    shown w = build(words(40, 5));
    for (const std::string &line : w.lines) {
        std::smatch m;
        std::string rest = line;
        size_t escapes = 0, count = 0;
        while (std::regex_search(rest, m, std::regex("\x1b\\[[0-9;]*m"))) {
            escapes += m.length(0);
            count++;
            rest = m.suffix();
        }
        EXPECT_EQ(escapes, 4 * count + (line.starts_with("\x1b[0;1m") ? 2 : 0)) << line;
        EXPECT_TRUE(line.starts_with("\x1b[0m") || line.starts_with("\x1b[0;1m")) << "each line sets its own colour";
    }
}

TEST_F(slidelayout, longWordsAndAddressesPartAtSlashesDashesAndDots) {
    const std::string path = "https://example.org/" + std::string(30, 'a') + "/" + std::string(30, 'b') + "/end.html";
    const std::string hyphens = std::string(40, 'h') + "-" + std::string(40, 'i');
    const struct {
        const char *what;
        std::string md;
        std::vector<std::string> rows;
    } cases[] = {
        {"an address parts after a slash, starting on the line it is in", "see " + path + " now\n",
         {"see https://example.org/" + std::string(30, 'a') + "/", std::string(30, 'b') + "/end.html now"}},
        {"a hyphenated word parts after its hyphen", "x " + hyphens + "\n",
         {"x " + std::string(40, 'h') + "-", std::string(40, 'i')}},
        {"dots part too, not before a leading one", ".hidden." + std::string(70, 'd') + "\n",
         {".hidden.", std::string(70, 'd')}},
        {"a run of marks stays together", std::string(60, 'r') + "//" + std::string(20, 's') + "\n",
         {std::string(60, 'r') + "//", std::string(20, 's')}},
        {"a word with no mark is cut at the window", std::string(100, 'w') + "\n",
         {std::string(72, 'w'), std::string(28, 'w')}},
        {"a word that fits a line of its own moves to it", "a " + std::string(71, 'q') + "\n",
         {"a", std::string(71, 'q')}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(build(c.md).rows, c.rows);
    }
}

TEST_F(slidelayout, presentermsCommandsWorkOrAreDroppedWithAWarningOnTheirLine) {
    const struct {
        const char *what;
        std::string md;
        std::vector<std::string> rows; // the window's first rows
        std::string warning;           // a message it gives, or ""
    } cases[] = {
        {"new_line adds a row", "a\n\n<!-- new_line -->\n\nb\n", {"a", "", "", "b"}, ""},
        {"newline too", "a\n\n<!-- newline -->\n\nb\n", {"a", "", "", "b"}, ""},
        {"new_lines: N adds N", "a\n\n<!-- new_lines: 3 -->\n\nb\n", {"a", "", "", "", "", "b"}, ""},
        {"alignment: center", "<!-- alignment: center -->\n\nmid\n", {std::string(34, ' ') + "mid"}, ""},
        {"alignment: right", "<!-- alignment: right -->\n\nend\n", {std::string(69, ' ') + "end"}, ""},
        {"alignment moves a list's marker with its text", "<!-- alignment: right -->\n\n- ab\n",
         {std::string(68, ' ') + "\xFE ab"}, ""},
        {"alignment: left after another", "<!-- alignment: right -->\n<!-- alignment: left -->\n\nx\n", {"x"}, ""},
        {"an alignment it does not know", "<!-- alignment: justify -->\n\nx\n", {"x"},
         "talk.md:1: warning: alignment: justify: not left, center or right"},
        {"pause", "a\n\n<!-- pause -->\n\nb\n", {"a", "", "b"}, "talk.md:3: warning: presenterm's pause dropped"},
        {"incremental_lists", "<!-- incremental_lists: true -->\n\n- a\n", {"\xFE a"},
         "talk.md:1: warning: presenterm's incremental_lists dropped"},
        {"font_size", "x\n\n<!-- font_size: 2 -->\n", {"x"}, "talk.md:3: warning: presenterm's font_size dropped"},
        {"include", "x\n\n<!-- include: other.md -->\n", {"x"}, "talk.md:3: warning: presenterm's include dropped"},
        {"list_item_newlines", "<!-- list_item_newlines: 2 -->\n\n- a\n", {"\xFE a"},
         "talk.md:1: warning: presenterm's list_item_newlines dropped"},
        {"each of several comments in one block on its own line",
         "x\n\n<!-- new_line -->\n<!-- pause -->\n<!-- skip_slide -->\n",
         {"x"}, "talk.md:5: warning: presenterm's skip_slide dropped"},
        {"user comments are the writer's own", "x\n\n<!-- // a note to self -->\n<!-- comment: todo -->\n", {"x"}, ""},
        {"speaker_note is the slide's note", "x\n\n<!-- speaker_note: say hello -->\n", {"x"}, ""},
        {"a window by hand on a slide without a picture", "<!-- window: 3,30,2,2 -->\n\nx\n", {"x"},
         "talk.md:1: warning: window: only a picture slide's window is placed by hand"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        shown w = build(c.md);
        std::vector<std::string> first(w.rows.begin(), w.rows.begin() + static_cast<std::ptrdiff_t>(
                                                                              std::min(w.rows.size(), c.rows.size())));
        EXPECT_EQ(first, c.rows);
        if (c.warning.empty()) {
            EXPECT_EQ(w.err, "");
        } else {
            EXPECT_NE(w.err.find(c.warning), std::string::npos) << w.err;
        }
    }
    shown middle = build("<!-- jump_to_middle -->\n\nmiddle\n");
    ASSERT_EQ(middle.l.rows, 21);
    ASSERT_EQ(middle.rows.size(), 11u);
    EXPECT_EQ(middle.rows[10], "middle") << "ten rows above, ten below";
    build("x\n\n<!-- speaker_note: say hello -->\n");
    EXPECT_EQ(slurp("out/01.NOTES"), "say hello\n");
}

TEST_F(slidelayout, presentermsFrontMatterBuildsWithItsTitleSlideApart) {
    shown w = build("---\ntitle: Talk\nsub_title: Sub\nauthors:\n  - Ann\n  - Bob\ndate: today\n"
                    "theme:\n  name: dark\noptions:\n  end_slide_shorthand: true\n---\n\n# First\n\nbody\n",
                    "02FIRST");
    EXPECT_EQ(w.rows, std::vector<std::string>{"body"});
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/01TALK.DEB")));
    EXPECT_EQ(w.err, "talk.md:8: warning: front matter: theme, options not used (drift slides reads title, subtitle, "
                     "author, date, theme and font)\n");
    std::string deb = slurp("out/01TALK.DEB"), chars;
    for (size_t i = 7; i < deb.size(); i += 2) chars += deb[i];
    EXPECT_NE(chars.find("Sub"), std::string::npos) << "sub_title is the subtitle";
    EXPECT_NE(chars.find("Ann, Bob"), std::string::npos) << "authors are the byline";
}

TEST_F(slidelayout, columnsWrapOnTheirOwnAndTheirRowsLineUp) {
    std::string md = "<!-- column_layout: [2, 1] -->\n\n<!-- column: 0 -->\n\n" + words(30, 5) +
                     "\n<!-- column: 1 -->\n\n" + words(12, 3) + "\n<!-- reset_layout -->\n\nafter\n";
    shown w = build(md);
    ASSERT_GE(w.rows.size(), 4u);
    // the right column starts at one column in every row it has text in
    size_t right = std::string::npos;
    size_t after = 0;
    for (size_t i = 0; i < w.rows.size(); i++) {
        if (w.rows[i] == "after") after = i;
        if (after) continue;
        size_t gap = w.rows[i].find("  ");
        if (gap == std::string::npos) continue;
        size_t at = w.rows[i].find_first_not_of(' ', gap);
        if (at == std::string::npos) continue;
        if (right == std::string::npos) right = at;
        EXPECT_EQ(at, right) << w.rows[i];
    }
    ASSERT_NE(right, std::string::npos) << "two columns side by side";
    EXPECT_GT(after, 2u) << "one column again after reset_layout, below the columns";
    for (const std::string &line : w.lines) EXPECT_LE(line.size(), 79u) << line;
    // bold words in each column keep their colour
    size_t leftbold = 0, rightbold = 0;
    for (size_t i = 0; i < after; i++)
        for (size_t x = 0; x < w.attrs[i].size(); x++)
            if (w.attrs[i][x] == harbour.strong && w.rows[i][x] != ' ') (x < right ? leftbold : rightbold)++;
    EXPECT_GT(leftbold, 10u);
    EXPECT_GT(rightbold, 10u);
    // blocks before and after the columns keep their blank rows
    EXPECT_EQ(build("before\n\n<!-- column_layout: [1, 1] -->\n<!-- column: 0 -->\n\nleft\n\n<!-- column: 1 -->\n\n"
                    "right\n\n<!-- reset_layout -->\n\nafter\n")
                  .rows,
              (std::vector<std::string>{"before", "", "left" + std::string(23, ' ') + "right", "", "after"}));
    // a column that is not there
    shown bad = build("<!-- column: 0 -->\n\nx\n\n<!-- column_layout: [1, 1] -->\n<!-- column: 2 -->\n\ny\n");
    EXPECT_NE(bad.err.find("talk.md:1: warning: column: 0: no such column (no column_layout before it)"),
              std::string::npos)
        << bad.err;
    EXPECT_NE(bad.err.find("talk.md:6: warning: column: 2: no such column (2 columns, from 0)"), std::string::npos)
        << bad.err;
}

// Every message FILE:LINE: warning: or error: first, LINE the construct's
// own: the code line cut, not its fence; the HTML dropped.
TEST_F(slidelayout, messagesNameTheLineOfWhatTheySayAsDriftCheckDoes) {
    shown w = build("# Code\n\n```\nshort\n" + std::string(90, 'x') + "\n" + std::string(80, 'y') +
                    "\n```\n\ntext\n\n<div>\nhidden\n</div>\n",
                    "01CODE");
    std::vector<std::string> said;
    for (size_t at = 0; at < w.err.size();) {
        size_t nl = w.err.find('\n', at);
        said.push_back(w.err.substr(at, nl - at));
        at = nl + 1;
    }
    for (const std::string &s : said)
        EXPECT_TRUE(std::regex_search(s, std::regex("^talk\\.md:[0-9]+: (warning|error): "))) << s;
    EXPECT_NE(w.err.find("talk.md:5: warning: 2 code lines cut, the widest of 90 columns"), std::string::npos) << w.err;
    EXPECT_NE(w.err.find("talk.md:11: warning: raw HTML dropped"), std::string::npos) << w.err;
    dir.write("talk.md", "![x](missing.ans)\n");
    arttest::ran r = run(cmdslides, {"talk.md", "-o", "out", "-q"});
    EXPECT_EQ(r.err, "talk.md:1: error: missing.ans: No such file or directory\n");
}

namespace {

page blankpage(uint8_t attr) {
    page p{};
    for (size_t i = 0; i < p.size(); i += 2) {
        p[i] = ' ';
        p[i + 1] = attr;
    }
    return p;
}
void put(page &p, int x, int y, uint8_t ch, uint8_t attr) {
    p[static_cast<size_t>(y * PAGECOLS + x) * 2] = ch;
    p[static_cast<size_t>(y * PAGECOLS + x) * 2 + 1] = attr;
}
// Busy rows: a different character in every cell.
void busy(page &p, int y0, int y1) {
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < PAGECOLS; x++) put(p, x, y, static_cast<uint8_t>('a' + (x + y) % 26), 0x1E);
}

// a red block frame from row top to bottom and column left to right, black inside
void frame(page &p, int top, int bottom, int left, int right) {
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++) {
            bool edge = y == top || y == bottom || x == left || x == right;
            put(p, x, y, edge ? 0xDB : ' ', edge ? 0x0C : 0x00);
        }
}

} // namespace

TEST_F(slidelayout, aPictureSlidesWindowGoesOnItsCalmAreaElseOnTheBandThatHidesLess) {
    // a frame of its own around a black inside 10 rows by 40 columns, busy all round
    page framed = blankpage(0x00);
    busy(framed, 0, 25);
    frame(framed, 5, 16, 10, 51);
    calmarea a = largestcalm(framed, false);
    EXPECT_EQ(a.rows, 10);
    EXPECT_EQ(a.cols, 40);
    EXPECT_EQ(a.top, 6);
    EXPECT_EQ(a.left, 11);
    EXPECT_EQ(a.colour, 0);
    windowplace w = placewindow(framed, false, harbour, 4, {});
    EXPECT_EQ(w.how, windowplace::CALM);
    EXPECT_EQ(w.colour, 0);
    EXPECT_EQ(w.l.cols, 38) << "a column of margin each side";
    EXPECT_EQ(w.l.left, 13);
    EXPECT_EQ(w.l.top, 8) << "a row of margin above (rows from 1)";
    EXPECT_EQ(w.l.rows, 4) << "the rows the body has";
    EXPECT_LE(w.l.top + w.l.rows, 17) << "the page number row inside the frame";
    // too small a calm area: a band where less detail is
    page small = blankpage(0x00);
    busy(small, 0, 12);
    busy(small, 18, 25);
    for (int x = 0; x < 80; x++) put(small, x, 15, 0xDB, 0x01); // calm rows 12..17 split by a line
    w = placewindow(small, false, harbour, 3, {});
    EXPECT_NE(w.how, windowplace::CALM);
    // detail at the top only: the band at the bottom
    page topbusy = blankpage(0x00);
    busy(topbusy, 0, 13);
    for (int y = 13; y < 25; y++)
        for (int x = 0; x < 80; x++) put(topbusy, x, y, (x / 25) % 2 ? ' ' : 0xB1, 0x02);
    w = placewindow(topbusy, false, harbour, 3, {});
    EXPECT_EQ(w.how, windowplace::BOTTOMBAND);
    EXPECT_EQ(w.l.top + w.l.rows, 24) << "the page number row above the band's frame";
    page bottombusy = blankpage(0x00);
    busy(bottombusy, 12, 25);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 80; x++) put(bottombusy, x, y, (x / 25) % 2 ? ' ' : 0xB1, 0x02);
    w = placewindow(bottombusy, false, harbour, 30, {});
    EXPECT_EQ(w.how, windowplace::TOPBAND);
    EXPECT_EQ(w.l.top, 2);
    EXPECT_EQ(w.l.rows, int{BANDROWS});
    // by hand, wherever the picture is
    w = placewindow(framed, false, harbour, 4, {5, 20, 2, 3});
    EXPECT_EQ(w.how, windowplace::BYHAND);
    EXPECT_EQ(w.l.rows, 5);
    EXPECT_EQ(w.l.cols, 20);
    EXPECT_EQ(w.l.top, 2);
    EXPECT_EQ(w.l.left, 3);
    EXPECT_EQ(w.colour, -1) << "over busy cells: the theme's colours";
}

TEST_F(slidelayout, aPictureSlideWritesItsTextOnTheCalmAreaOrOnTheThemesBand) {
    // a frame in a .DEB of its own, text written inside it
    page framed = blankpage(0x00);
    busy(framed, 0, 25);
    frame(framed, 3, 20, 4, 75);
    dir.write("art.deb", debfile(framed));
    shown w = build("![art](art.deb)\n\nSome **bold** words on the art.\n");
    EXPECT_EQ(w.rows, std::vector<std::string>{"Some bold words on the art."});
    EXPECT_EQ(w.l.top, 6);
    EXPECT_EQ(w.l.left, 7);
    EXPECT_EQ(w.l.cols, 68);
    EXPECT_EQ(w.l.attr, 0x07) << "the text's colour on the calm black";
    EXPECT_EQ(w.attrs[0][5], 0x0F) << "bold white on black";
    std::string deb = slurp("out/01.DEB");
    EXPECT_EQ(deb.substr(7), debfile(framed).substr(7)) << "the art untouched";
    // the window placed by hand
    w = build("![art](art.deb)\n\n<!-- window: 4,30,10,20 -->\n\ntext\n");
    EXPECT_EQ(w.l.rows, 4);
    EXPECT_EQ(w.l.cols, 30);
    EXPECT_EQ(w.l.top, 10);
    EXPECT_EQ(w.l.left, 20);
    EXPECT_EQ(w.rows, std::vector<std::string>{"text"});
    w = build("![art](art.deb)\n\n<!-- window: 4,90,10,20 -->\n\ntext\n");
    EXPECT_NE(w.err.find("talk.md:3: warning: window: 4,90,10,20: not ROWS,COLS,TOP,LEFT"), std::string::npos) << w.err;
    // all busy: the theme's band, frame and all, at the edge that hides less
    page all = blankpage(0x00);
    busy(all, 0, 25);
    for (int x = 0; x < 80; x++) put(all, x, 24, ' ', 0x00);
    dir.write("art.deb", debfile(all));
    w = build("![art](art.deb)\n\ntext\n");
    EXPECT_EQ(w.l.attr, harbour.text);
    EXPECT_EQ(w.l.top, 23) << "at the bottom: its last row is calm";
    page themed{};
    harbour.paint(themed, harbour, w.l.top, w.l.rows);
    std::string band = slurp("out/01.DEB");
    for (int y = w.l.top - 2; y < 25; y++)
        for (int x = harbour.winleft - 3; x <= harbour.winleft + harbour.wincols; x++) {
            size_t i = static_cast<size_t>(y * PAGECOLS + x) * 2;
            EXPECT_EQ(static_cast<uint8_t>(band[7 + i + 1]), themed[i + 1]) << "the theme's panel at " << x << "," << y;
        }
}

// The documentation's pictures of drift slides are the sample talk's
// slides as drift exports them today: the same pixels, however the PNG
// encoder packs them.
TEST_F(slidelayout, theDocsPicturesAreTheSampleTalksSlides) {
    const std::string talk = std::string(SAMPLES_DIR) + "/talk/";
    arttest::ran r = run(cmdslides, {talk + "talk.md", "-o", "show", "-q"});
    ASSERT_EQ(r.code, DONE) << r.err;
    EXPECT_EQ(r.err, "") << "the sample talk builds without a warning";
    std::string list = slurp(talk + "pictures");
    int pictures = 0;
    for (size_t at = 0; at < list.size();) {
        size_t nl = list.find('\n', at);
        std::string line = list.substr(at, nl - at);
        at = nl == std::string::npos ? list.size() : nl + 1;
        if (line.empty() || line[0] == '#') continue;
        std::string pairname = line.substr(0, line.find(' ')), png = line.substr(line.rfind(' ') + 1);
        SCOPED_TRACE(png);
        arttest::ran e = run(cmdexport, {"show/" + pairname + ".DEB", "-o", png, "-q"});
        ASSERT_EQ(e.code, DONE) << e.err;
        exporttest::picture built = exporttest::readpng(png),
                            committed = exporttest::readpng(std::string(SOURCE_DIR) + "/docs/" + png);
        ASSERT_GT(built.width, 0);
        EXPECT_TRUE(built.width == committed.width && built.height == committed.height && built.rgb == committed.rgb)
            << "docs/" << png << " is not the slide as built: make, then copy build/" << png << " to docs/";
        pictures++;
    }
    EXPECT_GE(pictures, 6);
}

TEST_F(slidelayout, aSlidesOwnFontSetsItsTitleOnly) {
    const std::string two = "# Hello\n\na\n\n---\n\n<!-- font: small -->\n\n# Hello\n\nb\n\n---\n\n# Hello\n\nc\n";
    build(two, "01HELLO");
    std::string first = slurp("out/01HELLO.DEB"), second = slurp("out/02HELLO.DEB"), third = slurp("out/03HELLO.DEB");
    EXPECT_NE(first, second) << "the second slide's title in its own font";
    EXPECT_EQ(first, third) << "the next slide in the talk's font again";
    dir.write("talk.md", "x\n\n---\n\n<!-- font: nosuchfont -->\n\n# T\n");
    arttest::ran r = run(cmdslides, {"talk.md", "-o", "out2", "-q"});
    EXPECT_EQ(r.code, USAGE);
    EXPECT_NE(r.err.find("talk.md:5: error: "), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out2")));
}
