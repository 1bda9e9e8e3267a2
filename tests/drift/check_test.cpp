// drift check on a table of faulty pairs: each fault's finding, the
// summary and the exit code.
#include <gtest/gtest.h>

#include "art.h"
#include "commands.h"
#include "support.h"

using namespace drift;
using arttest::run;
using testing_support::scratch;

namespace {

std::string picture(uint8_t ch = ' ', uint8_t attr = 0x07) {
    std::string p("\xFD\x00\xB8\x00\x00\xA0\x0F", 7);
    for (int i = 0; i < 2000; i++) p += {static_cast<char>(ch), static_cast<char>(attr)};
    return p;
}

} // namespace

TEST(check, eachFaultOfAPairIsFoundOnItsLine) {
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
        {"layout", picture(), "\r\n24 ,80,1,1,31,0,0\r\n", {},
         "P.DET:2: error: layout line does not parse: 1 of the 7 numbers ROWS,COLS,TOP,LEFT,ATTR,BLINKFLAG,SPARE "
         "read (each comma right after its number); the viewers end the show here\n"},
        {"window outside", picture(), "10,70,20,20,7,0,0\r\nText\r\n", {},
         "P.DET:1: warning: window rows 20-29, columns 20-89 is outside the 80x25 screen: clipped\n"},
        {"page number row", picture(), "25,80,1,1,7,0,0\r\nText\r\n", {},
         "P.DET:1: warning: page number row 26 is below the 25th: not shown\n"},
        {"no rows", picture(), "0,70,2,2,7,0,0\r\nText\r\n", {},
         "P.DET:1: warning: winrows 0 below 1 with text present: none of it shows\n"},
        {"invisible", picture(), "10,70,2,2,119,0,0\r\nText\r\n", {},
         "P.DET:1: warning: docattr 119: its foreground is its background, the text is invisible\n"},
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
        {"bright backgrounds blink", picture(' ', 0xC7), "10,70,2,2,7,0,0\r\n", {},
         "P.DET:1: warning: blinkflag 0 makes 2000 cells of P.DEB blink (attribute bit 7); the picture seems made "
         "for bright backgrounds: blinkflag 1\n"},
        {"blinking text", picture('*', 0x8E), "10,70,2,2,7,1,0\r\n", {},
         "P.DET:1: warning: blinkflag 1 gives 2000 cells of P.DEB bright backgrounds; the picture seems made for "
         "blinking: blinkflag 0\n"},
        {"no document", picture(), "", {}, "P.DET:1: error: layout line does not parse: 0 of the 7 numbers "
                                           "ROWS,COLS,TOP,LEFT,ATTR,BLINKFLAG,SPARE read (each comma right after its "
                                           "number); the viewers end the show here\n"},
    };
    for (const row &r : rows) {
        scratch dir;
        arttest::inside here(dir.path());
        dir.write("P.DEB", r.deb);
        dir.write("P.DET", r.det);
        arttest::ran got = run(cmdcheck, r.args);
        std::string want = r.want;
        int errors = 0, warnings = 0;
        for (size_t at = 0; (at = want.find(": error: ", at)) != std::string::npos; at++) errors++;
        for (size_t at = 0; (at = want.find(": warning: ", at)) != std::string::npos; at++) warnings++;
        std::string summary = "1 pair checked: " + std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
                              std::to_string(warnings) + (warnings == 1 ? " warning\n" : " warnings\n");
        EXPECT_EQ(got.out, want + summary) << r.what;
        EXPECT_EQ(got.code, errors ? FOUND : DONE) << r.what;
    }
}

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
    dir.write("A.DET", "0,0,1,1,7,0,0\r\n");
    r = run(cmdcheck, {"*.deb"});
    EXPECT_EQ(r.out, "a.DEB: warning: differs from A.deb only in case: on DOS they are one file\n"
                     "2 pairs checked: 0 errors, 1 warning\n");
    EXPECT_EQ(r.code, DONE);
}

TEST(check, aMissingDocumentAndMorePicturesThanTheViewersTake) {
    scratch dir;
    arttest::inside here(dir.path());
    for (int i = 0; i < 62; i++) {
        std::string n = "p" + std::to_string(100 + i);
        dir.write(n + ".DEB", picture());
        if (i != 3) dir.write(n + ".DET", "0,0,1,1,7,0,0\r\n");
    }
    arttest::ran r = run(cmdcheck, {});
    EXPECT_EQ(r.out, "p160.DEB: error: 62 pictures match; the viewers take the first 60 and never show this one or "
                     "the 1 after it\n"
                     "p103.DET: error: missing or unreadable: the viewers end the show at p103.DEB\n"
                     "62 pairs checked: 2 errors, 0 warnings\n");
    EXPECT_EQ(r.code, FOUND);
    // as JSON lines
    r = run(cmdcheck, {"p10*", "--json"});
    EXPECT_EQ(r.out, "{\"file\":\"p103.DET\",\"line\":null,\"severity\":\"error\",\"message\":\"missing or "
                     "unreadable: the viewers end the show at p103.DEB\"}\n"
                     "{\"pairs\":10,\"errors\":1,\"warnings\":0}\n");
    EXPECT_EQ(run(cmdcheck, {"--for", "dos"}).code, USAGE);
}
