// drift check on a table of faulty pairs: each fault's finding, the
// summary and the exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "art.h"
#include "commands.h"
#include "programs.h"
#include "support.h"

using namespace drift;
using arttest::run;
using testing_support::scratch;

namespace {

// A whole picture file of 4007 bytes: the 7-byte BSAVE header (FDh, segment B800h, offset 0,
// length 0FA0h = 4000, low bytes first), then 2000 cells of character and attribute. The length 7
// is passed because the header holds NULs, which would otherwise end the string early. The first
// cell's character is at offset 7 and its attribute at offset 8; the "one cell blinks" row
// replaces just that byte.
std::string picture(uint8_t ch = ' ', uint8_t attr = 0x07) {
    std::string p("\xFD\x00\xB8\x00\x00\xA0\x0F", 7);
    for (int i = 0; i < 2000; i++) p += {static_cast<char>(ch), static_cast<char>(attr)};
    return p;
}

} // namespace

// Each row of the table writes one pair, P.DEB and P.DET, into a directory of its own, runs the
// check there and compares the entire output. A finding too many therefore fails a row just as a
// missing one does, and the rows with an empty want prove that borderline input stays silent.
TEST(check, eachFaultOfAPairIsFoundOnItsLine) {
    // 100 characters are one full piece of 80 and one of 20: the 2 lines the finding speaks of.
    std::string longline(100, 'x');
    std::string many = "10,70,2,2,7,0,0\r\n";
    for (int i = 0; i < 4001; i++) many += "l\r\n";
    struct row {
        const char *what;
        std::string deb, det;
        std::vector<std::string> args;
        const char *want;
    } rows[] = {
        {"sound", picture(), "10,70,2,2,7,0,0\r\nText\r\n", {}, ""},
        {"short picture", picture().substr(0, 4006), "10,70,2,2,7,0,0\r\n", {},
         "P.DEB: error: 4006 bytes, a picture needs 4007: the viewers end the show here\n"},
        {"one byte", "x", "10,70,2,2,7,0,0\r\n", {},
         "P.DEB: error: 1 byte, a picture needs 4007: the viewers end the show here\n"},
        {"layout", picture(), "\r\n24 ,80,1,1,31,0,0\r\n", {},
         "P.DET:2: error: layout line does not parse: 1 of the 7 numbers ROWS,COLS,TOP,LEFT,ATTR,BLINKFLAG,SPARE "
         "read (each comma right after its number); the viewers end the show here\n"},
        {"window outside", picture(), "10,70,20,20,7,0,0\r\nText\r\n", {},
         "P.DET:1: warning: window rows 20-29, columns 20-89 is outside the 80x25 screen: clipped\n"},
        {"page number row", picture(), "25,80,1,1,7,0,0\r\nText\r\n", {},
         "P.DET:1: warning: page number row 26 is below the 25th: not shown\n"},
        {"no rows", picture(), "0,70,2,2,7,0,0\r\nText\r\n", {},
         "P.DET:1: warning: the layout line gives the window 0 rows: none of the text shows\n"},
        {"invisible", picture(), "10,70,2,2,119,0,0\r\nText\r\n", {},
         "P.DET:1: warning: the text's colour, attribute 119, is its own background: the text is invisible\n"},
        {"long line", picture(), "10,70,2,2,7,0,0\r\n" + longline + "\r\n", {},
         "P.DET:2: warning: line of 100 characters: the viewers split it after every 80, into 2 lines\n"},
        {"many lines", picture(), many, {}, "P.DET:4001: warning: more than 3999 lines: the viewers drop this line and the rest\n"},
        {"escapes", picture(), "10,70,2,2,7,0,0\r\na\x1b[22mb\x1b[2Jc\x1b[m\r\n\x1b[1;31mok\x1b[0m\x1b[3\r\n", {},
         "P.DET:2: warning: \"ESC[22m\": lumora takes only 0, 1, 5, 7, 30-37 and 40-47; it misdraws the rest\n"
         "P.DET:2: warning: \"ESC[2J\": lumora takes only ESC[...m; it draws the rest as text\n"
         "P.DET:2: warning: \"ESC[m\" changes nothing in lumora (ESC[0m resets)\n"
         "P.DET:3: warning: unterminated escape \"ESC[3\": the rest of the row is blank\n"},
        {"vespin", picture(), "10,70,2,2,7,0,0\r\n\x1b[1;31mok\r\n", {"--for", "vespin"},
         "P.DET:2: warning: \"ESC[1;31m\": vespin shows escapes as text\n"},
        {"ctrl-z", picture(), "10,70,2,2,7,0,0\r\nText\r\n\x1aMore\r\n", {},
         "P.DET:3: warning: Ctrl-Z ends the text here; the 6 bytes after it never show\n"},
        {"utf-8", picture(), "10,70,2,2,7,0,0\r\nCaf\xc3\xa9\r\n", {},
         "P.DET:2: warning: UTF-8 bytes show as other characters: the viewers draw code page 437 (drift new or "
         "import --text converts a UTF-8 file)\n"},
        // a box's line and corner are C4 BF, U+013F as UTF-8; its left
        // corner DA C4 is not UTF-8: code page 437, drawn as meant
        {"box drawing", picture(), "10,70,2,2,7,0,0\r\n\xda\xc4\xc4\xbf\r\n\xc4\xbf\r\n", {},
         "P.DET:3: warning: UTF-8 bytes show as other characters: the viewers draw code page 437 (drift new or "
         "import --text converts a UTF-8 file)\n"},
        {"bright backgrounds blink", picture(' ', 0xC7), "10,70,2,2,7,0,0\r\n", {},
         "P.DET:1: warning: blinkflag 0 makes 2000 cells of P.DEB blink (attribute bit 7); the picture seems made "
         "for bright backgrounds: blinkflag 1\n"},
        {"blinking text", picture('*', 0x8E), "10,70,2,2,7,1,0\r\n", {},
         "P.DET:1: warning: blinkflag 1 gives 2000 cells of P.DEB bright backgrounds; the picture seems made for "
         "blinking: blinkflag 0\n"},
        // a line that fills the 80 columns moves the cursor on, then its
        // line end moves it again; at the end of the file nothing follows
        {"exactly 80", picture(), "10,70,2,2,7,0,0\r\n" + std::string(80, 'x') + "\r\nText\r\n", {},
         "P.DET:2: warning: a line of exactly 80 characters shows a blank row after it\n"},
        {"80 at the end", picture(), "10,70,2,2,7,0,0\r\nText\r\n" + std::string(80, 'x'), {}, ""},
        {"79", picture(), "10,70,2,2,7,0,0\r\n" + std::string(79, 'x') + "\r\n", {}, ""},
        {"160", picture(), "10,70,2,2,7,0,0\r\n" + std::string(160, 'x') + "\n", {},
         "P.DET:2: warning: line of 160 characters: the viewers split it after every 80, into 3 lines, the last one "
         "blank\n"},
        // the viewers' number reading wraps: 2^32 + 25 is 25
        {"layout wraps", picture(), "4294967321,80,1,1,31,0,0\r\nText\r\n", {},
         "P.DET:1: warning: page number row 26 is below the 25th: not shown\n"},
        {"no header", std::string(7, '\0') + picture().substr(7), "10,70,2,2,7,0,0\r\n", {},
         "P.DEB: warning: no BSAVE header: the viewers skip its first 7 bytes all the same\n"},
        {"mono header", "\xFD" + std::string("\x00\xB0\x00\x00\xA0\x0F", 6) + picture().substr(7), "10,70,2,2,7,0,0\r\n",
         {}, ""},
        {"one byte after ctrl-z", picture(), "10,70,2,2,7,0,0\r\nText\x1a!", {},
         "P.DET:2: warning: Ctrl-Z ends the text here; the 1 byte after it never shows\n"},
        {"one cell blinks", picture().substr(0, 8) + "\xC7" + picture().substr(9), "10,70,2,2,7,0,0\r\n", {},
         "P.DET:1: warning: blinkflag 0 makes 1 cell of P.DEB blink (attribute bit 7); the picture seems made "
         "for bright backgrounds: blinkflag 1\n"},
        {"no document", picture(), "", {}, "P.DET:1: error: layout line does not parse: 0 of the 7 numbers "
                                           "ROWS,COLS,TOP,LEFT,ATTR,BLINKFLAG,SPARE read (each comma right after its "
                                           "number); the viewers end the show here\n"},
    };
    for (const row &r : rows) {
        scratch dir;
        // Declared after dir, so it is destroyed first and the process has left the directory
        // before dir goes. The tests below keep the same order.
        arttest::inside here(dir.path());
        dir.write("P.DEB", r.deb);
        dir.write("P.DET", r.det);
        arttest::ran got = run(cmdcheck, r.args);
        // The expected summary is worked out from the findings, so a new row needs no counts of
        // its own. The "escapes" row has four ": warning: " and no ": error: ", which gives "1
        // pair checked: 0 errors, 4 warnings".
        std::string want = r.want;
        int errors = 0, warnings = 0;
        // The at++ steps past the match just found; without it find would return the same place
        // forever.
        for (size_t at = 0; (at = want.find(": error: ", at)) != std::string::npos; at++) errors++;
        for (size_t at = 0; (at = want.find(": warning: ", at)) != std::string::npos; at++) warnings++;
        std::string summary = "1 pair checked: " + std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
                              std::to_string(warnings) + (warnings == 1 ? " warning\n" : " warnings\n");
        EXPECT_EQ(got.out, want + summary) << r.what;
        // Warnings alone still exit with DONE; a single error is enough for FOUND.
        EXPECT_EQ(got.code, errors ? FOUND : DONE) << r.what;
    }
}

// Faults that belong to the set of files and not to one pair: nothing matched, and names that DOS
// could not tell apart. The second part needs a file system that keeps a.DEB and A.deb as two
// files.
TEST(check, showLevelFaults) {
    scratch dir;
    arttest::inside here(dir.path());
    // no pictures at all
    arttest::ran r = run(cmdcheck, {});
    EXPECT_EQ(r.out, "*.DEB: error: no pictures match: the viewers end with \"Error: No file(s) found\"\n"
                     "0 pairs checked: 1 error, 0 warnings\n");
    EXPECT_EQ(r.code, FOUND);
    // names that differ only in case
    dir.write("a.DEB", picture());
    dir.write("A.deb", picture());
    // One document serves here: the expected output reports none missing for a.DEB, though only
    // A.DET is written.
    dir.write("A.DET", "0,0,1,1,7,0,0\r\n");
    // The pattern is in lower case and still has to match both a.DEB and A.deb, hence the 2 pairs.
    r = run(cmdcheck, {"*.deb"});
    EXPECT_EQ(r.out, "a.DEB: warning: differs from A.deb only in case: on DOS they are one file\n"
                     "2 pairs checked: 0 errors, 1 warning\n");
    EXPECT_EQ(r.code, DONE);
}

// The names run from p100 to p161. The 61st is p160, the first one past the limit of 60, and p161
// is "the 1 after it". Numbering from 100 gives each name three digits, so sorting by name keeps
// the order of creation.
TEST(check, aMissingDocumentAndMorePicturesThanTheViewersTake) {
    scratch dir;
    arttest::inside here(dir.path());
    for (int i = 0; i < 62; i++) {
        std::string n = "p" + std::to_string(100 + i);
        dir.write(n + ".DEB", picture());
        // p103 alone gets no document. It lies within the first 60, so its loss ends the show
        // there.
        if (i != 3) dir.write(n + ".DET", "0,0,1,1,7,0,0\r\n");
    }
    arttest::ran r = run(cmdcheck, {});
    // The finding about the number of pictures comes first, although p103 sorts before p160.
    EXPECT_EQ(r.out, "p160.DEB: error: 62 pictures match; the viewers take the first 60 and never show this one or "
                     "the 1 after it\n"
                     "p103.DET: error: missing or unreadable: the viewers end the show at p103.DEB\n"
                     "62 pairs checked: 2 errors, 0 warnings\n");
    EXPECT_EQ(r.code, FOUND);
    // as JSON lines
    r = run(cmdcheck, {"p10*", "--json"});
    // p10* takes p100 to p109, ten pairs and below the limit, so only the missing document is left
    // to report. It has no line to point at, so line is null. The summary is a JSON object as
    // well.
    EXPECT_EQ(r.out, "{\"file\":\"p103.DET\",\"line\":null,\"severity\":\"error\",\"message\":\"missing or "
                     "unreadable: the viewers end the show at p103.DEB\"}\n"
                     "{\"pairs\":10,\"errors\":1,\"warnings\":0}\n");
    EXPECT_EQ(run(cmdcheck, {"--for", "dos"}).code, USAGE);
}

// The limit of 3999 is on rows drawn, not on lines in the file. A line of 160 characters with its
// line end takes three rows: two full ones and a blank.
TEST(check, rowsAreCountedAsTheViewersDrawThem) {
    scratch dir;
    arttest::inside here(dir.path());
    dir.write("P.DEB", picture());
    // 1334 lines of 160: 4002 rows on the screen, past the viewers' 3999
    std::string det = "10,70,2,2,7,0,0\r\n";
    for (int i = 0; i < 1334; i++) det += std::string(160, 'x') + "\r\n";
    dir.write("P.DET", det);
    arttest::ran r = run(cmdcheck, {});
    EXPECT_NE(r.out.find("P.DET:1335: warning: more than 3999 lines: the viewers drop this line and the rest\n"),
              std::string::npos);
    // The line before still fits, so the limit must not be reported one line early.
    EXPECT_EQ(r.out.find("P.DET:1334: warning: more than"), std::string::npos);
}

TEST(check, filesDriftWebRefusesAndALineLongerThanItReads) {
    scratch dir;
    arttest::inside here(dir.path());
    // 16 MB here is 16u << 20 = 16777216 bytes; the sound picture in front takes the file 4007
    // bytes past it. The surplus after the cells brings no other finding.
    dir.write("P.DEB", picture() + std::string(16u << 20, '\0'));
    dir.write("P.DET", "10,70,2,2,7,0,0\r\n" + std::string(20000000, 'x') + "\r\n");
    arttest::ran r = run(cmdcheck, {});
    EXPECT_EQ(r.out, "P.DEB: warning: over 16 MB: drift web refuses it\n"
                     "P.DET: warning: over 16 MB: drift web refuses it\n"
                     "P.DET:2: warning: more than 3999 lines: the viewers drop this line and the rest\n"
                     "P.DET:2: warning: line of 20000000 characters: the viewers split it after every 80, into "
                     "250001 lines, the last one blank\n"
                     "1 pair checked: 0 errors, 4 warnings\n");
    // 16 MB itself is taken
    dir.write("P.DEB", picture() + std::string((16u << 20) - 4007, '\0'));
    // A short document again, so that the picture, now exactly 16777216 bytes, is the only thing
    // near the limit.
    dir.write("P.DET", "10,70,2,2,7,0,0\r\n");
    EXPECT_EQ(run(cmdcheck, {}).out, "1 pair checked: 0 errors, 0 warnings\n");
}

TEST(check, namesThatAreNotUtf8DecodeBackToTheirBytes) {
    scratch dir;
    arttest::inside here(dir.path());
    // E9h alone, and the UTF-8 of U+00E9: two names, two strings
    for (std::string n : {"caf\xe9", "caf\xc3\xa9"}) {
        dir.write(n + ".DEB", picture());
        // The 80 characters are there only to earn each document one finding, which puts its name
        // into the output.
        dir.write(n + ".DET", "10,70,2,2,7,0,0\r\n" + std::string(80, 'x') + "\r\n");
    }
    arttest::ran r = run(cmdcheck, {"--json"});
    // C3h sorts before E9h, so the valid name comes first. It is written as it is, without an
    // escape.
    EXPECT_EQ(r.out, "{\"file\":\"caf\xc3\xa9.DET\",\"line\":2,\"severity\":\"warning\",\"message\":\"a line of exactly 80 "
                     "characters shows a blank row after it\"}\n"
                     "{\"file\":\"caf\\udce9.DET\",\"line\":2,\"severity\":\"warning\",\"message\":\"a line of exactly 80 "
                     "characters shows a blank row after it\"}\n"
                     "{\"pairs\":2,\"errors\":0,\"warnings\":2}\n");
}

// With 61 pictures nothing comes after the first one dropped, so the message ends at "this one"
// without the count of the rest.
TEST(check, exactlyOnePictureMoreThanTheViewersTake) {
    scratch dir;
    arttest::inside here(dir.path());
    for (int i = 0; i < 61; i++) {
        std::string n = "p" + std::to_string(100 + i);
        dir.write(n + ".DEB", picture());
        dir.write(n + ".DET", "0,0,1,1,7,0,0\r\n");
    }
    EXPECT_EQ(run(cmdcheck, {}).out, "p160.DEB: error: 61 pictures match; the viewers take the first 60 and never show "
                                     "this one\n"
                                     "61 pairs checked: 1 error, 0 warnings\n");
}

// Covers names given without a wildcard. The directory and the dangling link are no pairs and
// leave the count at 0, and no missing document is reported for them. S.DEB is a real file that is
// merely too short, so it counts as a pair.
TEST(check, aPictureNamedOutrightThatIsNoFileSaysWhy) {
    scratch dir;
    arttest::inside here(dir.path());
    ASSERT_EQ(mkdir("D.DEB", 0755), 0);
    // The link's target does not exist: the name is in the directory, but opening it fails with
    // the system's message that the row for N expects.
    ASSERT_EQ(symlink("nowhere", "N.DEB"), 0);
    dir.write("S.DEB", "abc");
    dir.write("S.DET", "0,0,1,1,7,0,0\r\n");
    const struct {
        const char *pattern, *want;
    } rows[] = {
        {"D", "D.DEB: error: is a directory: the viewers end the show here\n0 pairs checked: 1 error, 0 warnings\n"},
        {"N", "N.DEB: error: No such file or directory: the viewers end the show here\n"
              "0 pairs checked: 1 error, 0 warnings\n"},
        {"S", "S.DEB: error: 3 bytes, a picture needs 4007: the viewers end the show here\n"
              "1 pair checked: 1 error, 0 warnings\n"},
    };
    for (const auto &r : rows) EXPECT_EQ(run(cmdcheck, {r.pattern}).out, r.want) << r.pattern;
}

TEST(check, theBundledPairsCheckClean) {
    // the first check a newcomer runs is on the demo and the sample pair
    for (const std::string pattern : {SAMPLES_DIR "/*.DEB", SAMPLES_DIR "/drift/*.DEB"}) {
        arttest::ran r = run(cmdcheck, {pattern});
        EXPECT_EQ(r.code, DONE) << pattern;
        EXPECT_EQ(r.err, "") << pattern;
        // Only the end of the summary is fixed, so the number of bundled pairs is free to change.
        EXPECT_TRUE(r.out.ends_with(" checked: 0 errors, 0 warnings\n")) << r.out;
        // A single newline means the summary is the only line, with no finding before it.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_EQ(r.out.find("0 pairs"), std::string::npos) << r.out;
    }
}

// Runs the generator into an empty directory and compares its twelve files, four pairs with their
// notes, byte for byte with the committed ones. Whoever edits one side must bring the other along.
TEST(check, theDemoIsWhatItsGeneratorMakes) {
    // the committed pairs and notes and samples/makepics.py never part ways
    if (!exporttest::installed("/usr/bin/python3")) GTEST_SKIP() << "no python3";
    scratch dir;
    ASSERT_EQ(exporttest::runprogram({"/usr/bin/python3", SAMPLES_DIR "/makepics.py", dir.path()}), 0);
    for (const char *pair : {"1WELCOME", "2KEYS", "3COLOURS", "4BRIGHT"})
        for (const char *ext : {".DEB", ".DET", ".NOTES"}) {
            std::string name = std::string(pair) + ext;
            std::string made = testing_support::slurp(dir.file(name));
            // Two empty strings would compare equal, so each generated file must have content
            // first.
            EXPECT_FALSE(made.empty()) << name;
            EXPECT_EQ(made, testing_support::slurp(SAMPLES_DIR "/" + name)) << name;
        }
}
