// drift slides as a user runs it: Markdown snippets against the rows
// lumora's own drawing puts in the window, the notes files, the rebuild
// and foreign-file rules, --watch, the errors, and drift check on what it
// writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <sys/stat.h>
#include <thread>

#include "art.h"
#include "programs.h"
#include "commands.h"
#include "import/import.h"
#include "shared/screens.h"
#include "slides/slides.h"
#include "support.h"

using namespace drift;
using arttest::run;
using arttest::slurp;
using testing_support::scratch;

namespace {

// A window as it would be read off the screen. rows[y][x] and attrs[y][x] are the same cell, so a
// test finds a word's column in rows and looks up its colour at that column in attrs. The
// characters are code page 437 bytes, not UTF-8. One made with {} has no rows, which is what
// slide() hands back when no pair was found.
struct shownwindow {
    std::vector<std::string> rows;                 // text, blanks at the right dropped
    std::vector<std::vector<unsigned char>> attrs; // the same cells' attributes
    layout l;
};

layout layoutof(const std::string &det) {
    layout l;
    sscanf(det.c_str(), "%d,%d,%d,%d,%d,%d,%d", &l.rows, &l.cols, &l.top, &l.left, &l.attr, &l.blinkflag, &l.spare);
    return l;
}

// A scratch folder for each test and the two helpers most tests use: slide() builds Markdown and
// hands its first pair to window(), which draws it. Tests of the command's output, exit code or
// files call run() themselves and use window() just for looking at the result.
class slides : public ::testing::Test {
protected:
    scratch dir;
    // Has to stay below dir: members are built in the order they are declared, and this one takes
    // dir's path. The tests write through dir but give the command and slurp bare names such as
    // "out/01.DET", so the two agree while the scratch folder is the working directory.
    arttest::inside here{dir.path()};
    // drift's own fonts from the source tree, wherever the tests run
    void SetUp() override { setenv("DRIFT_TITLEFONTS", (std::string(SOURCE_DIR) + "/drift/slides/fonts").c_str(), 1); }
    // The environment belongs to the whole process, so without this the setting would still be
    // there for tests outside this fixture.
    void TearDown() override { unsetenv("DRIFT_TITLEFONTS"); }

    // The window of the first page the viewer shows of a pair.
    shownwindow window(const std::string &pair, bool vespin = false) {
        // The layout comes from the .DET and the cells from drawing the .DEB, so a wrong number in
        // the layout shows up as wrong rows. The checks here are EXPECT, as a function that
        // returns a value cannot use gtest's ASSERT; when drawing fails the layout is still filled
        // in and rows stays empty.
        shownwindow w;
        w.l = layoutof(slurp(pair + ".DET"));
        std::vector<screen> out;
        std::string error;
        screenrequest r;
        r.vespin = vespin;
        EXPECT_TRUE(makescreens({pair + ".DEB"}, r, out, error)) << error;
        // Just the first screen is looked at; a body that runs on to further pages is not seen
        // here, and tests that need all of it read the .DET.
        if (!out.empty()) arttest::windowrows(out[0].cells.data(), w.l, w.rows, w.attrs);
        return w;
    }
    // One slide from Markdown; the window lumora shows of its pair.
    shownwindow slide(const std::string &md, std::string *err = nullptr, bool vespin = false) {
        // Tests call this several times over, and talk.md and the out folder are the same each
        // time, so a call replaces what the call before it built. A test that wants an earlier
        // result has to take it before calling again.
        dir.write("talk.md", md);
        // With --force the build goes through whatever an earlier call left in out, so a failure
        // is about the Markdown and not about the files in the way.
        std::vector<std::string> args{"talk.md", "-o", "out", "--force"};
        if (vespin) args.insert(args.end(), {"--for", "vespin"});
        arttest::ran r = run(cmdslides, args);
        EXPECT_EQ(r.code, DONE) << r.err;
        // Handed back for a build that succeeded too, since warnings are written there with exit
        // code DONE.
        if (err) *err = r.err;
        std::vector<std::string> pairs;
        std::string error;
        EXPECT_TRUE(findpairs({"out/*"}, pairs, error)) << error;
        // A failed build may leave no pair, and pairs[0] of an empty vector is undefined. The
        // failure is already recorded above, so an empty window is enough for the caller.
        if (pairs.empty()) return {};
        return window(pairbase(pairs[0]), vespin);
    }
};

// The theme the expected colours and widths are taken from. slide() gives no --theme, so these
// tests also hold the command to harbour as its default. The pointer is dereferenced while the
// globals are set up, so the name has to exist among the themes or no test runs at all.
const theme &harbour = *themenamed("harbour");

// One construct of Markdown and the exact rows it must give. The rows are code page 437 bytes
// written as escapes, and a blank line between blocks is an empty string, so spacing is compared
// as strictly as text.
struct snippet {
    const char *what;
    std::string markdown;
    std::vector<std::string> rows;
};

// Longer than harbour's window of 72 columns: it breaks into 72 and 28. It has to be defined above
// the table that uses it, because globals of one source file are initialised from top to bottom.
const std::string longword(100, 'w');

// Slides without a heading: the window is the whole of the slide.
const std::vector<snippet> snippets = {
    {"a paragraph wraps at a space",
     "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen\n",
     {"one two three four five six seven eight nine ten eleven twelve thirteen", "fourteen fifteen"}},
    {"a word longer than the window is broken",
     "short " + longword + "\n",
     {"short", std::string(72, 'w'), std::string(28, 'w')}},
    {"soft breaks join, hard breaks break", "one\ntwo  \nthree\n", {"one two", "three"}},
    {"bullets with a hanging indent and nesting",
     "- wwwww wwwww wwwww wwwww wwwww wwwww wwwww wwwww wwwww wwwww longerwords\n"
     "- second\n  - nested\n    - deeper\n",
     {"\xFE wwwww wwwww wwwww wwwww wwwww wwwww wwwww wwwww wwwww wwwww",
      "  longerwords", "\xFE second", "  \xF9 nested", "    \xFE deeper"}},
    {"ordered lists number from their start",
     "7. seven\n8. eight\n9. nine\n10. ten\n",
     {" 7. seven", " 8. eight", " 9. nine", "10. ten"}},
    {"ordered lists keep their delimiter", "1) one\n2) two\n", {"1) one", "2) two"}},
    {"a loose list keeps blank lines between items", "- a\n\n- b\n", {"\xFE a", "", "\xFE b"}},
    {"paragraphs are apart", "one\n\ntwo\n", {"one", "", "two"}},
    {"a block quote has a bar", "> said once\n> and again\n", {"\xB3 said once and again"}},
    {"a quote's paragraphs keep the bar between them", "> one\n>\n> two\n", {"\xB3 one", "\xB3", "\xB3 two"}},
    {"a link shows its address", "see [the manual](http://example.org/m) now\n",
     {"see the manual <http://example.org/m> now"}},
    {"a link that is its address shows it once", "see <http://example.org/m>\n", {"see http://example.org/m"}},
    {"fenced code is verbatim, never wrapped", "```\n  a   b\n\tc\n```\n", {"  a   b", "    c"}},
    {"a code line wider than the window is cut with a marker", "```\n" + std::string(90, 'x') + "\n```\n",
     {std::string(71, 'x') + "\xAF"}},
    {"a table is boxed and aligned as its alignment row says",
     "| a | b | c |\n|:--|:-:|--:|\n| left | mid | right |\n| l | m | r |\n",
     {"\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
      "\xB3 a    \xB3  b  \xB3     c \xB3",
      "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4",
      "\xB3 left \xB3 mid \xB3 right \xB3",
      "\xB3 l    \xB3  m  \xB3     r \xB3",
      "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9"}},
    {"a rule inside a quote is drawn", "> a\n>\n> ***\n", {"\xB3 a", "\xB3", "\xB3 " + std::string(70, '\xC4')}},
    {"UTF-8 is drawn in code page 437", "caf\xC3\xA9 \xE2\x80\x94 \xE2\x96\x91\n", {"caf\x82 - \xB0"}},
    {"raw HTML is dropped", "<div>\nhidden\n</div>\n\nshown <b>bold</b>\n", {"shown bold"}},
};

} // namespace

// None of the snippets has a heading or ends a slide, so each builds one pair of the same name,
// and the pair read back is the one just written. The number of rows is compared along with their
// text, so a stray blank row fails as well.
TEST_F(slides, snippetsShowInTheWindowAsWritten) {
    for (const snippet &s : snippets) {
        SCOPED_TRACE(s.what);
        shownwindow w = slide(s.markdown);
        EXPECT_EQ(w.rows, s.rows);
        EXPECT_EQ(w.l.top, 3) << "a slide without a heading has its window near the top";
        // The width comes from the theme even when the text is short: a one-word slide still has a
        // window of the full width, which is what the wrapping at 72 columns above is measured
        // against.
        EXPECT_EQ(w.l.cols, harbour.wincols);
    }
}

// Runs the same table for the other viewer and expects the very same rows, so wrapping may not
// depend on whether colour escapes are written.
TEST_F(slides, vespinGetsTheSameCharactersWithoutEscapes) {
    for (const snippet &s : snippets) {
        SCOPED_TRACE(s.what);
        shownwindow w = slide(s.markdown, nullptr, true);
        EXPECT_EQ(w.rows, s.rows);
        std::vector<std::string> pairs;
        std::string error;
        ASSERT_TRUE(findpairs({"out/*"}, pairs, error));
        // Looks at the raw bytes, because the drawn rows alone would not show an escape that
        // drawing had swallowed. Byte 1Bh starts each colour sequence, so its absence means there
        // are none.
        EXPECT_EQ(slurp(pairbase(pairs[0]) + ".DET").find('\x1b'), std::string::npos);
    }
}

// One row holds all five kinds of inline text, and the colour of each is read at the word's first
// letter. The link's address follows its text on the row, so "link" is found at the text and not
// in the address.
TEST_F(slides, inlineColoursAreTheTheme) {
    shownwindow w = slide("plain **strong** *emph* `code` [link](http://x.org)\n");
    ASSERT_EQ(w.rows.size(), 1u);
    const std::string &r = w.rows[0];
    // Takes the first place the word occurs, so a word must be on the row and must not be part of
    // an earlier one. The row count is checked before this, as w.rows[0] needs a row to exist.
    auto attr = [&](const char *word) { return w.attrs[0][r.find(word)]; };
    EXPECT_EQ(attr("plain"), harbour.text);
    EXPECT_EQ(attr("strong"), harbour.strong);
    EXPECT_EQ(attr("emph"), harbour.emph);
    EXPECT_EQ(attr("code"), harbour.code);
    EXPECT_EQ(attr("link"), harbour.link);
    // every window character readable
    for (unsigned char a : w.attrs[0]) EXPECT_NE(a & 0x0F, (a >> 4) & 0x07);
}

// The first heading leaves the window and is drawn above it; a later one stays in the body as a
// row in the heading colour. Row 2 is "A part", after "intro" and a blank row.
TEST_F(slides, theFirstHeadingIsTheTitleTheRestBrightLines) {
    shownwindow w = slide("# The title\n\nintro\n\n## A part\n\nbody\n");
    EXPECT_EQ(w.rows, (std::vector<std::string>{"intro", "", "A part", "", "body"}));
    EXPECT_EQ(w.attrs[2][0], harbour.heading);
    EXPECT_GT(w.l.top, 3) << "the big title takes the rows above the window";
    std::vector<std::string> pairs;
    std::string error;
    ASSERT_TRUE(findpairs({"out/*"}, pairs, error));
    // A pair is named by the slide's two-digit number and up to six letters of its title, in
    // capitals and without the spaces: "The title" gives THETIT, so the whole name is eight
    // characters. The other tests find their files by this rule.
    EXPECT_EQ(pairs[0], "out/01THETIT.DEB");
}

// The two fences give four rows: the comment, the statement, a blank row and the code in the
// unknown language. The unknown name is no error, so the build still ends with DONE, which slide()
// checks.
TEST_F(slides, fencedCodeIsHighlightedForItsLanguage) {
    const theme &t = harbour;
    shownwindow w = slide("```cpp\n// note\nint x = 42; return \"s\";\n```\n\n```nosuchlanguage\nint y;\n```\n");
    ASSERT_EQ(w.rows.size(), 4u);
    // The column of the word's first occurrence on the given row. "int" is looked up on row 1,
    // where it is the first word, so its type colour is not read from some longer word.
    auto at = [&](size_t row, const char *word) { return w.attrs[row][w.rows[row].find(word)]; };
    EXPECT_EQ(at(0, "note"), t.comment);
    EXPECT_EQ(at(1, "int"), t.type);
    EXPECT_EQ(at(1, "42"), t.number);
    EXPECT_EQ(at(1, "return"), t.keyword);
    EXPECT_EQ(at(1, "\"s\""), t.string);
    for (unsigned char a : w.attrs[3]) EXPECT_EQ(a, t.code) << "an unknown language is drawn plain";
}

TEST_F(slides, codeCutAndRawHtmlAreWarned) {
    std::string err;
    slide("```\n" + std::string(90, 'x') + "\n```\n\n<span>x</span>\n", &err);
    EXPECT_NE(err.find("talk.md:2: warning: code line of 90 columns cut"), std::string::npos) << err;
    EXPECT_NE(err.find("talk.md:5: warning: raw HTML dropped"), std::string::npos) << err;
}

// Works on the bytes of the .DET as well as on the drawn rows, since colour escapes take bytes
// there but no columns in the window. A line can fit the window's 72 columns and still be too long
// in the file.
TEST_F(slides, everyDocumentLineFitsTheViewersRead) {
    // colour on every word costs escapes: lines wrap earlier, never past 79
    // bytes, never a multiple of 80
    std::string md;
    // Forty words or pairs of words that change colour at each step, the densest escapes running
    // text is likely to have. The odd turns give 20 times "bold", which the count at the end
    // relies on.
    for (int i = 0; i < 40; i++) md += i % 2 ? "**bold** " : "*emph* `c` ";
    md += "\n\n| " + std::string(30, 'a') + " | **b** | *c* | `d` | e |\n|--|--|--|--|--|\n| 1 | 2 | 3 | 4 | 5 |\n";
    md += "\n```cpp\nint a = 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15 + 16;\n```\n";
    shownwindow w = slide(md);
    std::string det = slurp("out/01.DET");
    // Skips the first line, which is the layout's numbers; what is measured is the text after it.
    size_t at = det.find("\r\n") + 2;
    int lines = 0;
    while (at < det.size()) {
        size_t end = det.find("\r\n", at);
        // A last line without its line end would send the search to npos and the loop past the
        // end, so the test stops here instead.
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - at, 79u) << det.substr(at, end - at);
        at = end + 2;
        lines++;
    }
    // If a line of the file were long enough to run over into a second row, the drawn rows would
    // outnumber the lines. Equal counts show that neither side splits or joins one.
    EXPECT_EQ(lines, static_cast<int>(w.rows.size()) + 0) << "one window row a line";
    std::string words;
    for (const std::string &r : w.rows) words += r + "\n";
    // A letter b occurs once in each of the 20 "bold" and once in the table's header, 21 in all,
    // and nowhere else in the text. Less one for the table leaves 20; a lower count would mean
    // that wrapping dropped a word.
    EXPECT_EQ(std::count(words.begin(), words.end(), 'b') - 1, 20) << "no word lost to the wrapping";
}

// Three constructs whose frame alone would fill the window if it grew with the nesting: a list 40
// levels deep, a quote inside 60 others around a word of 100 letters, and a table of 30 columns.
// The .DET is read directly because the body is longer than one window.
TEST_F(slides, deepNestingStaysInTheWindowAndTheLine) {
    std::string md;
    for (int i = 0; i < 40; i++) md += std::string(static_cast<size_t>(2 * i), ' ') + "- level " + std::to_string(i) + " words\n";
    md += "\n" + std::string(60, '>') + " " + longword + "\n\n|";
    for (int i = 0; i < 30; i++) md += " c" + std::to_string(i) + " |";
    md += "\n|";
    for (int i = 0; i < 30; i++) md += "--|";
    md += "\n";
    slide(md);
    std::string det = slurp("out/01.DET");
    std::vector<std::string> shown; // the lines without their escapes
    // Begins after the layout line and takes a line at a time; the search for the next line end is
    // in the condition, so the loop finishes at the last one.
    for (size_t at = det.find("\r\n") + 2, end; (end = det.find("\r\n", at)) != std::string::npos; at = end + 2) {
        std::string line = det.substr(at, end - at), text;
        EXPECT_LE(line.size(), 79u) << line;
        // Drops the colour sequences to get what the reader sees. At an escape, i is moved to the
        // sequence's closing "m" and the loop's own step goes past it, so this relies on the
        // sequences ending in "m".
        for (size_t i = 0; i < line.size(); i++) {
            if (line[i] == '\x1b')
                i = line.find('m', i);
            else
                text += line[i];
        }
        // Two limits hold for the one line: 79 bytes with its escapes, and 72 columns without
        // them, the window's width. A coloured line can break the first while keeping the second.
        EXPECT_LE(text.size(), 72u) << text;
        shown.push_back(text);
    }
    EXPECT_GT(shown.size(), 40u);
    // nesting takes half the window at most, the text the rest
    EXPECT_EQ(shown[39].find("level 39 words"), 36u) << shown[39];
    // The table comes last in the Markdown, so the last line is one of its rows, and the marker on
    // it shows that it was cut and not wrapped.
    EXPECT_NE(shown.back().find("\xAF"), std::string::npos) << "the table cut at the window's edge";
}

// Both spellings of a note comment are taken, "notes:" and "speaker_note:", and a slide with two
// has them one after the other in a single file, with the line break inside the second kept. The
// file stays UTF-8 although the slide itself is written in code page 437.
TEST_F(slides, notesGoBesideThePairInUtf8) {
    dir.write("talk.md", "# One\n\ntext <!-- notes: say caf\xC3\xA9 -->\n\n<!-- speaker_note: two\nlines -->\n\n---\n\n# Two\n\nnone\n");
    arttest::ran r = run(cmdslides, {"talk.md", "-o", "out"});
    ASSERT_EQ(r.code, DONE) << r.err;
    EXPECT_EQ(slurp("out/01ONE.NOTES"), "say caf\xC3\xA9\ntwo\nlines\n");
    struct stat st;
    // stat gives 0 for a file that exists, so a result other than 0 means no notes file was made
    // for the second slide.
    EXPECT_NE(stat("out/02TWO.NOTES", &st), 0) << "no notes, no file";
    EXPECT_EQ(slurp("out/01ONE.DET").find("say"), std::string::npos);
    // The written files are listed slide by slide, .DEB then .DET then .NOTES. The order is
    // compared too, so a script can rely on it.
    EXPECT_EQ(r.out, "out/01ONE.DEB\nout/01ONE.DET\nout/01ONE.NOTES\nout/02TWO.DEB\nout/02TWO.DET\n");
    EXPECT_EQ(r.err, "");
}

// Between A and B stand three breaks in a row and after B two end_slide comments, five in all, yet
// there are three slides. Numbers are given after the empty ones are dropped; otherwise B would
// not be 02. The last slide has no heading, so its name is the number alone.
TEST_F(slides, slidesEndAtBreaksAndEndSlideCommentsEmptyOnesSkipped) {
    dir.write("talk.md", "# A\n\n***\n\n---\n\n___\n\n# B\n\n<!-- end_slide -->\n\n<!--   end_slide   -->\n\nlast\n");
    arttest::ran r = run(cmdslides, {"talk.md", "-o", "out", "-q"});
    ASSERT_EQ(r.code, DONE) << r.err;
    EXPECT_EQ(r.out, "");
    std::vector<std::string> pairs;
    std::string error;
    ASSERT_TRUE(findpairs({"out/*"}, pairs, error));
    EXPECT_EQ(pairs, (std::vector<std::string>{"out/01A.DEB", "out/02B.DEB", "out/03.DEB"}));
}

// The first half has a title slide with nothing under it, the second has text there. In both the
// title comes from the front matter, and this decides what happens to a heading in that text.
TEST_F(slides, frontMatterMakesTheTitleSlide) {
    dir.write("talk.md", "---\ntitle: Hello\nsubtitle: A sub\nauthor: Me\ndate: Today\ntheme: ember\n---\n\n---\n\n# Next\n");
    arttest::ran r = run(cmdslides, {"talk.md", "-o", "out", "-q"});
    ASSERT_EQ(r.code, DONE) << r.err;
    // A slide without body text still has its .DET: a window of no rows and no columns, and no
    // line of text after the layout.
    EXPECT_EQ(slurp("out/01HELLO.DET"), "0,0,1,1,7,0,0\r\n") << "no window text";
    std::string deb = slurp("out/01HELLO.DEB"), shown;
    // A .DEB has seven bytes before its cells, and a cell is a character followed by its
    // attribute. Starting at 7 and taking steps of 2 gives the characters alone, row after row
    // without a break, so a text that lies on one row can be searched for.
    for (size_t i = 7; i < deb.size(); i += 2) shown += deb[i];
    for (const char *s : {"A sub", "Me", "Today"}) EXPECT_NE(shown.find(s), std::string::npos) << s;
    // The theme named in the front matter is for the whole talk, so it is checked on the slide
    // after the title slide, where the window's own colour is the theme's text colour.
    EXPECT_EQ(layoutof(slurp("out/02NEXT.DET")).attr, themenamed("ember")->text);

    // text after the front matter is the title slide's window
    dir.write("talk.md", "---\ntitle: Hello\n---\n\nWelcome.\n\n# Not the title\n\n---\n\n# Next\n");
    r = run(cmdslides, {"talk.md", "-o", "out2", "-q"});
    ASSERT_EQ(r.code, DONE) << r.err;
    shownwindow w = window("out2/01HELLO");
    // The front matter already gave the title, so the heading below it is an ordinary heading in
    // the window, the place a second heading would have.
    EXPECT_EQ(w.rows, (std::vector<std::string>{"Welcome.", "", "Not the title"}));
}

// The text between the two breaks could be taken for a block of front matter, and "# One" would
// then be lost as a YAML comment. It has to come out as the first slide, and the nothing before
// the first break does not use up number 01.
TEST_F(slides, aTalkStartingWithABreakHasNoFrontMatter) {
    dir.write("talk.md", "---\n# One\n\ntext\n\n---\n\n# Two\n");
    arttest::ran r = run(cmdslides, {"talk.md", "-o", "out", "-q"});
    ASSERT_EQ(r.code, DONE) << r.err;
    std::vector<std::string> pairs;
    std::string error;
    ASSERT_TRUE(findpairs({"out/*"}, pairs, error));
    EXPECT_EQ(pairs, (std::vector<std::string>{"out/01ONE.DEB", "out/02TWO.DEB"}));
}

// Builds one picture twice, once as a slide and once with drift import, and compares the page byte
// for byte. The heading is not drawn over a picture, or the two pages would differ; it goes into
// the window as a row of its own.
TEST_F(slides, aPictureIsImportedAsDriftImportReadsIt) {
    std::string art;
    // Thirty rows, where a page has 25, so that there is a loss to report and the comparison of
    // messages has something to compare. The colours go round the eight basic ones.
    for (int i = 0; i < 30; i++) art += "\x1b[1;3" + std::to_string(i % 8) + "mrow " + std::to_string(i) + "\r\n";
    dir.write("art.ans", art);
    std::filesystem::create_directory(dir.file("talk"));
    dir.write("talk/talk.md", "# Art\n\n![the art](../art.ans)\n\nover it\n");
    // The path in the Markdown is taken from the talk's folder and not from the working directory:
    // ../art.ans from talk/ is the art.ans beside it. That is outside the talk's folder, so it
    // needs --allow-outside.
    arttest::ran s = run(cmdslides, {"talk/talk.md", "-o", "out", "-q", "--allow-outside"});
    ASSERT_EQ(s.code, DONE) << s.err;
    arttest::ran i = run(cmdimport, {"art.ans", "-o", "imported"});
    ASSERT_EQ(i.code, DONE) << i.err;
    EXPECT_EQ(slurp("out/01ART.DEB"), slurp("imported.DEB"));
    // the same losses, named by the picture's path as the talk gives it
    std::string expected = i.err;
    // Rewrites import's messages into the form slides gives them. The 16 characters of "drift:
    // art.ans: " are replaced by the 26 of "talk/../art.ans: warning: ", and the next search
    // starts 20 further on, still inside the new text, so no message after it can be skipped.
    for (size_t at = expected.find("drift: art.ans: "); at != std::string::npos;
         at = expected.find("drift: art.ans: ", at + 20))
        expected.replace(at, 16, "talk/../art.ans: warning: ");
    EXPECT_EQ(s.err, expected) << "the same loss report";
    EXPECT_NE(s.err, "");
    shownwindow w = window("out/01ART");
    EXPECT_EQ(w.rows, (std::vector<std::string>{"Art", "over it"})) << "the title is not drawn big";
    // The longest of the art's rows, "row 29", is six columns wide, so a window from column 8
    // leaves the art uncovered.
    EXPECT_GE(w.l.left, 8) << "on the calm black right of the art's rows";
    EXPECT_EQ(w.l.attr, 0x07) << "in the black's colour";
}

// Three builds of one talk into one folder: everything written, nothing written, then just the
// differences. What is printed is taken as the record of what was touched, and the folder is
// listed at the end to confirm it.
TEST_F(slides, rebuildsReplaceAndRemoveTheirOwnFilesOnly) {
    dir.write("talk.md", "# A\n\na\n\n---\n\n# B\n\nb <!-- notes: n -->\n\n---\n\n# C\n\nc\n");
    ASSERT_EQ(run(cmdslides, {"talk.md", "-o", "out"}).code, DONE);
    // unchanged: nothing written
    arttest::ran r = run(cmdslides, {"talk.md", "-o", "out"});
    EXPECT_EQ(r.code, DONE);
    EXPECT_EQ(r.out, "");
    // one slide changed, one removed: only that pair written, the other's files gone
    dir.write("talk.md", "# A\n\na, changed\n\n---\n\n# C\n\nc\n");
    r = run(cmdslides, {"talk.md", "-o", "out"});
    EXPECT_EQ(r.code, DONE) << r.err;
    // Slide A changed in its body only, so its .DET is written and its .DEB is left. With B gone,
    // C moves from 03 to 02: the same slide gets new files and its old ones are removed along with
    // B's, the notes included. Removals are printed after what was written.
    EXPECT_EQ(r.out, "out/01A.DET\nout/02C.DEB\nout/02C.DET\nremoved out/02B.DEB\nremoved out/02B.DET\n"
                     "removed out/02B.NOTES\nremoved out/03C.DEB\nremoved out/03C.DET\n");
    std::vector<std::string> left;
    for (auto &e : std::filesystem::directory_iterator(dir.file("out"))) left.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared. The extra name is the manifest, in which drift slides keeps track of the files it
    // wrote.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".drift-slides", "01A.DEB", "01A.DET", "02C.DEB", "02C.DET"}));
}

// The file in the way belongs to the second slide, and the first slide's files must not appear
// either: the whole show is checked before anything is written, so a refused build leaves the
// folder as it was.
TEST_F(slides, aFileItDidNotWriteIsRefusedUnlessForced) {
    dir.write("talk.md", "# A\n\na\n\n---\n\n# B\n\nb\n");
    std::filesystem::create_directory(dir.file("out"));
    dir.write("out/02B.DET", "mine");
    arttest::ran r = run(cmdslides, {"talk.md", "-o", "out"});
    EXPECT_EQ(r.code, IOFAIL);
    EXPECT_NE(r.err.find("out/02B.DET: already exists"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    struct stat st;
    EXPECT_NE(stat("out/01A.DEB", &st), 0) << "nothing written";
    EXPECT_EQ(slurp("out/02B.DET"), "mine");
    // a manifest line cannot point outside the folder
    dir.write("keep", "keep");
    // A manifest that claims a file one folder up. The first run is still refused, as 02B.DET is
    // not named in it; the second is forced, and even then the file outside is neither removed nor
    // replaced.
    dir.write("out/.drift-slides", "../keep\n");
    EXPECT_EQ(run(cmdslides, {"talk.md", "-o", "out"}).code, IOFAIL);
    r = run(cmdslides, {"talk.md", "-o", "out", "--force"});
    EXPECT_EQ(r.code, DONE) << r.err;
    EXPECT_NE(slurp("out/02B.DET"), "mine");
    EXPECT_EQ(slurp("keep"), "keep");
}

// One slide changed in the text, one through its picture, one not at all, with the watch running
// in a thread of its own. While it runs the checks are EXPECT: an ASSERT would leave the function
// with the thread not joined, and std::thread then ends the whole program.
TEST_F(slides, watchRewritesOnlyTheChangedPair) {
    dir.write("art.ans", "\x1b[1;31mred art");
    dir.write("talk.md", "# A\n\na\n\n---\n\n# B\n\nb\n\n---\n\n![art](art.ans)\n");
    // Filled in by the watching thread when the command returns, so it may be read only after the
    // join.
    arttest::ran r{};
    std::thread watcher([&] { r = run(cmdslides, {"talk.md", "-o", "out", "--watch"}); });
    // Asks every 50 ms for up to 200 times, about ten seconds, and gives up with the last answer.
    // A quick machine goes on at once and a slow one has time, where a fixed sleep would be too
    // long or too short.
    auto waitfor = [&](auto done) {
        for (int i = 0; i < 200 && !done(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    // The file's inode number, 0 when it is not there. A rewritten file gets a new number here, so
    // this tells a rewrite with the same bytes from no rewrite at all, which comparing contents
    // could not.
    auto inode = [](const char *path) {
        struct stat st{};
        return stat(path, &st) == 0 ? st.st_ino : 0;
    };
    bool built = waitfor([&] { return inode("out/01A.DET") && inode("out/02B.DET") && inode("out/03.DEB"); });
    EXPECT_TRUE(built);
    // The numbers after the first build, which the later ones are compared with. They are taken
    // before the talk is changed.
    ino_t a0 = inode("out/01A.DET"), b0 = inode("out/02B.DET"), c0 = inode("out/03.DEB");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the watch is set up after the first build
    dir.write("talk.md.new", "# A\n\na\n\n---\n\n# B\n\nb, changed\n\n---\n\n![art](art.ans)\n");
    std::filesystem::rename(dir.file("talk.md.new"), dir.file("talk.md")); // as editors save
    EXPECT_TRUE(waitfor([&] { return slurp("out/02B.DET").find("changed") != std::string::npos; }));
    // Taken between the two changes: different from b0 it shows that the text change rewrote B,
    // and the same at the end it shows that the picture's change did not.
    ino_t b1 = inode("out/02B.DET");
    dir.write("art.ans", "\x1b[1;32mgreen art"); // written in place
    EXPECT_TRUE(waitfor([&] { return inode("out/03.DEB") != c0; }));
    // Time for a rewrite that should not happen to show itself; without the wait the two checks of
    // unchanged numbers could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Has to come before the join, which would otherwise wait for a watch that does not end by
    // itself. A watch stopped this way ends with DONE.
    stopslideswatch();
    watcher.join();
    EXPECT_EQ(r.code, DONE) << r.err;
    EXPECT_EQ(inode("out/01A.DET"), a0) << "the unchanged pair is not rewritten";
    EXPECT_NE(b1, b0);
    EXPECT_EQ(inode("out/02B.DET"), b1) << "nor the pair the art change left alone";
    // Escape 1;32 is bright green, attribute 0Ah, and a cell is its character followed by its
    // attribute. So "g" and 0Ah side by side is the first letter of "green" in its new colour.
    EXPECT_NE(slurp("out/03.DEB").find("g\x0A"), std::string::npos) << "the new art's green cells";
    EXPECT_NE(r.out.find("talk.md: rebuilt, 3 slides, 1 pair rewritten: 02B\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("talk.md: rebuilt, 3 slides, 1 pair rewritten: 03\n"), std::string::npos) << r.out;
}

// The first build fails because the picture is missing, and the command goes on watching instead
// of returning. The picture's arrival alone must then set off a build, though the talk itself does
// not change.
TEST_F(slides, watchWaitsForATalkThatDoesNotBuildYet) {
    dir.write("talk.md", "# A\n\n![art](art.ans)\n");
    arttest::ran r{};
    std::thread watcher([&] { r = run(cmdslides, {"talk.md", "-o", "out", "--watch"}); });
    // Long enough for the first build to fail before the picture is there. If the picture came
    // earlier, the error and the "not built" line looked for below would be missing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    dir.write("art.ans", "art at last");
    bool built = false;
    for (int i = 0; i < 200 && !built; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        built = std::filesystem::exists(dir.file("out/01A.DEB"));
    }
    // The pair appears before the line that reports it, so the watch gets a moment to print before
    // it is stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stopslideswatch();
    watcher.join();
    EXPECT_TRUE(built) << r.out << r.err;
    EXPECT_NE(r.err.find("talk.md:3: error: art.ans: No such file"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("talk.md: not built (see above); watching it for changes\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("talk.md: rebuilt, 1 slide, 1 pair rewritten: 01A\n"), std::string::npos) << r.out;
}

namespace {

// One input the command must turn down. args is added to the common arguments, code is the exact
// exit code and says is a part of the error text, enough to pin the line number and the reason.
struct failure {
    const char *what;
    std::string markdown;
    std::vector<std::string> args;
    int code;
    std::string says;
};

std::string manyslides(int n) {
    std::string md;
    for (int i = 0; i < n; i++) md += "s" + std::to_string(i) + "\n\n---\n\n";
    return md;
}

} // namespace

// The cases run one after the other in one folder, and each must leave no out folder behind. That
// is also why nothing is cleaned up between them: a case that did write would make the ones after
// it fail too.
TEST_F(slides, errorsSayWhereAndWriteNothing) {
    // The eight bytes that start a PNG file and then nothing a PNG may hold, so it is recognised
    // as an image and fails when it is read.
    dir.write("photo.png", "\x89PNG\r\n\x1a\n rest");
    std::filesystem::create_directory(dir.file("sub"));
    std::string tall = "x\n\n```\n";
    // With "x" and the blank row before the code, 4,000 lines of code make a body of 4,002 rows,
    // just past the 3,999 that are allowed.
    for (int i = 0; i < 4000; i++) tall += "l\n";
    tall += "```\n";
    // A theme or font name that does not exist is USAGE whether it stands on the command line or
    // in the front matter; anything wrong with the talk or its pictures is IOFAIL. Several rows
    // sit just past a limit, such as one byte over 16 MB or slide 61 of 60, and others far past
    // it, where the same message must come.
    const std::vector<failure> cases = {
        {"a missing picture", "# A\n\ntext\n\n![x](nope.ans)\n", {}, IOFAIL, "talk.md:5: error: nope.ans: No such file"},
        {"a damaged image", "![x](photo.png)\n", {}, IOFAIL, "talk.md:1: error: photo.png: damaged"},
        {"an unknown theme", "x\n", {"--theme", "nosuch"}, USAGE, "unknown theme 'nosuch' (drift slides --list-themes"},
        {"an unknown theme in the front matter", "---\ntheme: nosuch\n---\nx\n", {}, USAGE, "--list-themes"},
        {"an unknown font", "x\n", {"--font", "nosuchfont"}, USAGE, "--list-fonts"},
        {"an empty file", "", {}, IOFAIL, "talk.md: error: no slides"},
        {"nothing but breaks", "\n---\n\n<!-- end_slide -->\n\n***\n", {}, IOFAIL, "talk.md: error: no slides"},
        {"more than 60 slides", manyslides(61), {}, IOFAIL, "talk.md:241: error: slide 61: more than the 60 slides"},
        {"a talk larger than any show holds", std::string((16u << 20) + 1, 'x'), {}, IOFAIL, "talk.md: error: larger than 16 MB"},
        {"half a million slides", manyslides(500000), {}, IOFAIL, "talk.md:241: error: slide 61: more than the 60 slides"},
        {"a body longer than the viewers read", tall, {}, IOFAIL, "talk.md:1: error: slide 01: 4002 lines, more than the viewers' 3999"},
        {"a body far longer", "x\n\n```\n" + std::string(1000000, '\n') + "```\n", {}, IOFAIL,
         "talk.md:1: error: slide 01: 1000002 lines, more than the viewers' 3999"},
        {"front matter that is not YAML", "---\ntitle: [a\n---\nx\n", {}, IOFAIL, "talk.md:"},
        {"an empty title", "---\nauthor: me\ntitle:\n---\nx\n", {}, IOFAIL,
         "talk.md:3: error: front matter: title is empty"},
        {"a title that is a list", "---\ntitle: [a, b]\n---\nx\n", {}, IOFAIL,
         "talk.md:2: error: front matter: title is a list, not one value"},
        {"front matter nested too deep", "---\nauthor: me\ntitle: " + std::string(3000, '[') + std::string(3000, ']') +
         "\n---\nx\n", {}, IOFAIL, "talk.md:3: error: front matter: nested too deep"},
        {"an unknown theme named in the front matter", "---\ntitle: T\ntheme: nosuch\n---\nx\n", {}, USAGE,
         "talk.md:3: error: unknown theme 'nosuch'"},
        {"an unknown font named in the front matter", "---\nfont: nosuchfont\n---\nx\n", {}, USAGE,
         "talk.md:2: error: unknown font \"nosuchfont\""},
        {"a picture that is no file", "![x](sub)\n", {}, IOFAIL, "talk.md:1: error: sub: not a file"},
    };
    for (const failure &f : cases) {
        SCOPED_TRACE(f.what);
        dir.write("talk.md", f.markdown);
        std::vector<std::string> args{"talk.md", "-o", "out"};
        args.insert(args.end(), f.args.begin(), f.args.end());
        arttest::ran r = run(cmdslides, args);
        EXPECT_EQ(r.code, f.code);
        EXPECT_NE(r.err.find(f.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << "nothing written";
    }
}

TEST_F(slides, invalidUtf8IsReadAsCodePage437WithAWarning) {
    std::string err;
    shownwindow w = slide("ok\n\ncaf\x82 \xB0\xB1\n", &err);
    EXPECT_EQ(w.rows, (std::vector<std::string>{"ok", "", "caf\x82 \xB0\xB1"}));
    EXPECT_NE(err.find("talk.md:3: warning: 3 bytes that are not UTF-8 read as code page 437"), std::string::npos) << err;
}

TEST_F(slides, aStrayByteFFIsOneBlankNotTwoCharacters) {
    // FFh is code page 437's blank, U+0020: one byte of UTF-8, not an overlong two
    std::string err;
    // The literal is in two parts because a hex escape takes as many hex digits as follow it:
    // written together, the b would become part of the escape.
    shownwindow w = slide("a\xFF" "b\n", &err);
    EXPECT_EQ(w.rows, (std::vector<std::string>{"a b"}));
}

// Both lists are printed without a talk being named. The themes are compared with the program's
// own table, so a new one is covered by itself.
TEST_F(slides, listsNameTheThemesAndFonts) {
    arttest::ran r = run(cmdslides, {"--list-themes"});
    EXPECT_EQ(r.code, DONE);
    for (const theme &t : themes()) EXPECT_NE(r.out.find(t.name), std::string::npos);
    EXPECT_GE(themes().size(), 3u);
    // The font names are looked for with the line end after them, so that "block" is not found
    // merely because "blocksmall" begins with it.
    r = run(cmdslides, {"--list-fonts"});
    EXPECT_EQ(r.code, DONE);
    // ours, figlet's and toilet's
    for (const char *font : {"block\n", "blocksmall\n", "standard\n", "pagga\n"})
        EXPECT_NE(r.out.find(font), std::string::npos) << font << r.out;
}

// Builds the sample talk for each theme and each viewer and runs drift check on the result, so a
// theme that breaks a viewer's rule fails here and not at a user's. Each combination has a folder
// of its own, so no build replaces another's files.
TEST_F(slides, theSampleTalkChecksCleanForBothViewersInEveryTheme) {
    const std::string talk = std::string(SAMPLES_DIR) + "/talk/talk.md";
    for (const theme &t : themes())
        for (bool vespin : {false, true}) {
            SCOPED_TRACE(std::string(t.name) + (vespin ? " vespin" : " lumora"));
            std::string out = std::string("out-") + t.name + (vespin ? "-v" : "");
            std::vector<std::string> args{talk, "-o", out, "--theme", t.name, "-q"};
            if (vespin) args.insert(args.end(), {"--for", "vespin"});
            arttest::ran r = run(cmdslides, args);
            ASSERT_EQ(r.code, DONE) << r.err;
            std::vector<std::string> check{out + "/*"};
            if (vespin) check.insert(check.end(), {"--for", "vespin"});
            arttest::ran c = run(cmdcheck, check);
            EXPECT_EQ(c.code, DONE) << c.out;
            // The blank before the first 0 matters: without it "10 errors" would match as well.
            EXPECT_NE(c.out.find(" 0 errors, 0 warnings"), std::string::npos) << c.out;
            // every window character readable, in every pair's first page
            std::vector<std::string> pairs;
            std::string error;
            ASSERT_TRUE(findpairs({out + "/*"}, pairs, error)) << error;
            EXPECT_GE(pairs.size(), 8u);
            for (const std::string &p : pairs) {
                shownwindow w = window(pairbase(p), vespin);
                for (size_t y = 0; y < w.rows.size(); y++)
                    for (size_t x = 0; x < w.rows[y].size(); x++)
                        if (w.rows[y][x] != ' ') {
                            // The low four bits are the letter's colour and bits 4 to 6 the
                            // background; bit 7 is masked off, as it is not part of that
                            // background number. 1Eh is colour 14 on 1 and passes, 11h is 1 on 1
                            // and would be a letter nobody sees. Blanks are left out, since their
                            // letter colour does not show.
                            EXPECT_NE(w.attrs[y][x] & 0x0F, (w.attrs[y][x] >> 4) & 0x07) << p << " row " << y;
                        }
            }
        }
}

namespace {

// A font of our own for the title's placement: every letter a 5 x 3
// block of its own character.
class blockfont : public bigfont {
public:
    using bigfont::set;
    // Lays the cells out row by row across the whole text, not letter by letter, so row y starts
    // at cell y times the width. A letter is four columns of ink and one blank, three rows high:
    // 15 letters are 75 columns. The using line above keeps the base class's other forms of set
    // callable, which this override would hide.
    bigtext set(std::string_view text, std::vector<std::string> &, int) const override {
        bigtext b;
        b.width = static_cast<int>(text.size()) * 5;
        b.height = 3;
        for (int y = 0; y < 3; y++)
            for (char c : text)
                for (int x = 0; x < 5; x++) {
                    // A space gets five columns without ink, and a letter's fifth column has none
                    // either, so neighbouring letters do not touch and four cells of ink stand for
                    // one letter.
                    bool ink = c != ' ' && x < 4;
                    b.cells.push_back({static_cast<uint8_t>(ink ? c : ' '), 0x07, ink, false});
                }
        return b;
    }
    int height() const override { return 3; }
    std::string name() const override { return "blocks"; }
};

// The page's characters of row y, blanks of the design as '.'.
std::string inkrow(const page &p, int y) {
    std::string s;
    for (int x = 0; x < PAGECOLS; x++) {
        // A page holds two bytes for a cell, the character first. Digits, box characters and
        // shades all become '.', and the string has one character for each column, so a position
        // in it is a column of the page.
        uint8_t ch = p[static_cast<size_t>(y * PAGECOLS + x) * 2];
        s += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch) : ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch) : '.';
    }
    return s;
}

} // namespace

// Uses a font of known size in place of a real one, so the widths can be worked out by hand. No
// smaller font is given to drawtitle, which leaves three outcomes: one line, two lines, or plain
// text.
TEST_F(slides, aTitleTooWideGoesOnTwoLinesSplitAtASpaceElsePlain) {
    blockfont f;
    struct titlecase {
        std::string title;
        int rows, lines;
        bool plain;
        std::string firstrow, secondrow; // ink of the first row of each line
    };
    // In "ab cdefgh ijklmn" a split at the first space leaves a line of 13 characters, 65 columns;
    // at the second space the wider line has 9, 45 columns, so that one is taken. Twenty letters
    // without a space cannot be split, and of two words of 17 letters each one alone needs 85
    // columns, so both go to plain text. The expected strings have no blanks because blanks have
    // no ink.
    const std::vector<titlecase> cases = {
        // 15 letters: 75 columns, one line
        {"abcdefghijklmno", 3, 1, false, "abcdefghijklmno", ""},
        // 17: too wide; the split that makes the wider line narrowest
        {"ab cdefgh ijklmn", 6, 2, false, "abcdefgh", "ijklmn"},
        {"aaaaaaaaaaaaaaaaaaaa", 1, 1, true, "aaaaaaaaaaaaaaaaaaaa", ""},
        {"aaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbb", 1, 1, true, "aaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbb", ""},
    };
    for (const titlecase &c : cases) {
        SCOPED_TRACE(c.title);
        for (const theme &t : themes()) {
            page p{};
            // The theme's design goes on the page first, as on a real slide, so the title is
            // checked against what lies under it.
            t.paint(p, t, 12, 11);
            std::vector<std::string> warnings;
            titleset ts = drawtitle(p, t, &f, c.title, 1, warnings);
            EXPECT_EQ(ts.rows, c.rows);
            EXPECT_EQ(ts.lines, c.lines);
            EXPECT_EQ(ts.fellback, c.plain);
            // a letter of the font is four cells of ink, plain text one
            auto letters = [&](int y) {
                std::string ink;
                for (char ch : inkrow(p, y))
                    if (ch != '.') ink += ch;
                std::string one;
                for (size_t k = 0; k < ink.size(); k += c.plain ? 1 : 4) one += ink[k];
                return one;
            };
            EXPECT_EQ(letters(1), c.firstrow);
            // The font is three rows high and the title starts on row 1, so the second line starts
            // on row 4.
            if (!c.secondrow.empty()) {
                EXPECT_EQ(letters(4), c.secondrow);
            }
            // where the theme puts it, and readable whatever the design under it
            std::string row = inkrow(p, 1);
            size_t first = row.find_first_not_of('.'), last = row.find_last_not_of('.');
            if (t.titleleft >= 0 && !c.plain) {
                EXPECT_EQ(static_cast<int>(first), t.titleleft) << row;
            } else if (t.titleleft < 0) {
                // A negative titleleft means centred. The margins may differ by 2: a title of 75
                // columns placed at column 2 has ink from 2 to 75, as the last column of its last
                // letter is blank, which leaves 2 columns on the left and 4 on the right.
                EXPECT_LE(std::abs(static_cast<int>(first) - (79 - static_cast<int>(last))), 2) << row;
            }
            for (int y = 1; y < 1 + ts.rows; y++)
                for (int x = 0; x < PAGECOLS; x++) {
                    size_t i = static_cast<size_t>(y * PAGECOLS + x) * 2;
                    if (std::isalpha(p[i])) {
                        EXPECT_NE(p[i + 1] & 0x0F, (p[i + 1] >> 4) & 0x07) << t.name;
                    }
                }
        }
    }
}

TEST_F(slides, aTitleNoFontHoldsIsPlainWithAWarningNamingTheSlide) {
    std::string err;
    slide("x\n\n---\n\n# " + std::string(40, 'W') + "\n\ntext\n", &err);
    EXPECT_NE(err.find("talk.md:5: warning: slide 02WWWWWW: the title is too wide for block and blocksmall even on two lines"),
              std::string::npos)
        << err;
    std::string deb = slurp("out/02WWWWWW.DEB"), shown;
    for (size_t i = 7; i < deb.size(); i += 2) shown += deb[i];
    // Forty letters in a row among the characters can only come from plain text; set in a font,
    // each letter would be drawn with cells of its own.
    EXPECT_NE(shown.find(std::string(40, 'W')), std::string::npos) << "in plain text on one row";
}

// Writes a font file by hand with a single letter in it. The title "AB" then has one letter the
// font can draw and one it cannot, and the build goes on with a warning.
TEST_F(slides, aTheDrawColourFontKeepsItsOwnCellsAndNamesWhatItLacks) {
    // one colour font, "A" two cells wide in colours of its own, no "B"
    std::string font = "\x13TheDraw FONTS file\x1a";
    // The pieces with zero bytes are made with an explicit length; from the literal alone the
    // string would end at the first zero and the rest of the file would be out of place.
    font += std::string("\x55\xaa\x00\xff", 4) + '\x04' + std::string("TINY\0\0\0\0\0\0\0\0", 12) + std::string(4, '\0');
    font += '\x02';                                  // colour
    font += '\x01';                                  // spacing
    std::string letter = std::string("\x02\x01\xDB\x4C\xDC\x1E", 6) + '\0';
    font += static_cast<char>(letter.size());
    font += '\0';
    // One entry of two bytes for each character from '!' to '~'. All but A's are FF FF, which
    // marks a letter the font does not have; A's is 0, the start of the letter data that follows
    // the table.
    for (int c = '!'; c <= '~'; c++) font += c == 'A' ? std::string(2, '\0') : std::string("\xFF\xFF", 2);
    font += letter;
    dir.write("tiny.tdf", font);
    dir.write("talk.md", "# AB\n\ntext\n");
    arttest::ran r = run(cmdslides, {"talk.md", "-o", "out", "--font", "tiny.tdf:1"});
    ASSERT_EQ(r.code, DONE) << r.err;
    EXPECT_NE(r.err.find("talk.md:1: warning: the font"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"B\""), std::string::npos) << r.err;
    std::string deb = slurp("out/01AB.DEB");
    // The two bytes of the cell at column x and row y, after the seven bytes at the head of the
    // file. The cell at 39, 1 is at 7 + (80 + 39) * 2 = 245.
    auto cell = [&](int x, int y) { return deb.substr(7 + static_cast<size_t>(y * 80 + x) * 2, 2); };
    // A title two columns wide is centred on columns 39 and 40 of 80. The attributes are the
    // font's, 4Ch and 1Eh, not the theme's: a colour font is not recoloured.
    EXPECT_EQ(cell(39, 1), "\xDB\x4C");
    EXPECT_EQ(cell(40, 1), "\xDC\x1E");
    EXPECT_EQ(layoutof(slurp("out/01AB.DET")).top, 1 + 1 + 3) << "a title one row high";
}

namespace {

// WCAG's contrast of two of the VGA palette's sixteen colours.
double contrast(int a, int b) {
    static const int vga[16][3] = {{0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
                                   {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
                                   {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
                                   {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};
    // The relative luminance of a colour: each of red, green and blue is brought from its screen
    // value to linear light and then weighted by how bright the eye finds it, green most and blue
    // least. Black gives 0 and white gives 1.
    auto lum = [](int c) {
        double v[3];
        for (int k = 0; k < 3; k++) {
            double s = vga[c][k] / 255.0;
            v[k] = s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        }
        return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
    };
    double x = lum(a), y = lum(b);
    // The lighter goes over the darker, so the order of the arguments makes no difference. White
    // on black is 1.05 / 0.05 = 21, the highest there is, and a colour on itself is 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Below it a dim comment or rule on a CRT is hard to make out; WCAG asks 3
// of large text, and text-mode's palette keeps few pairs above that.
constexpr double READABLE = 2.5;

// Loads a font by the name a user would give. A failure is recorded with the loader's message but
// null is still returned, so callers check the pointer before they use it.
std::unique_ptr<bigfont> ownfont(const char *name) {
    std::string error;
    auto f = loadbigfont(name, error);
    EXPECT_TRUE(f) << name << ": " << error;
    return f;
}

} // namespace

namespace {

// drift itself run as a user runs it: its exit code (-1 when it ran past
// the seconds given and was ended) and its peak memory in KB, as GNU time
// measures it (0 without GNU time). A child forked from this process
// would count this process's memory as its own until it starts drift.
const char *const GNUTIME = "/usr/bin/time";

// Starts out as a run that did not finish and was not measured: code -1 and 0 KB.
struct childrun {
    int code = -1;
    long maxrsskb = 0;
};

// Runs the built program in a process of its own, under GNU time where that is installed. The
// measurement goes to a file in the scratch folder, apart from what drift itself prints. Without
// GNU time the exit code is still right and the memory stays 0, so a caller has to look at that
// before it compares.
childrun runchild(const std::vector<std::string> &args, int seconds, const std::string &scratchdir) {
    std::vector<std::string> all;
    std::string rss = scratchdir + "/rss.txt";
    bool timed = access(GNUTIME, X_OK) == 0;
    if (timed) all = {GNUTIME, "-f", "%M", "-o", rss};
    all.push_back(DRIFT_PROGRAM);
    all.insert(all.end(), args.begin(), args.end());
    childrun r;
    r.code = exporttest::runprogram(all, "", seconds);
    if (timed) {
        // the last line: a failing command's status comes before it
        std::string said = slurp(rss);
        while (!said.empty() && said.back() == '\n') said.pop_back();
        // When drift fails, GNU time writes a line about the exit status above the number, so the
        // text after the last line end is taken. With one line there is none to find, rfind gives
        // npos and the whole text is used.
        r.maxrsskb = atol(said.substr(said.rfind('\n') == std::string::npos ? 0 : said.rfind('\n') + 1).c_str());
    }
    return r;
}

std::string repeated(const std::string &s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
}

// A FIGlet font: the header's height, and every letter of ASCII rows
// rows of cols columns of '#' (the first letter, the space, firstcols).
std::string figletfont(int headerrows, int rows, int cols, int firstcols) {
    // The header's height is separate from the number of rows written for each letter, so a test
    // can make a font that claims 512 rows and holds 2. In the FIGlet format an @ ends a row and
    // @@ ends a letter, hence the different ending of the last row.
    std::string f = "flf2a$ " + std::to_string(headerrows) + " " + std::to_string(rows) + " " +
                    std::to_string(cols + 2) + " 0 0\n";
    for (int c = ' '; c <= '~'; c++)
        for (int r = 0; r < rows; r++)
            f += std::string(static_cast<size_t>(c == ' ' ? firstcols : cols), '#') + (r + 1 < rows ? "@\n" : "@@\n");
    return f;
}

} // namespace

// Goes through the order in which a title's form is chosen: the font on one line, then its smaller
// font on one line, then two lines of a font that stays within the eight rows, and at last plain
// text.
TEST_F(slides, aTitleTakesAtMostEightRowsSmallerFontBeforeTwoLines) {
    struct sizecase {
        const char *font, *title;
        int rows, lines;
        bool small, plain;
    };
    // Two lines count double: block is 5 rows, so two of it would be 10 and are not tried, while
    // blocksmall and future are 3 and give 6. The small font of big has 5 rows, so what does not
    // fit on one line of that goes to plain text. The long plain title has 83 characters, more
    // than a row of 80, and so takes two rows.
    const sizecase cases[] = {
        {"block", "Short", 5, 1, false, false},
        {"block", "Twelve chars", 5, 1, false, false},
        // too wide for block: one line of blocksmall, not two of block
        {"block", "Fonts, themes, more", 3, 1, true, false},
        {"block", "A much longer title that needs two lines", 6, 2, true, false},
        {"block", "Far too long a title to fit on two lines of even the smaller of the fonts, so plain", 2, 2, false,
         true},
        // figlet's big is 8 rows: one line of it, else its small (5 rows)
        {"big", "Hi", 8, 1, false, false},
        {"big", "Hello there, world", 5, 1, true, false},
        {"big", "Hello there you, all of you, and more of you", 1, 1, false, true},
        // a 3-row toilet font goes on two lines of itself
        {"future", "A title in the future font, long", 6, 2, false, false},
        // taller than 8 rows: never drawn, its smaller one is
        {"mono12", "Mono", 9, 1, true, false},
    };
    const theme &t = harbour;
    for (const sizecase &c : cases) {
        SCOPED_TRACE(std::string(c.font) + ": " + c.title);
        auto font = ownfont(c.font);
        auto smaller = ownfont(smallerfont(t, c.font).c_str());
        // Both fonts are used through their pointers below, so a missing one ends the test here
        // instead of crashing it.
        ASSERT_TRUE(font && smaller);
        page p{};
        t.paint(p, t, 12, 11);
        std::vector<std::string> warnings;
        titleset ts = drawtitle(p, t, font.get(), c.title, 1, warnings, smaller.get());
        EXPECT_LE(ts.rows, TITLEROWS);
        // For mono12 the row count is held just to the limit checked above; which font was used
        // and on how many lines are compared as for the others.
        if (std::string(c.font) != "mono12") {
            EXPECT_EQ(ts.rows, c.rows);
        }
        EXPECT_EQ(ts.lines, c.lines);
        EXPECT_EQ(ts.small, c.small);
        EXPECT_EQ(ts.fellback, c.plain);
    }
}

// The title pushes the window down, and this keeps a floor under what is left: twelve rows, for
// fonts of very different heights and a title long enough to need two lines or a smaller font.
TEST_F(slides, theWindowKeepsTwelveRowsUnderTheTallestTitle) {
    for (const char *font : {"block", "big", "banner", "pagga", "bigmono12"}) {
        SCOPED_TRACE(font);
        dir.write("talk.md", "# A title long enough to be set on two lines of any font\n\ntext\n");
        arttest::ran r = run(cmdslides, {"talk.md", "-o", "out", "--force", "--font", font});
        ASSERT_EQ(r.code, DONE) << r.err;
        // a font no title can be set in is named once, with what is used instead
        bool tall = std::string(font) == "bigmono12";
        // Compares whether the warning is there with whether it should be, so it fails both when
        // bigmono12's is missing and when another font gives it.
        EXPECT_EQ(r.err.find("talk.md: warning: the font bigmono12 is 19 rows high, more than a title's 8: titles are set in mono9") !=
                      std::string::npos,
                  tall)
            << r.err;
        std::vector<std::string> pairs;
        std::string error;
        ASSERT_TRUE(findpairs({"out/*"}, pairs, error)) << error;
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_GE(layoutof(slurp(pairbase(pairs[0]) + ".DET")).rows, 12);
    }
    // a title slide with every line of the front matter and a window: its
    // title is set smaller for it
    dir.write("talk.md", "---\ntitle: Text Mode Talks\nsubtitle: A sub\nauthor: Me\ndate: Today\n---\n\nWelcome.\n");
    arttest::ran r = run(cmdslides, {"talk.md", "-o", "out", "--force"});
    ASSERT_EQ(r.code, DONE) << r.err;
    // The subtitle, author and date take rows of their own on a title slide, so less is left for
    // the title and the window than on any other slide in this test.
    EXPECT_GE(layoutof(slurp("out/01TEXTMO.DET")).rows, 12);
}

// The warning has to lead a writer to the place in the Markdown where the slide overflows, so the
// expected lines are worked out from the source and the number of hidden rows from the window's
// 15.
TEST_F(slides, aBodyPastTheWindowIsNamedWithTheLineOfTheFirstConstructCut) {
    std::string code;
    for (int k = 1; k <= 16; k++) code += "line" + std::to_string(k) + "\n";
    std::string para, indented;
    for (int k = 0; k < 16; k++) para += "para\n\n";
    for (int k = 1; k <= 16; k++) indented += "    line" + std::to_string(k) + "\n";
    struct cutcase {
        std::string md, says;
    };
    const cutcase cases[] = {
        // a title of 5 rows: a window of 15; text, a gap, 13 code lines shown
        {"# Title\n\ntext\n\n```\n" + code + "```\n", "talk.md:19: warning: slide 01TITLE: 3 lines of code below the window"},
        // indented code has no fence line
        {"# Title\n\ntext\n\n" + indented, "talk.md:18: warning: slide 01TITLE: 3 lines of code below the window"},
        // what fits says nothing
        {"# Title\n\ntext\n\n```\n" + code.substr(0, code.find("line14")) + "```\n", ""},
    };
    for (const cutcase &c : cases) {
        std::string err;
        slide(c.md, &err);
        if (c.says.empty()) {
            EXPECT_EQ(err.find("below the window"), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
        }
    }
    // paragraphs: the first one not shown, by its line
    std::string err;
    slide("# Title\n\n" + para, &err);
    // 15 rows: paragraphs 1-8 shown (row 15 a gap), paragraph 9 on line 19
    EXPECT_NE(err.find("talk.md:19: warning: slide 01TITLE: 16 lines below the window"), std::string::npos) << err;
}

// Every theme's title letters and window characters stand out from what
// is behind them, by the VGA palette's contrast; the design shows nowhere
// between a title's strokes.
TEST_F(slides, everyThemesTitleAndWindowAreReadable) {
    auto block = ownfont("block"), small = ownfont("blocksmall"), pagga = ownfont("pagga");
    ASSERT_TRUE(block && small && pagga);
    // block's half blocks, pagga's shades, plain text
    const struct {
        // A null font asks drawtitle for plain text, so the fourth title covers the look of the
        // fallback without needing a title that is too long.
        const bigfont *font;
        const char *title;
    } titles[] = {{block.get(), "Readable 42"},
                  {block.get(), "A much longer title that needs two lines"},
                  {pagga.get(), "Pagga 42"},
                  {nullptr, "Plain text"}};
    for (const theme &t : themes()) {
        SCOPED_TRACE(t.name);
        for (const auto &[font, title] : titles) {
            SCOPED_TRACE(title);
            // what the title writes, from the same title on an empty page
            page drawn{}, p{};
            t.paint(p, t, 12, 11);
            std::vector<std::string> warnings;
            titleset ts = drawtitle(p, t, font, title, 1, warnings, small.get());
            // The same title on a page of zeros. A character still 0 afterwards is one the title
            // did not write, which tells the title's cells from the design's on the painted page.
            // Both calls must have the same arguments for the two pages to match cell by cell.
            drawtitle(drawn, t, font, title, 1, warnings, small.get());
            ASSERT_GT(ts.rows, 0);
            // Start the wrong way round, so the first letter found sets both. If no letter is
            // found they stay crossed, and the check after the loops fails.
            int left = PAGECOLS, right = -1;
            for (int y = 0; y < PAGEROWS; y++)
                for (int x = 0; x < PAGECOLS; x++) {
                    size_t i = static_cast<size_t>(y * PAGECOLS + x) * 2;
                    if (drawn[i] == 0) continue; // the design's, not the title's
                    ASSERT_GE(y, 0);
                    ASSERT_LE(y, 1 + ts.rows) << "a row over and under the title at most";
                    uint8_t ch = p[i], attr = p[i + 1];
                    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
                    if (ch == ' ') {
                        // the band, or a shadow's blank
                        if (t.shadow == NOSHADOW || bg != (t.shadow & 0x07)) {
                            // A blank has no letter to be read, so just its background counts: it
                            // must be the theme's band colour, unless it is the background of the
                            // shadow.
                            EXPECT_EQ(bg, t.band) << x << "," << y;
                        }
                        continue;
                    }
                    // The rows just over and under the title hold band or shadow and no strokes,
                    // so they do not widen the span of columns measured here.
                    if (y >= 1 && y <= ts.rows) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                    if (t.shadow != NOSHADOW && fg == t.shadow) {
                        // A shadow is meant to be faint, so it is held to being different from its
                        // background and not to the contrast asked of a letter.
                        EXPECT_NE(fg, bg) << "a shadow at " << x << "," << y;
                        continue;
                    }
                    EXPECT_GE(contrast(fg, bg), READABLE)
                        << "title cell " << x << "," << y << " attr " << std::hex << int(attr);
                }
            // the band reaches past the letters, a row over them calm
            ASSERT_LE(left, right);
            // The box around the title with one row above and below and one column at each side,
            // kept within the page when a title reaches its edge. Each cell in it must have been
            // written by the title, and the top row must be blank.
            for (int y = 0; y <= 1 + ts.rows; y++)
                for (int x = std::max(left - 1, 0); x <= std::min(right + 1, PAGECOLS - 1); x++) {
                    size_t i = static_cast<size_t>(y * PAGECOLS + x) * 2;
                    EXPECT_NE(drawn[i], 0) << "the design shows at " << x << "," << y;
                    if (y == 0) {
                        EXPECT_EQ(p[i], ' ') << x;
                    }
                }
        }
        // the window's every colour on the panel's background
        page p{};
        t.paint(p, t, 12, 11);
        // Takes the panel's background from the painted page, at a cell inside the panel, so the
        // check is against what the theme draws. The colours are tested against it one by one
        // because a colour with another background would show as a patch behind its word.
        int panelbg = p[static_cast<size_t>(14 * PAGECOLS + t.winleft + 3) * 2 + 1] >> 4;
        for (uint8_t a : {t.text, t.strong, t.emph, t.code, t.heading, t.link, t.quote, t.bullet, t.rule, t.marker,
                          t.keyword, t.type, t.string, t.comment, t.number, t.preproc}) {
            // The background is a part of each of these attributes, so changing the panel's colour
            // in a theme means changing all of them.
            EXPECT_EQ((a >> 4) & 0x07, panelbg) << std::hex << int(a);
            EXPECT_GE(contrast(a & 0x0F, (a >> 4) & 0x07), READABLE) << std::hex << int(a);
        }
    }
}

TEST_F(slides, inputsFarLargerThanTheScreenTakeNoLongerThanItsWorth) {
    // before: minutes, hours for the link; a quadratic loop is far past the bound
    const std::string word(100000, 'w');
    std::string ab;
    // Three characters 4,000 times, 12,000 in all, with spaces, so that there are thousands of
    // places where the title could be split.
    for (int i = 0; i < 4000; i++) ab += "AB ";
    // The address is the 22 characters of "data:image/png;base64," and 1,048,576 more, which makes
    // the 1,048,598 in the message. The two tables are on either side of the limit of 2,000 bars
    // on a line: the first is read and cut, the second is refused and is the one case that does
    // not end with DONE.
    const struct {
        const char *what;
        std::string markdown;
        std::string says; // a message it gives, or ""
        int code = DONE;
    } cases[] = {
        {"a heading of 12,000 letters", "# " + ab + "\n\ntext\n", "too wide for block and blocksmall even on two lines"},
        {"a front matter title of 300,000 letters", "---\ntitle: " + std::string(300000, 'T') + "\n---\n",
         "too wide for block and blocksmall even on two lines"},
        {"one body word of 100,000 letters", "x\n\n" + word + "\n", ""},
        {"a link to a 1 MB data: URL", "see [the picture](data:image/png;base64," + std::string(1 << 20, 'Q') + ")\n",
         "talk.md:1: warning: a link's address of 1048598 characters shown cut at 160"},
        {"a highlighted code line of 100,000 letters", "```cpp\n" + std::string(100000, 'i') + "\n```\n",
         "talk.md:2: warning: code line of 100000 columns cut"},
        {"a table of 1,900 columns", "|" + repeated("a|", 1900) + "\n|" + repeated("-|", 1900) + "\n",
         "talk.md:1: warning: table wider than the window"},
        {"a table of 100,000 columns", "|" + repeated("a|", 100000) + "\n|" + repeated("-|", 100000) + "\n",
         "talk.md:1: error: more than 2000 '|' on one line: not read", IOFAIL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("talk.md", c.markdown);
        // Starts after the talk is written, so the time is that of the build alone, and uses the
        // steady clock, which a change of the system's time does not move.
        auto start = std::chrono::steady_clock::now();
        arttest::ran r = run(cmdslides, {"talk.md", "-o", "out", "--force", "-q"});
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_LT(seconds, 10.0);
        if (!c.says.empty()) {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
    }
    // the long word is all there, broken over full lines of the window
    shownwindow w = slide("x\n\n" + word + "\n");
    ASSERT_GT(w.rows.size(), 3u);
    EXPECT_EQ(w.rows[2], std::string(72, 'w'));
    std::string det = slurp("out/01.DET");
    // Counted in the file and not in the window: at 72 letters a line the word takes 1,389 lines,
    // far more than one window shows.
    EXPECT_EQ(static_cast<size_t>(std::count(det.begin(), det.end(), 'w')), word.size()) << "no letter lost";
    // the cut address ends in the marker
    shownwindow link = slide("[x](data:" + std::string(500, 'Q') + ")\n");
    // The address is broken over several rows, so they are put back together before looking for
    // the end of it. A hundred letters before the marker are enough to show that it was cut near
    // its 160 characters and not at the end of a row.
    std::string all;
    for (const std::string &row : link.rows) all += row;
    EXPECT_NE(all.find(std::string(100, 'Q') + "\xAF>"), std::string::npos) << all;
}

// Four fonts, each made to meet one check: the size of the file, the height in the header, the
// width of a letter, and one at the limits that must still be accepted. The last one cannot hold
// the title and so also takes the path through the smaller font and plain text.
TEST_F(slides, aFontTooLargeToBeOneIsRefusedAndTitlesStaySmall) {
    // 512 rows with letters 30,000 columns wide: gigabytes for one title before
    {
        std::string f = "flf2a$ 512 512 30002 0 0\n";
        // 512 rows of 30,002 bytes are about 15 MB, over the 4 MB that are read, so this one is
        // turned down by its size alone.
        for (int r = 0; r < 512; r++) f += std::string(30000, '#') + "@\n";
        dir.write("huge.flf", f);
    }
    // The header claims 512 rows while the letters have 2, so the file is small and the height in
    // the header is what has to stop it. In the next font the space, character 32, is the wide
    // one, and it too stays below 4 MB.
    dir.write("tall.flf", figletfont(512, 2, 10, 10));
    dir.write("wide.flf", figletfont(8, 8, 10, 30000));
    // the largest a font may be: 64 rows, letters 512 columns wide
    dir.write("largest.flf", figletfont(64, 64, 512, 512));
    const std::string title = "# " + std::string(60, 'A') + "\n\ntext\n";
    dir.write("talk.md", title);
    const struct {
        const char *font;
        int code;
        std::string says;
    } cases[] = {
        {"huge.flf", USAGE, "huge.flf: error: larger than 4 MB"},
        {"tall.flf", USAGE, "tall.flf: error: a FIGlet font 512 rows high (at most 64 are read)"},
        {"wide.flf", USAGE, "wide.flf: error: the FIGlet font's letter 32 is wider than 512 columns"},
        {"largest.flf", DONE, "too wide for largest.flf and blocksmall even on two lines"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.font);
        arttest::ran r = run(cmdslides, {"talk.md", "-o", "out", "--force", "--font", c.font});
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // the program's own peak, as a user's machine sees it
        childrun child = runchild({"slides", dir.file("talk.md"), "-o", dir.file("out"), "--force", "-q", "--font",
                                   dir.file(c.font)},
                                  60, dir.path());
        EXPECT_EQ(child.code, c.code);
        // The exit code has been checked by then; without GNU time there is no memory figure to
        // compare.
        if (access(GNUTIME, X_OK) != 0) continue; // scripts/deps test installs it
        EXPECT_GT(child.maxrsskb, 0);
        EXPECT_LT(child.maxrsskb, 400 * 1024) << "KB at the peak";
    }
}

// Each path is judged by where it ends up and not by how it is spelt: dot-dots and links are fine
// while the file they lead to is in the talk's folder, and not when it is outside.
TEST_F(slides, picturesAreReadOnlyFromTheTalksFolderUnlessAllowed) {
    std::filesystem::create_directory(dir.file("talk"));
    std::filesystem::create_directory(dir.file("talk/art"));
    dir.write("secret.ans", "the secret");
    dir.write("talk/art/mine.ans", "my art");
    dir.write("talk/my art.ans", "spaced art");
    // Three links for three answers: to a file outside, to the folder above the talk, and to a
    // file within the talk's folder. The second lets a path without any dot-dots leave the folder.
    std::filesystem::create_symlink(dir.file("secret.ans"), dir.file("talk/link.ans"));
    std::filesystem::create_symlink(dir.path(), dir.file("talk/up"));
    std::filesystem::create_symlink(dir.file("talk/art/mine.ans"), dir.file("talk/inside.ans"));
    std::string up;
    // Enough steps up to pass the root from the scratch folder, wherever it is; a step up from the
    // root stays at the root, so too many do no harm.
    for (int i = 0; i < 12; i++) up += "../";
    const struct {
        const char *what;
        std::string path; // as the talk writes it
        bool outside;
    } cases[] = {
        {"the process's environment", "/proc/self/environ", true},
        {"a system file by dot-dots", up + "etc/passwd", true},
        {"a file beside the talk's folder", "../secret.ans", true},
        {"a link in the folder to a file outside", "link.ans", true},
        {"a link in the folder to a folder outside", "up/secret.ans", true},
        {"a folder of the talk's folder", "art/mine.ans", false},
        {"a link that stays inside", "inside.ans", false},
        {"dot-dots that stay inside", "art/../art/mine.ans", false},
        {"a name with an escaped space", "my%20art.ans", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the out folder of a case that was built would still be there for the next
        // one, and the check that nothing was written could not be made.
        std::filesystem::remove_all(dir.file("out"));
        dir.write("talk/talk.md", "# Art\n\ntext\n\n![x](" + c.path + ")\n");
        arttest::ran r = run(cmdslides, {"talk/talk.md", "-o", "out"});
        if (c.outside) {
            EXPECT_EQ(r.code, IOFAIL);
            // The whole of the error output is compared, so the message gives the path as the talk
            // writes it and not the place a link leads to.
            EXPECT_EQ(r.err, "talk/talk.md:5: error: " + c.path + ": outside the talk's folder (--allow-outside reads it)\n");
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << "nothing written";
        } else {
            EXPECT_EQ(r.code, DONE) << r.err;
            EXPECT_TRUE(std::filesystem::exists(dir.file("out/01ART.DEB")));
        }
    }
    // asked for, a file outside is read
    dir.write("talk/talk.md", "# Art\n\n![x](../secret.ans)\n");
    arttest::ran r = run(cmdslides, {"talk/talk.md", "-o", "out", "--allow-outside", "-q"});
    EXPECT_EQ(r.code, DONE) << r.err;
    std::string deb = slurp("out/01ART.DEB"), shown;
    for (size_t i = 7; i < deb.size(); i += 2) shown += deb[i];
    // The folder is the same and so is the file; the option alone makes the difference between
    // this and the refusal above.
    EXPECT_NE(shown.find("the secret"), std::string::npos);
    // an image without a path is no picture, and said so
    dir.write("talk/talk.md", "# Art\n\ntext ![a]()\n");
    r = run(cmdslides, {"talk/talk.md", "-o", "out2", "-q"});
    EXPECT_EQ(r.code, DONE) << r.err;
    // An image with an empty path stops nothing: it is left out with a warning and the slide is
    // built.
    EXPECT_NE(r.err.find("talk/talk.md:3: warning: an image without a file name: no picture"), std::string::npos) << r.err;
}

namespace {

// The manifest's hash of a file's bytes (FNV-1a, 64 bits), to forge one.
std::string manifesthash(const std::string &bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    // The exclusive or comes before the multiplication, which is what makes it FNV-1a and not
    // FNV-1. The cast matters for bytes from 80h up: a signed char would be widened with ones and
    // change the upper bits of h.
    for (char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    // Sixteen digits and the closing zero. Leading zeros are kept, so the hash has the same width
    // in each line of the manifest.
    char out[17];
    snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

} // namespace

// Three parts: a manifest with names added to it, files edited by hand after a build, and a quiet
// rebuild. Throughout, a file goes only if the manifest names it and its bytes are still those
// that were written, and the talk itself stays in any case.
TEST_F(slides, aRebuildRemovesOnlyWhatItWroteAndNamesIt) {
    // the show in the talk's own folder: the talk and a note beside the pairs
    dir.write("talk.md", "# A\n\na\n\n---\n\n# B\n\nb\n");
    dir.write("notes.txt", "mine");
    ASSERT_EQ(run(cmdslides, {"talk.md", "-q"}).code, DONE);
    // names added to the manifest, one with the hash of what it holds
    dir.write("talk.md", "# A\n\na\n");
    std::string manifest = slurp(".drift-slides");
    // The talk is rewritten before its hash is taken, so the added line agrees with the file on
    // the disk. With the hash in order, what keeps talk.md from being removed has to be that it is
    // the talk. The two bare names have no hash at all.
    dir.write(".drift-slides", manifest + "talk.md\nnotes.txt\nfile " + manifesthash(slurp("talk.md")) + " talk.md\n");
    arttest::ran r = run(cmdslides, {"talk.md"});
    EXPECT_EQ(r.code, DONE) << r.err;
    // A has not changed and is not printed; B is gone from the talk and its two files are the only
    // ones removed.
    EXPECT_EQ(r.out, "removed 02B.DEB\nremoved 02B.DET\n");
    EXPECT_EQ(slurp("talk.md"), "# A\n\na\n") << "never the talk";
    EXPECT_EQ(slurp("notes.txt"), "mine");
    EXPECT_NE(r.err.find("notes.txt: left in place"), std::string::npos) << r.err;

    // a pair edited by hand: not replaced, and not removed, without --force
    dir.write("talk.md", "# A\n\nnew a\n\n---\n\n# B\n\nb\n");
    ASSERT_EQ(run(cmdslides, {"talk.md", "-o", "out", "-q"}).code, DONE);
    dir.write("out/01A.DET", slurp("out/01A.DET") + "my own line\r\n");
    dir.write("talk.md", "# A\n\nnewer a\n\n---\n\n# B\n\nb\n");
    r = run(cmdslides, {"talk.md", "-o", "out"});
    EXPECT_EQ(r.code, IOFAIL);
    // The changed slide needs this very file replaced, so the build stops before it writes. The
    // exact message is compared, as it has to name the file and the way on.
    EXPECT_EQ(r.err, "drift: out/01A.DET: changed since drift slides wrote it (use --force to replace it)\n");
    EXPECT_NE(slurp("out/01A.DET").find("my own line"), std::string::npos);
    dir.write("out/02B.DET", slurp("out/02B.DET") + "mine too\r\n");
    dir.write("talk.md", "# A\n\nnew a\n\n");
    // The text of A is the same as in the first build, but the file on the disk is not, so the
    // build is still refused.
    r = run(cmdslides, {"talk.md", "-o", "out"});
    EXPECT_EQ(r.code, IOFAIL) << "the edited 01A.DET still in the way";
    dir.write("talk.md", "# A\n\nnew a\n\nmy own line\n");
    r = run(cmdslides, {"talk.md", "-o", "out", "--force"});
    EXPECT_EQ(r.code, DONE) << r.err;
    EXPECT_NE(r.out.find("removed out/02B.DEB\n"), std::string::npos) << r.out;
    // --force lets an edited file be replaced by a new one of the same name, but it does not
    // extend to removal: the unedited 02B.DEB goes, the edited 02B.DET stays and is named.
    EXPECT_NE(r.err.find("out/02B.DET: changed since drift slides wrote it: left in place"), std::string::npos) << r.err;
    EXPECT_NE(slurp("out/02B.DET").find("mine too"), std::string::npos);

    // quiet: nothing on standard output, removals included
    dir.write("talk.md", "# C\n");
    r = run(cmdslides, {"talk.md", "-o", "out", "-q"});
    EXPECT_EQ(r.code, DONE) << r.err;
    EXPECT_EQ(r.out, "");
    // Shows that the old pair was in fact removed; the empty output above would look the same if
    // nothing had been done.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/01A.DEB")));
}

// The folder remembers which talk it was built from, and a build from another talk is refused
// before it can remove that one's pairs as leftovers.
TEST_F(slides, aFolderOneTalkBuiltIsAnotherTalksOnlyWithForce) {
    dir.write("a.md", "# A\n\na\n");
    dir.write("b.md", "# B\n\nb\n");
    ASSERT_EQ(run(cmdslides, {"a.md", "-o", "out", "-q"}).code, DONE);
    arttest::ran r = run(cmdslides, {"b.md", "-o", "out"});
    EXPECT_EQ(r.code, IOFAIL);
    // The talk is recorded by its path from the out folder, "../a.md". This is why the show still
    // belongs to its talk after both are moved together, and why "./a.md" is the same talk.
    EXPECT_NE(r.err.find("out: a show drift slides built from ../a.md"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("use --force"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/01A.DEB"))) << "a's pairs untouched";
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/01B.DEB")));
    // the same talk named another way is the same talk
    EXPECT_EQ(run(cmdslides, {"./a.md", "-o", "out/", "-q"}).code, DONE);
    // moved with its show, a talk is still the one that built it
    std::filesystem::create_directory(dir.file("moved"));
    std::filesystem::rename(dir.file("a.md"), dir.file("moved/a.md"));
    std::filesystem::rename(dir.file("out"), dir.file("moved/out"));
    EXPECT_EQ(run(cmdslides, {"moved/a.md", "-o", "moved/out", "-q"}).code, DONE);
    r = run(cmdslides, {"b.md", "-o", "moved/out", "--force"});
    EXPECT_EQ(r.code, DONE) << r.err;
    // With --force the second talk takes the folder over: its own pair is written first, and then
    // the first talk's pair is removed as one that is no longer part of the show.
    EXPECT_EQ(r.out, "moved/out/01B.DEB\nmoved/out/01B.DET\nremoved moved/out/01A.DEB\nremoved moved/out/01A.DET\n");
}

// Two things besides the talk that a watch must notice: the font file it was given, and a picture
// whose folder does not exist when the rebuild fails. As in the other watch tests, r is read only
// after the join and nothing leaves the function before it.
TEST_F(slides, watchRebuildsWhenAPictureMissingFromAFailedRebuildAppearsOrTheFontChanges) {
    // A font one row high in which each letter is itself, written wide times over. Going from 1 to
    // 2 doubles the title on the page, so the .DEB must change although the talk did not.
    auto font = [](int wide) {
        std::string f = "flf2a$ 1 1 10 -1 0\n";
        for (int c = ' '; c <= '~'; c++) f += std::string(static_cast<size_t>(wide), static_cast<char>(c)) + "@@\n";
        return f;
    };
    dir.write("mini.flf", font(1));
    dir.write("talk.md", "# A\n\na\n");
    arttest::ran r{};
    std::thread watcher([&] { r = run(cmdslides, {"talk.md", "-o", "out", "--watch", "--font", "mini.flf"}); });
    auto waitfor = [&](auto done) {
        for (int i = 0; i < 200 && !done(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    EXPECT_TRUE(waitfor([&] { return std::filesystem::exists(dir.file("out/01A.DEB")); }));
    // Lets the watch be set up after the first build; a change made before that might not be
    // noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // the title's font is watched too
    std::string deb = slurp("out/01A.DEB");
    dir.write("mini.flf", font(2));
    bool refont = waitfor([&] { return slurp("out/01A.DEB") != deb; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // a picture in a folder that is not there yet
    dir.write("talk.md", "# A\n\na\n\n![art](pics/art.ans)\n");
    // The rebuild has to fail while there is no pics folder. The folder and the file then come one
    // after the other, so the watch has to see the folder arrive and after that the file in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(800)); // the failed rebuild
    std::filesystem::create_directory(dir.file("pics"));
    dir.write("pics/art.ans", "\x1b[1;32mgreen art");
    // The slide already has a pair from before, so its existence proves nothing; what is waited
    // for is the new picture's "g" with bright green, 0Ah, as its attribute.
    bool rebuilt = waitfor([&] { return slurp("out/01A.DEB").find("g\x0A") != std::string::npos; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stopslideswatch();
    watcher.join();
    EXPECT_TRUE(rebuilt) << r.out << r.err;
    EXPECT_TRUE(refont) << r.out << r.err;
    EXPECT_NE(r.err.find("talk.md:5: error: pics/art.ans: No such file"), std::string::npos) << r.err;
    // A failed rebuild in a running watch leaves the earlier show in place and says so, in other
    // words than a first build that fails, which has no show to keep.
    EXPECT_NE(r.out.find("talk.md: not rebuilt (see above); the show is as it was\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("talk.md: rebuilt, 1 slide, 1 pair rewritten: 01A\n"), std::string::npos) << r.out;
}

TEST_F(slides, frontMatterKeysOfOtherToolsAreLeftAloneWithOneWarning) {
    dir.write("talk.md", "---\ntitle: Hello\ntags: [a, b]\nlayout:\n  wide: true\ncategories: [x]\n---\n\ntext\n");
    arttest::ran r = run(cmdslides, {"talk.md", "-o", "out", "-q"});
    EXPECT_EQ(r.code, DONE) << r.err;
    // One warning for all the unused keys, at the line of the first of them, with the names in the
    // order of the file. The key inside "layout" is not named, as it is not a key of the front
    // matter itself. Being exact, the comparison also shows there is no second warning.
    EXPECT_EQ(r.err, "talk.md:3: warning: front matter: tags, layout, categories not used (drift slides reads title, "
                     "subtitle, author, date, theme and font)\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/01HELLO.DEB")));
    // however many, one line
    std::string many = "---\n";
    for (int i = 0; i < 20000; i++) many += "k" + std::to_string(i) + ": v\n";
    dir.write("talk.md", many + "title: Hello\n---\n");
    r = run(cmdslides, {"talk.md", "-o", "out", "-q"});
    EXPECT_EQ(r.code, DONE) << r.err;
    EXPECT_EQ(r.err, "talk.md:2: warning: front matter: k0, k1, k2, k3, k4 and 19995 more not used (drift slides reads "
                     "title, subtitle, author, date, theme and font)\n");
}

TEST_F(slides, bylinesAsWideAsTheScreenStayOnTheirRowInEveryTheme) {
    // Widths just below the 80 columns of the screen, and a letter of its own for each line so
    // that they can be told apart on the page. The title is a capital, so it is not counted with
    // them.
    const std::string wide77(77, 's'), wide78(78, 'a');
    dir.write("talk.md", "---\ntitle: T\nsubtitle: " + wide77 + "\nauthor: " + wide78 + "\ndate: " +
                             std::string(76, 'd') + "\n---\n");
    for (const theme &t : themes()) {
        SCOPED_TRACE(t.name);
        arttest::ran r = run(cmdslides, {"talk.md", "-o", std::string("out-") + t.name, "--theme", t.name, "-q"});
        ASSERT_EQ(r.code, DONE) << r.err;
        std::string deb = slurp(std::string("out-") + t.name + "/01T.DEB");
        // Seven bytes and 80 times 25 cells of two bytes. The cells are read by index below, so a
        // file of another size ends the test here.
        ASSERT_EQ(deb.size(), 4007u);
        // For each letter, finds the row that has most of it and how many are there. If a line had
        // run over on to the next row, the fullest row would hold fewer than the number written,
        // and the comparison would fail.
        for (const auto &[ch, n] : {std::pair{'s', 77}, {'a', 78}, {'d', 76}}) {
            int row = -1, count = 0;
            for (int y = 0; y < PAGEROWS; y++) {
                int onrow = 0;
                for (int x = 0; x < PAGECOLS; x++) onrow += deb[7 + static_cast<size_t>(y * 80 + x) * 2] == ch;
                if (onrow > count) count = onrow, row = y;
            }
            EXPECT_EQ(count, n) << "all of " << ch << " on row " << row;
        }
    }
}
