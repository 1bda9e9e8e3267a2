// Loading document pairs: the screen image, the layout line, the lines.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

#include "engine.h"
#include "headless.h"

using namespace testing_support;

namespace {

// The line table, the layout values and prog are globals that outlive a test, so the fixture frees
// the lines and puts prog back to LUMORA afterwards.
class loader : public ::testing::Test {
protected:
    scratch dir;
    void SetUp() override {
        con::headless::install();
        prog = LUMORA;
    }
    void TearDown() override {
        freelines(MAXLINES - 1);
        prog = LUMORA;
    }
    // Frees the previous lines before loading, so that one test can load many documents in turn.
    // The result is loaddoc's own: 1 when the document was taken, 0 when not.
    int load(const std::string &text) {
        freelines(MAXLINES - 1);
        dir.write("doc.det", text);
        return loaddoc(dir.file("doc.det").c_str());
    }
    // A null entry gets a marker text, which keeps it apart from an empty row and avoids building
    // a std::string from a null pointer, which is undefined.
    std::string line(int i) { return linetable[i] ? linetable[i] : "<null>"; }
};

TEST_F(loader, imageNeedsSevenHeaderBytesAndFourThousandMore) {
    struct row { size_t size; int ok; } rows[] = {{4007, 1}, {4006, 0}, {5000, 1}, {0, 0}, {7, 0}};
    for (const row &r : rows) {
        std::string bytes(r.size, '\0');
        // Neighbouring bytes differ by 7 modulo 256, so an image copied one byte off fails the
        // comparison. The first image byte, at offset 7, is 7 * 7 + 3 = 52.
        for (size_t i = 0; i < r.size; i++) bytes[i] = static_cast<char>(i * 7 + 3);
        dir.write("p.deb", bytes);
        unsigned char image[4000];
        memset(image, 0xEE, sizeof image);
        EXPECT_EQ(loadimage(dir.file("p.deb").c_str(), image), r.ok) << r.size;
        if (r.ok) {
            EXPECT_EQ(0, memcmp(image, bytes.data() + 7, 4000)) << "bytes after offset 4006 are ignored";
        }
    }
    unsigned char image[4000];
    EXPECT_EQ(loadimage(dir.file("missing.deb").c_str(), image), 0);
}

TEST_F(loader, layoutLineForms) {
    // On a refused line only winrows is checked. Numbers are stored as they are read, so the form
    // with a blank ahead of the comma still leaves 24 behind. Blanks after a comma or ahead of the
    // first number are accepted, and all seven numbers are needed.
    struct row { const char *text; int ok; int16_t rows, cols, top, left, attr, blink, seventh; } rows[] = {
        {"24,80,1,1,31,0,0\n", 1, 24, 80, 1, 1, 31, 0, 0},
        {"24, 80, 1, 1, 31, 0, 0\n", 1, 24, 80, 1, 1, 31, 0, 0},
        {"\n\n  \t24,80,1,1,31,0,0\n", 1, 24, 80, 1, 1, 31, 0, 0},
        {"-3,+80,1,1,-1,7,99\n", 1, -3, 80, 1, 1, -1, 7, 99},
        {"20,60,3,11,30,1,0", 1, 20, 60, 3, 11, 30, 1, 0},
        {"24 ,80,1,1,31,0,0\n", 0, 24, 0, 0, 0, 0, 0, 0},
        {"24,80,1,1,31,0\n", 0, 24, 80, 1, 1, 31, 0, 0},
        {"", 0, 0, 0, 0, 0, 0, 0, 0},
        {"hello\n", 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const row &r : rows) {
        // A line such as hello stores nothing, so without this the values of the row before would
        // be compared.
        winrows = wincols = wintop = winleft = docattr = blinkflag = spare7 = 0;
        EXPECT_EQ(load(r.text), r.ok) << r.text;
        EXPECT_EQ(winrows, r.rows) << r.text;
        if (r.ok) {
            EXPECT_EQ(wincols, r.cols) << r.text;
            EXPECT_EQ(wintop, r.top);
            EXPECT_EQ(winleft, r.left);
            EXPECT_EQ(docattr, r.attr);
            EXPECT_EQ(blinkflag, r.blink);
            EXPECT_EQ(spare7, r.seventh);
        }
    }
}

TEST_F(loader, scrolldelayIsTwoThirdsOfTheWidthInSixteenBits) {
    // The doubled width wraps to 16 bits before the division, which cuts towards zero: 80 gives
    // 160 / 3 = 53, while 30000 gives 60000, wrapped to -5536, and so -1845.
    struct row { int cols; int16_t delay; } rows[] = {{80, 53}, {1, 0}, {2, 1}, {-3, -2}, {30000, -1845}};
    for (const row &r : rows) {
        ASSERT_EQ(load(std::to_string(5) + "," + std::to_string(r.cols) + ",1,1,31,0,0\n"), 1);
        EXPECT_EQ(scrolldelay, r.delay) << r.cols;
    }
}

TEST_F(loader, drawattrStartsAtTheLowByteOfDocattr) {
    drawattr = 0;
    ASSERT_EQ(load("5,20,1,1,287,0,0\n"), 1);
    EXPECT_EQ(drawattr, 0x1F);
}

TEST_F(loader, restOfTheLayoutLineIsNineCharacters) {
    // ABCDEFGHI is skipped as the rest of the layout line and the text starts at JKL. Rows are
    // padded after their line feed: four characters and six blanks make the width of 10.
    ASSERT_EQ(load("2,10,1,1,31,0,0ABCDEFGHIJKL\nnext\n"), 1);
    EXPECT_EQ(line(0), "JKL\n      ");
    EXPECT_EQ(line(1), "next\n     ");
    ASSERT_EQ(load("2,10,1,1,31,0,0   \nfirst\n"), 1);
    EXPECT_EQ(line(0), "first\n    ") << "a short rest takes its line feed along";
}

TEST_F(loader, linesAreReadEightyCharactersAtATimeAndFilled) {
    std::string hundred(100, 'x');
    ASSERT_EQ(load("5,80,1,1,31,0,0\n" + hundred + "\nabc\n"), 1);
    EXPECT_EQ(line(0), std::string(80, 'x'));
    EXPECT_EQ(line(1), std::string(20, 'x') + "\n" + std::string(59, ' '));
    EXPECT_EQ(line(2), "abc\n" + std::string(76, ' '));
    EXPECT_EQ(linecount, 5) << "filled up to the window height";
}

TEST_F(loader, lineEndsAndTheEndOfTheFile) {
    ASSERT_EQ(load("3,8,1,1,7,0,0\r\none\r\nlast"), 1);
    EXPECT_EQ(line(0), "one\n    ") << "carriage returns are dropped";
    EXPECT_EQ(line(1), "last    ") << "a last line without a line feed counts";
    ASSERT_EQ(load(std::string("3,8,1,1,7,0,0\nseen\n\x1Anot seen\n")), 1);
    EXPECT_EQ(line(0), "seen\n   ");
    EXPECT_EQ(line(1), "");
    EXPECT_EQ(line(2), "") << "nothing after Ctrl-Z";
}

TEST_F(loader, shortDocumentsFillTheWindow) {
    // Both programs fill the ten-row window, but LUMORA's fill is empty strings and reaches one
    // entry past linecount, index 10, while VESPIN's is strings of six blanks and stops at index
    // 9.
    for (int p : {LUMORA, VESPIN}) {
        prog = p;
        ASSERT_EQ(load("10,6,1,1,7,0,0\na\nb\nc\n"), 1);
        EXPECT_EQ(linecount, 10) << p;
        EXPECT_EQ(line(2), "c\n    ");
        if (p == LUMORA) {
            for (int i = 3; i <= 10; i++) EXPECT_EQ(line(i), "") << i;
            EXPECT_EQ(linetable[11], nullptr);
        } else {
            for (int i = 3; i <= 9; i++) EXPECT_EQ(line(i), "      ") << i;
            EXPECT_EQ(linetable[10], nullptr);
        }
        freelines(MAXLINES - 1);
    }
}

// The rows past the document are one shared blank: drawing them, on the
// screen or off it, leaves them blank, and a document of another width
// gets its own width of blanks.
TEST_F(loader, rowsPastTheDocumentStayBlankWhenDrawn) {
    for (int p : {LUMORA, VESPIN}) {
        prog = p;
        con::headless::install();
        findvideo();
        const std::string blank = p == LUMORA ? "" : "      ";
        // Forty rows from row -5 reach past both edges of the 25-row screen, and the text holds a
        // tab and an escape character for the drawing to meet. Only rows 0 and 1 come from the
        // document.
        ASSERT_EQ(load("40,6,-5,1,7,0,0\na\tb\r\n\x1b[1m\n"), 1);
        for (int top : {0, 1, 30, -1}) drawpage(static_cast<int16_t>(top));
        wintop = 1;
        drawpage(0);
        for (int i = 2; i < 40; i++) EXPECT_EQ(line(i), blank) << p << " row " << i;
        // Screen row 10 now shows one of the fill rows. It must cover six cells even in LUMORA,
        // where the stored string is empty.
        EXPECT_EQ(rowtext(videobuf, 10, 1, 6), "      ");
        ASSERT_EQ(load("5,3,1,1,7,0,0\n"), 1);
        EXPECT_EQ(line(4), p == LUMORA ? "" : "   ");
        freelines(MAXLINES - 1);
    }
}

TEST_F(loader, onlyTheLayoutLineGivesBlankRows) {
    prog = LUMORA;
    ASSERT_EQ(load("4,5,1,1,7,0,0\n"), 1);
    EXPECT_EQ(linecount, 4);
    EXPECT_EQ(line(0), "");
    prog = VESPIN;
    ASSERT_EQ(load("4,5,1,1,7,0,0\n"), 1);
    EXPECT_EQ(linecount, 4);
    EXPECT_EQ(line(0), "     ");
}

TEST_F(loader, atMost3999LinesAreKept) {
    std::string text = "10,10,1,1,7,0,0\n";
    for (int i = 0; i < 5000; i++) text += "L" + std::to_string(i) + "\n";
    prog = LUMORA;
    ASSERT_EQ(load(text), 1);
    // The programs keep the same text but count differently: LUMORA leaves the entry at index 3999
    // out of linecount, and VESPIN counts it in, which gives 4000.
    EXPECT_EQ(linecount, 3999);
    EXPECT_EQ(line(3998).substr(0, 6), "L3998\n");
    EXPECT_EQ(line(3999).substr(0, 6), "L3999\n") << "the 4000th line is held as the spare entry";
    prog = VESPIN;
    ASSERT_EQ(load(text), 1);
    EXPECT_EQ(linecount, 4000);
}

TEST_F(loader, spareEntryIsAnEmptyFilledLine) {
    prog = LUMORA;
    // Two lines already exceed the one-row window, so no fill is added and index 2 is the spare
    // entry. VESPIN counts it, giving 3 where LUMORA gives 2.
    ASSERT_EQ(load("1,4,1,1,7,0,0\na\nb\n"), 1);
    EXPECT_EQ(linecount, 2);
    EXPECT_EQ(line(2), "    ");
    prog = VESPIN;
    ASSERT_EQ(load("1,4,1,1,7,0,0\na\nb\n"), 1);
    EXPECT_EQ(linecount, 3);
    EXPECT_EQ(line(2), "    ");
}

TEST_F(loader, hugeLayoutValuesKeepMemoryBounded) {
    // Stored at full width, 4000 rows of 30000 characters would take 120 million bytes; the limit
    // checked below is 8 MiB.
    std::string text = "30000,30000,1,1,7,0,0\n";
    for (int i = 0; i < 4000; i++) text += "line\n";
    for (int p : {LUMORA, VESPIN}) {
        prog = p;
        ASSERT_EQ(load(text), 1);
        size_t total = 0;
        for (int i = 0; i < MAXLINES; i++)
            if (linetable[i]) {
                total += strlen(linetable[i]) + 1;
            }
        EXPECT_LT(total, 8u << 20) << "a few MB per document at most";
        EXPECT_LE(linecount, MAXLINES);
    }
    ASSERT_EQ(load("-5,-5,1,1,7,0,0\nx\n"), 1);
    EXPECT_EQ(line(0), "x\n");
}

TEST_F(loader, missingAndUnreadableDocuments) {
    EXPECT_EQ(loaddoc(dir.file("none.det").c_str()), 0);
    EXPECT_EQ(loaddoc(dir.path().c_str()), 0) << "a directory is not a document";
}

TEST(pairpath, derivesTheOtherFileOfThePair) {
    struct row { const char *src, *ext, *want; } rows[] = {
        {"C:\\DOCS\\PICTURE.DEB", ".DET", "C:\\DOCS\\PICTURE.DET"},
        {"DEMO.TXT", ".DEB", "DEMO.DEB"},
        {"DEMO", ".DEB", "DEMO.DEB"},
        {"SHOW", ".DET", "SHOW.DET"},
        {"C:\\DOCS\\*.*", ".DEB", "C:\\DOCS\\*.DEB"},
        {"samples/intro.deb", ".DET", "samples/intro.DET"},
        {"/a/much/longer/host/directory/name/than/dos/would/ever/allow/in/a/path/x.deb", ".DET",
         "/a/much/longer/host/directory/name/than/dos/would/ever/allow/in/a/path/x.DET"},
        {"a presentation with spaces.deb", ".DET", "a presentation with spaces.DET"},
    };
    for (const row &r : rows) {
        char dest[MAXPATH];
        pairpath(dest, r.src, r.ext);
        EXPECT_STREQ(dest, r.want);
    }
}

class collect : public ::testing::Test {
protected:
    scratch dir;
    void SetUp() override {
        con::headless::install();
        filecount = 0;
    }
    // The patterns are taken by value, so the writable pointers in argv stay valid through the
    // call. No program name goes in front of them, and filecount is cleared so that only this
    // call's names are returned.
    std::vector<std::string> run(std::vector<std::string> pats) {
        std::vector<char *> argv;
        for (auto &p : pats) argv.push_back(p.data());
        filecount = 0;
        collectfiles(static_cast<int>(argv.size()), argv.data());
        std::vector<std::string> got;
        for (int i = 0; i < filecount; i++) got.push_back(filelist[i]);
        return got;
    }
};

TEST_F(collect, patternsInOrderExtensionReplacedDuplicatesKept) {
    for (const char *n : {"b.deb", "a.deb", "a.det", "c.txt"}) dir.write(n, "x");
    std::string d = dir.path() + "/";
    EXPECT_EQ(run({d + "*.*"}), (std::vector<std::string>{d + "a.deb", d + "b.deb"}));
    // B.TXT finds b.deb: the extension is replaced and the case ignored. Several patterns keep
    // their own order, while the names found by one pattern, as in the check above, come sorted.
    EXPECT_EQ(run({d + "B.TXT", d + "a", d + "b"}), (std::vector<std::string>{d + "b.deb", d + "a.deb", d + "b.deb"}));
    EXPECT_TRUE(run({d + "c"}).empty());
    EXPECT_TRUE(run({""}).empty()) << "an empty pattern finds nothing";
}

TEST_F(collect, atMostSixtyNames) {
    for (int i = 0; i < 70; i++) {
        char n[16];
        snprintf(n, sizeof n, "p%02d.deb", i);
        dir.write(n, "x");
    }
    // The first pattern alone matches 70 files and fills the list at p59, so the second adds
    // nothing although p00 exists. Two-digit numbers make name order the same as number order.
    auto got = run({dir.path() + "/*.deb", dir.path() + "/p00.deb"});
    ASSERT_EQ(got.size(), 60u);
    EXPECT_EQ(got.front(), dir.path() + "/p00.deb");
    EXPECT_EQ(got.back(), dir.path() + "/p59.deb");
}

} // namespace
