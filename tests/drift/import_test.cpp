// drift import and drift new as a user runs them: the files they write,
// what they say, the overwrite and failure rules, and the pairs shown by
// the viewers' own drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "art.h"
#include "commands.h"
#include "import/import.h"
#include "shared/screens.h"
#include "support.h"

using namespace drift;
using arttest::run;
using arttest::slurp;
using testing_support::scratch;

namespace {

// Every test gets a new directory. dir is declared before here, which needs its path, and is
// destroyed after it. The tests use bare names like art.ans for files made through dir, so they
// rely on both.
class commands : public ::testing::Test {
protected:
    scratch dir;
    arttest::inside here{dir.path()};
    // The screens lumora shows of the pairs a pattern names, first page.
    std::vector<screen> shown(const std::string &pattern) {
        // Goes through the same pair search and page making as the viewer, so a test that compares
        // these screens checks that the written files can be found and read, not only their bytes.
        // A failure is recorded but does not stop the caller, so a test that indexes the result
        // should check its size first.
        std::vector<std::string> pairs;
        std::string error;
        EXPECT_TRUE(findpairs({pattern}, pairs, error)) << error;
        std::vector<screen> out;
        EXPECT_TRUE(makescreens(pairs, {}, out, error)) << error;
        return out;
    }
};

// An ANSI file of rows lines "row N" in colours that change per row.
std::string tallart(int rows) {
    // Colours go round with i % 8: row 1 is 31, row 8 is 30, row 9 is 31 again. Every row ends in
    // CR LF, the last one too, and that must not count as one row more: the messages below expect
    // 39 rows from tallart(39).
    std::string a;
    for (int i = 1; i <= rows; i++) a += "\x1b[3" + std::to_string(i % 8) + "mrow " + std::to_string(i) + "\r\n";
    return a;
}

} // namespace

TEST_F(commands, importWritesTheBsaveHeaderThePageAndAPictureOnlyLayout) {
    dir.write("art.ans", "\x1b[1;44mhi\x1b[0m!");
    arttest::ran r = run(cmdimport, {"art.ans"});
    EXPECT_EQ(r.code, DONE);
    EXPECT_EQ(r.err, "");
    std::string deb = slurp("art.DEB");
    ASSERT_EQ(deb.size(), 4007u);
    // The header, low bytes first: the mark FDh, segment B800h, offset 0 and length 0FA0h, which
    // is 4000. The explicit 7 keeps the zero bytes in the string.
    EXPECT_EQ(deb.substr(0, 7), std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7));
    // Bold on the default grey gives foreground 15 and the blue background is 1, together 1Fh.
    // After the reset the attribute is 07h, and the cells the art never reached are spaces in 07h.
    EXPECT_EQ(deb.substr(7, 8), "h\x1Fi\x1F!\x07 \x07");
    EXPECT_EQ(slurp("art.DET"), "0,0,1,1,7,0,0\r\n");
}

TEST_F(commands, importedPairsShowInTheViewerAsTheCanvasCells) {
    // every cell different, bright backgrounds, through a round of formats
    std::string cells;
    // Characters repeat every 90 cells and attributes every 256, since 7 and 256 share no factor.
    // The pair would first repeat after 11520 cells, so none of the 2000 are alike and a shifted
    // or swapped cell is noticed.
    for (int i = 0; i < 2000; i++) cells += {static_cast<char>(0x20 + i % 90), static_cast<char>(i * 7 % 256)};
    sauce s;
    s.datatype = 5;
    // Raw cells carry no width of their own. For this data type the SAUCE file type holds half the
    // width, so 40 means 80 columns.
    s.filetype = 40;
    s.tflags = SAUCEICE;
    dir.write("art.bin", arttest::withsauce(cells, s));
    ASSERT_EQ(run(cmdimport, {"art.bin"}).code, DONE);
    EXPECT_EQ(slurp("art.DET"), "0,0,1,1,7,1,0\r\n");
    std::vector<screen> v = shown("art");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(std::string(v[0].cells.begin(), v[0].cells.end()), cells);
    EXPECT_TRUE(v[0].ice);
}

TEST_F(commands, aTextInTheWindowKeepsItsColoursInLumora) {
    // 2000 shade characters fill the 80 x 25 page, so a blank inside the window is known to come
    // from the window and not from the art.
    dir.write("art.ans", std::string(2000, '\xb0'));
    dir.write("notes.txt", "plain \x1b[1;31mred\x1b[0m back\n\x1b[42mblue \xe2\x94\x80\n\nend\n");
    arttest::ran r = run(cmdimport, {"art.ans", "--window", "4,20,3,5,0x17", "--text", "notes.txt"});
    ASSERT_EQ(r.code, DONE) << r.err;
    std::vector<screen> v = shown("art");
    ASSERT_EQ(v.size(), 1u);
    const unsigned char *c = v[0].cells.data();
    // Columns 5 to 24 and rows 3 to 7: the four rows of the window and the one below it, where the
    // viewer puts the page number over the art.
    EXPECT_EQ(testing_support::picture(c, 5, 3, 24, 7), "plain red back      \n"
                                                        "blue \xc4              \n"
                                                        "                    \n"
                                                        "end                 \n"
                                                        "       - 1 -        ");
    auto attrs = [&](int row) { return testing_support::rowattrs(c, row, 5, 24); };
    std::vector<unsigned char> first(20, 0x17);
    // "plain " takes six cells, so "red" lies at 6 to 8. Bold red is 4 + 8 = Ch, and the window's
    // background, 1, stays: 1Ch.
    for (int i = 6; i < 9; i++) first[static_cast<size_t>(i)] = 0x1C;
    EXPECT_EQ(attrs(3), first);
    // the background goes on to the next lines, as on a terminal, but
    // not past the text of each
    std::vector<unsigned char> second(20, 0x17), last(20, 0x17);
    // The green background, 2, reaches as far as each line has characters: six cells for "blue"
    // with its space and line, three for "end", none on the blank line between them. The
    // foreground stays the window's 7.
    for (int i = 0; i < 6; i++) second[static_cast<size_t>(i)] = 0x27;
    for (int i = 0; i < 3; i++) last[static_cast<size_t>(i)] = 0x27;
    EXPECT_EQ(attrs(4), second);
    EXPECT_EQ(attrs(5), std::vector<unsigned char>(20, 0x17));
    EXPECT_EQ(attrs(6), last);
}

TEST_F(commands, splitWritesAPairPerPageInNameOrder) {
    dir.write("tall.ans", tallart(60));
    arttest::ran r = run(cmdimport, {"tall.ans", "--split", "-o", "show"});
    ASSERT_EQ(r.code, DONE);
    EXPECT_EQ(r.err, "");
    std::vector<screen> v = shown("show*");
    // 60 rows at 25 a page make pages of 25, 25 and 10. So row 26 opens the second page, and row
    // 60 is the tenth of the third with blank below it.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(testing_support::rowtext(v[0].cells.data(), 1, 1, 6), "row 1 ");
    EXPECT_EQ(testing_support::rowtext(v[1].cells.data(), 1, 1, 6), "row 26");
    EXPECT_EQ(testing_support::rowtext(v[2].cells.data(), 10, 1, 6), "row 60");
    EXPECT_EQ(testing_support::rowtext(v[2].cells.data(), 11, 1, 6), "      ");
}

TEST_F(commands, whatDoesNotFitThePageIsReportedWithTheOptionThatKeepsIt) {
    dir.write("art.ans", tallart(39));
    arttest::ran r = run(cmdimport, {"art.ans"});
    EXPECT_EQ(r.code, DONE);
    EXPECT_EQ(r.err, "drift: art.ans: 14 rows below row 25 not in the page (use --split)\n");
    // --at moves the window down
    r = run(cmdimport, {"art.ans", "--at", "1,15", "-o", "lower"});
    // Rows 15 to 39 are exactly 25, so nothing is lost below and only the 14 above are reported.
    EXPECT_EQ(r.err, "drift: art.ans: 14 rows above row 15 not in the page (use --at)\n");
    EXPECT_EQ(testing_support::rowtext(shown("lower")[0].cells.data(), 1, 1, 6), "row 15");
}

TEST_F(commands, iceOptionsOverrideTheArtsFlag) {
    // Escape 5 asks for blinking, the other meaning of attribute bit 7. --ice has to turn the flag
    // on although the art did not.
    dir.write("art.ans", "\x1b[5mx");
    ASSERT_EQ(run(cmdimport, {"art.ans", "--ice"}).code, DONE);
    EXPECT_EQ(slurp("art.DET"), "0,0,1,1,7,1,0\r\n");
    // One cell wide and one high, with the flag for bright backgrounds set in the header's last
    // byte, 08h. The literal is split before "a" because that letter would be read as one more hex
    // digit. The header's 11 bytes and one cell make 13.
    dir.write("ice.xb", std::string("XBIN\x1a\x01\x00\x01\x00\x10\x08" "a\x9f", 13));
    ASSERT_EQ(run(cmdimport, {"ice.xb", "--no-ice"}).code, DONE);
    EXPECT_EQ(slurp("ice.DET"), "0,0,1,1,7,0,0\r\n");
}

TEST_F(commands, nothingIsOverwrittenUnasked) {
    dir.write("art.ans", "new");
    dir.write("art.DET", "mine");
    arttest::ran r = run(cmdimport, {"art.ans"});
    EXPECT_EQ(r.code, IOFAIL);
    // Only the second file of the pair is in the way, yet the first must not appear either: both
    // names are checked before anything is written.
    EXPECT_EQ(r.err, "drift: art.DET: already exists (use --force to replace it)\n");
    EXPECT_EQ(slurp("art.DET"), "mine");
    EXPECT_FALSE(arttest::slurp("art.DEB").size()); // nothing half-written
    EXPECT_EQ(run(cmdimport, {"art.ans", "--force"}).code, DONE);
    EXPECT_EQ(slurp("art.DET"), "0,0,1,1,7,0,0\r\n");
    r = run(cmdnew, {"art"});
    EXPECT_EQ(r.code, IOFAIL);
    // Now both files exist and the picture is named, as the first of the pair to be checked. The
    // document keeps the content it had before the refusal.
    EXPECT_EQ(r.err, "drift: art.DEB: already exists (use --force to replace it)\n");
    EXPECT_EQ(slurp("art.DET"), "0,0,1,1,7,0,0\r\n");
}

TEST_F(commands, aFailedWriteSaysWhichFileAndWhy) {
    dir.write("art.ans", "x");
    arttest::ran r = run(cmdimport, {"art.ans", "-o", "nowhere/pic"});
    EXPECT_EQ(r.code, IOFAIL);
    EXPECT_EQ(r.err, "drift: nowhere/pic.DEB: No such file or directory\n");
    r = run(cmdimport, {"missing.ans"});
    EXPECT_EQ(r.code, IOFAIL);
    EXPECT_EQ(r.err, "drift: missing.ans: No such file or directory\n");
    // the second file of the pair fails: the first, new, goes again
    ASSERT_EQ(mkdir("pic.DET", 0755), 0);
    r = run(cmdimport, {"art.ans", "-o", "pic", "--force"});
    EXPECT_EQ(r.code, IOFAIL);
    EXPECT_EQ(r.err, "drift: pic.DET: is a directory\n");
    EXPECT_FALSE(arttest::slurp("pic.DEB").size());
    // The skip comes after all the checks that hold for any user, since it ends the test where it
    // stands.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only directory";
    ASSERT_EQ(mkdir("locked", 0555), 0);
    r = run(cmdimport, {"art.ans", "-o", "locked/pic"});
    EXPECT_EQ(r.code, IOFAIL);
    EXPECT_EQ(r.err, "drift: locked/pic.DEB: Permission denied\n");
}

TEST_F(commands, badInputAndOptionsAreClearMessages) {
    dir.write("art.ans", "x");
    // Signature and one byte more, so the file ends before the header does. The extension picks
    // the reader, which then has to report the short header.
    dir.write("cut.xb", "XBIN\x1a\x05");
    struct row {
        std::vector<std::string> args;
        int code;
        const char *err;
    } rows[] = {
        {{}, USAGE, "drift: import: which art file? (drift import ART [-o NAME] ...)\n"},
        {{"art.ans", "--format", "tiff"}, USAGE,
         "drift: import: unknown format 'tiff' (ans, bin, bsave, xb, adf, idf, pcboard, avatar, utf8; png, jpeg, gif, "
         "webp, bmp or svg)\n"},
        {{"art.ans", "--width", "0"}, USAGE, "drift: import: --width takes a number of columns from 1 to 65535, not '0'\n"},
        {{"art.ans", "--at", "0,1"}, USAGE, "drift: import: --at takes COL,ROW counted from 1, not '0,1'\n"},
        {{"art.ans", "--at", "1,1", "--split"}, USAGE, "drift: import: --at and --split go one at a time\n"},
        {{"art.ans", "--window", "1,2,3"}, USAGE, "drift: import: --window takes ROWS,COLS,TOP,LEFT,ATTR, not '1,2,3'\n"},
        {{"art.ans", "--text", "t"}, USAGE, "drift: import: --text needs a --window to show it in\n"},
        {{"art.ans", "--bogus"}, USAGE, "drift: import: unknown option '--bogus' (try drift import --help)\n"},
        {{"art.ans", "--width"}, USAGE, "drift: import: --width needs a value\n"},
        {{"cut.xb"}, IOFAIL, "drift: cut.xb: not an XBin file: no XBIN header\n"},
    };
    // Messages are compared whole, so a change of wording has to be made in the table too. Usage
    // errors return USAGE and unreadable input returns IOFAIL; scripts can tell them apart by the
    // code.
    for (const row &r : rows) {
        arttest::ran got = run(cmdimport, r.args);
        EXPECT_EQ(got.code, r.code) << r.err;
        EXPECT_EQ(got.err, r.err);
    }
    // new takes exactly one name, so none and two are both refused.
    EXPECT_EQ(run(cmdnew, {}).code, USAGE);
    EXPECT_EQ(run(cmdnew, {"a", "b"}).code, USAGE);
}

TEST_F(commands, newMakesATitleScreenWithItsStarterTextInTheWindow) {
    arttest::ran r = run(cmdnew, {"talk", "--title", "Harbour Lights \xe2\x80\x94 2026"});
    ASSERT_EQ(r.code, DONE) << r.err;
    EXPECT_EQ(r.err, "");
    std::string det = slurp("talk.DET");
    // The first line holds rows, columns, top, left, the attribute in decimal (31 is 1Fh), the
    // background flag and a last 0. The starter text begins after it.
    EXPECT_EQ(det.substr(0, det.find('\n') + 1), "14,70,7,6,31,0,0\r\n");
    std::vector<screen> v = shown("talk");
    ASSERT_EQ(v.size(), 1u);
    const unsigned char *c = v[0].cells.data();
    // the framed title, centred, its dash made ASCII
    EXPECT_EQ(testing_support::rowtext(c, 3, 21, 60), "\xba        Harbour Lights - 2026         \xba");
    EXPECT_EQ(testing_support::rowtext(c, 2, 21, 22), "\xc9\xcd");
    // the window's first line, inside its border, over shade
    EXPECT_EQ(testing_support::rowtext(c, 7, 1, 40), "\xb0\xb0\xb0\xb3 Welcome to your new presentation.  ");
    EXPECT_EQ(testing_support::rowattrs(c, 7, 6, 6)[0], 0x1F);
    // The starter text names the document it came from and the paging keys, so whoever opens the
    // pair learns which file to edit.
    EXPECT_NE(det.find("talk.DET"), std::string::npos);
    EXPECT_NE(det.find("PgDn PgUp"), std::string::npos);
}

TEST_F(commands, newTakesAUtf8TextFileAndReportsWhatItReplaced) {
    // The two rounded corners have no place in code page 437 and become square ones. The accented
    // letter and the line do have one and are not counted. The last character is counted twice,
    // once for having no shape and once for being wide.
    dir.write("mine.txt", "Caf\xc3\xa9 \xe2\x95\xad\xe2\x94\x80\xe2\x95\xae \xe4\xb8\xad\n");
    arttest::ran r = run(cmdnew, {"show", "--text", "mine.txt"});
    ASSERT_EQ(r.code, DONE);
    EXPECT_EQ(r.err, "drift: mine.txt: 2 characters outside code page 437 drawn as their nearest shape\n"
                     "drift: mine.txt: 1 character with no code page 437 shape drawn as ?\n"
                     "drift: mine.txt: 1 wide character given one column instead of two\n");
    EXPECT_EQ(slurp("show.DET"), "14,70,7,6,31,0,0\r\nCaf\x82 \xda\xc4\xbf ?\r\n");
}

TEST_F(commands, theSamplePairIsWhatDriftMakesOfItsArt) {
    std::string art = SOURCE_DIR "/samples/art/harbour.ans", text = SOURCE_DIR "/samples/art/harbour.txt";
    arttest::ran r = run(cmdimport, {art, "-o", "HARBOUR", "--window", "8,40,15,4,15", "--text", text});
    ASSERT_EQ(r.code, DONE);
    // The path in the message is the one given on the command line, so it is built from text and
    // not written out.
    EXPECT_EQ(r.err, "drift: " + text + ": 1 character outside code page 437 drawn as its nearest shape\n");
    // Whole files are compared, so a deliberate change to what import writes means making the
    // stored sample pair again.
    EXPECT_EQ(slurp("HARBOUR.DEB"), slurp(SOURCE_DIR "/samples/drift/HARBOUR.DEB"));
    EXPECT_EQ(slurp("HARBOUR.DET"), slurp(SOURCE_DIR "/samples/drift/HARBOUR.DET"));
    EXPECT_EQ(slurp("HARBOUR.DET").substr(0, 18), "8,40,15,4,15,1,0\r\n");
}

TEST_F(commands, pairNamesTheViewersCannotReachAreRefusedOrMended) {
    dir.write("art.ans", "x");
    struct row {
        int (*command)(const std::vector<std::string> &);
        std::vector<std::string> args;
        const char *err;
    } refused[] = {
        {cmdimport, {"art.ans", "-o", "my\\show"},
         "drift: import: my\\show: a pair's name cannot hold '\\': the viewers take it for a folder separator\n"},
        {cmdimport, {"art.ans", "-o", "c:x"},
         "drift: import: c:x: a pair's name cannot hold ':': the viewers take it for the end of a drive letter\n"},
        {cmdimport, {"art.ans", "-o", "harbour.v2"},
         "drift: import: harbour.v2: a pair's name cannot hold '.': the viewers take it for the start of the "
         "extension\n"},
        {cmdnew, {"talk.v2.DEB"},
         "drift: new: talk.v2: a pair's name cannot hold '.': the viewers take it for the start of the extension\n"},
    };
    // The command is part of each row because import and new share the naming rule but put their
    // own name in the message. For talk.v2.DEB the pair's extension is taken off first, and the
    // dot left in talk.v2 is what gets refused.
    for (const row &r : refused) {
        arttest::ran got = run(r.command, r.args);
        EXPECT_EQ(got.code, USAGE) << r.err;
        EXPECT_EQ(got.err, r.err);
        EXPECT_EQ(got.out, "");
    }
    // Refused means not written: no file may exist under the name as typed either.
    EXPECT_EQ(testing_support::slurp(dir.file("my\\show.DEB")), "");
    // a folder's dots are no part of the name, but its backslash is read
    ASSERT_EQ(mkdir("v1.0", 0755), 0);
    EXPECT_EQ(run(cmdimport, {"art.ans", "-o", "v1.0/pic"}).code, DONE);
    ASSERT_EQ(mkdir("a\\b", 0755), 0);
    EXPECT_EQ(run(cmdimport, {"art.ans", "-o", "a\\b/pic"}).code, USAGE);
    // a name made from the file's own is mended, and said
    dir.write("harbour.v2.ans", "x");
    // Only the last extension is dropped, leaving harbour.v2, and the dot in that becomes an
    // underscore. A name the user typed is refused instead of being changed, as the rows above
    // show.
    arttest::ran got = run(cmdimport, {"harbour.v2.ans"});
    EXPECT_EQ(got.code, DONE);
    EXPECT_EQ(got.err, "drift: harbour.v2.ans: the pair is named harbour_v2, since the viewers cannot reach a name "
                       "holding '.'\n");
    EXPECT_EQ(shown("harbour_v2").size(), 1u);
}

TEST_F(commands, aPairIsWrittenWholeOrNotAtAll) {
    dir.write("old.ans", "old");
    dir.write("other.ans", "new");
    ASSERT_EQ(run(cmdimport, {"old.ans", "-o", "P"}).code, DONE);
    std::string olddeb = slurp("P.DEB");
    // the document's name taken by a directory or a link: nothing replaced
    ASSERT_EQ(rename("P.DET", "P.keep"), 0);
    ASSERT_EQ(mkdir("P.DET", 0755), 0);
    arttest::ran r = run(cmdimport, {"other.ans", "-o", "P", "--force"});
    EXPECT_EQ(r.code, IOFAIL);
    EXPECT_EQ(r.err, "drift: P.DET: is a directory\n");
    EXPECT_EQ(slurp("P.DEB"), olddeb);
    ASSERT_EQ(rmdir("P.DET"), 0);
    ASSERT_EQ(symlink("P.keep", "P.DET"), 0);
    r = run(cmdimport, {"other.ans", "-o", "P", "--force"});
    EXPECT_EQ(r.code, IOFAIL);
    // --force does not follow or replace a link. The picture, which could have been written, is
    // left as it was, since a new picture beside the old document would be a mixed pair.
    EXPECT_EQ(r.err, "drift: P.DET: not a regular file\n");
    EXPECT_EQ(slurp("P.DEB"), olddeb);
    // --split: the third page's name is taken, so the first two are not written
    dir.write("tall.ans", tallart(60));
    dir.write("T03.DEB", "mine");
    r = run(cmdimport, {"tall.ans", "--split", "-o", "T"});
    EXPECT_EQ(r.code, IOFAIL);
    EXPECT_EQ(r.err, "drift: T03.DEB: already exists (use --force to replace it)\n");
    struct stat st;
    // lstat fails only for a name that is not there, and a dangling link would still be found.
    // T03.DET is in the list because its own name was free.
    for (const char *n : {"T01.DEB", "T01.DET", "T02.DEB", "T03.DET"}) EXPECT_NE(lstat(n, &st), 0) << n;
    EXPECT_EQ(slurp("T03.DEB"), "mine");
    r = run(cmdimport, {"tall.ans", "--split", "-o", "T", "--force"});
    EXPECT_EQ(r.code, DONE) << r.err;
    EXPECT_EQ(r.out, "T01.DEB\nT01.DET\nT02.DEB\nT02.DET\nT03.DEB\nT03.DET\n");
    EXPECT_EQ(slurp("T03.DEB").size(), 4007u);
    // and no temporary file is left behind
    size_t hidden = 0;
    // Names beginning with a dot are counted as temporaries. The count is taken last, so it covers
    // the refused runs as well as those that succeeded.
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string()[0] == '.') hidden++;
    EXPECT_EQ(hidden, 0u);
}

TEST_F(commands, junkAndEmptyFilesAreNotArt) {
    // The literal is split after the first byte because the E would be read as another hex digit.
    // The explicit 7 gives the length of the mark and the three bytes behind it.
    std::string elf("\x7f" "ELF\x02\x01\x01", 7);
    elf += std::string(200, '\0') + "\x03\x00\x3e\x00" + std::string(100, '\x01');
    dir.write("ls", elf);
    dir.write("empty.ans", "");
    dir.write("sparse", std::string(40, 'x') + std::string(4, '\0'));   // one in nine: art may hold that
    dir.write("noted.ans", elf);                                          // an extension drift reads
    struct row {
        std::vector<std::string> args;
        int code;
        const char *err;
    } rows[] = {
        {{"ls", "-o", "LS"}, IOFAIL, "drift: ls: does not look like text-mode art (use --format to read it anyway)\n"},
        {{"ls", "-o", "LS", "--format", "ans"}, DONE, nullptr},
        {{"empty.ans"}, IOFAIL, "drift: empty.ans: empty: there is no art in it\n"},
        {{"empty.ans", "--format", "bin"}, IOFAIL, "drift: empty.ans: empty: there is no art in it\n"},
        {{"sparse"}, DONE, nullptr},
        {{"noted.ans"}, DONE, nullptr},
    };
    // A null message means only the exit code is checked. The same bytes are refused under a bare
    // name but accepted with --format or a known extension. The second row reuses the name LS
    // without --force, so it would fail if the refused first row had left a file.
    for (const row &r : rows) {
        arttest::ran got = run(cmdimport, r.args);
        EXPECT_EQ(got.code, r.code) << r.args[0];
        if (r.err) {
            EXPECT_EQ(got.err, r.err);
        }
    }
    struct stat st;
    EXPECT_NE(lstat("empty.DEB", &st), 0);
}

TEST_F(commands, aPageThatHoldsNoneOfTheArtIsSaid) {
    dir.write("art.ans", tallart(25));
    arttest::ran r = run(cmdimport, {"art.ans", "--at", "1,30"});
    EXPECT_EQ(r.code, DONE);
    // Art of 25 rows ends before row 30, so the page is blank and all 25 rows count as above it.
    // The command still succeeds, and the message is the only sign of it.
    EXPECT_EQ(r.err, "drift: art.ans: the page at row 30 is blank: the art has 25 rows\n"
                     "drift: art.ans: 25 rows above row 30 not in the page (use --at)\n");
    dir.write("one.ans", "abc");
    r = run(cmdimport, {"one.ans", "--at", "10,1", "--force"});
    EXPECT_EQ(r.err, "drift: one.ans: the page at column 10 is blank: the art has 3 columns\n"
                     "drift: one.ans: 3 columns left of column 10 not in the page (use --at)\n");
    // One row and one column off: the smallest miss, and the singular form in both messages.
    // --force is needed as one.DEB exists from the run before.
    r = run(cmdimport, {"one.ans", "--at", "1,2", "--force"});
    EXPECT_EQ(r.err, "drift: one.ans: the page at row 2 is blank: the art has 1 row\n"
                     "drift: one.ans: 1 row above row 2 not in the page (use --at)\n");
}

TEST_F(commands, theFilesWrittenAreNamedUnlessQuiet) {
    dir.write("art.ans", "x");
    arttest::ran r = run(cmdimport, {"art.ans"});
    // The names go to stdout and the messages to stderr, so a script can read the list of files on
    // its own. The picture comes first.
    EXPECT_EQ(r.out, "art.DEB\nart.DET\n");
    r = run(cmdimport, {"art.ans", "-o", "q", "--quiet"});
    EXPECT_EQ(r.code, DONE);
    EXPECT_EQ(r.out, "");
    r = run(cmdnew, {"talk"});
    EXPECT_EQ(r.out, "talk.DEB\ntalk.DET\n");
    r = run(cmdnew, {"quiet", "--quiet"});
    EXPECT_EQ(r.code, DONE);
    EXPECT_EQ(r.out, "");
    // Quiet drops the list and not the work: the page is still written in full.
    EXPECT_EQ(slurp("quiet.DEB").size(), 4007u);
}

TEST_F(commands, textThatCannotShowOrComesOutChangedIsSaid) {
    dir.write("art.ans", "x");
    dir.write("t.txt", "hello\n");
    // a window where none of the text would show
    const char *windows[] = {"0,20,1,1,31", "5,0,1,1,31", "5,20,26,1,31", "5,20,1,81,31", "5,20,0,1,31"};
    for (const char *w : windows) {
        arttest::ran r = run(cmdimport, {"art.ans", "--window", w, "--text", "t.txt"});
        EXPECT_EQ(r.code, USAGE) << w;
        EXPECT_NE(r.err.find("none of the --text would show"), std::string::npos) << r.err;
    }
    EXPECT_EQ(run(cmdimport, {"art.ans", "--window", "0,0,1,1,7"}).code, DONE); // a picture alone
    // bytes that are not UTF-8 are their code page 437 characters
    dir.write("cp.txt", "caf\x82 \xb0\n");
    arttest::ran r = run(cmdimport, {"art.ans", "-o", "cp", "--window", "5,20,1,1,31", "--text", "cp.txt"});
    EXPECT_EQ(r.code, DONE);
    EXPECT_EQ(r.err, "drift: cp.txt: 2 bytes not UTF-8 read as code page 437\n");
    EXPECT_EQ(slurp("cp.DET"), "5,20,1,1,31,0,0\r\ncaf\x82 \xb0\r\n");
    // E9h would open a sequence of three bytes, but a letter follows. Only the byte itself may be
    // given up: the t has to survive, and two bytes are reported, not three.
    dir.write("one.txt", "\xe9t\xe9\n");
    r = run(cmdimport, {"art.ans", "-o", "one", "--window", "5,20,1,1,31", "--text", "one.txt"});
    EXPECT_EQ(r.err, "drift: one.txt: 2 bytes not UTF-8 read as code page 437\n");
    dir.write("single.txt", "x\xe9\n");
    r = run(cmdimport, {"art.ans", "-o", "single", "--window", "5,20,1,1,31", "--text", "single.txt"});
    EXPECT_EQ(r.err, "drift: single.txt: 1 byte not UTF-8 read as code page 437\n");
    // a byte-order mark starts a capture silently
    dir.write("cap.txt", "\xef\xbb\xbf\xe2\x94\x80 caf\xc3\xa9\n");
    r = run(cmdimport, {"cap.txt"});
    EXPECT_EQ(r.code, DONE);
    EXPECT_EQ(r.err, "");
    // The line is the very first cell, so the mark took up no column. Its absence from stderr
    // shows it was not counted as a replaced character either.
    EXPECT_EQ(slurp("cap.DEB").substr(7, 4), "\xc4\x07 \x07");
    // a title the frame cannot hold, characters it cannot draw
    r = run(cmdnew, {"long", "--title", std::string(75, 'T') + "\xe4\xb8\xad"});
    EXPECT_EQ(r.code, DONE);
    EXPECT_EQ(r.err, "drift: --title: 1 character with no code page 437 shape drawn as ?\n"
                     "drift: --title: 76 characters, cut to the 70 the frame holds\n");
}

TEST_F(commands, artThatStartsWithTheShadeGlyphIsNotAScreenDump) {
    // FDh and a length that fits, but no screen segment: the art it is
    std::string art(5, '\xfd');
    art += "  Welcome  " + std::string(5, '\xfd') + "\r\n";
    for (int i = 0; i < 400; i++) art += "\x1b[1;3" + std::to_string(i % 8) + "mLine " + std::to_string(i) + "\r\n";
    dir.write("sq.ans", art);
    arttest::ran r = run(cmdimport, {"sq.ans", "-o", "sq"});
    ASSERT_EQ(r.code, DONE) << r.err;
    std::vector<screen> v = shown("sq");
    // Five glyphs, eleven characters and five glyphs fill columns 1 to 21. Read as a dump, the
    // first seven bytes would be gone as a header.
    EXPECT_EQ(testing_support::rowtext(v[0].cells.data(), 1, 1, 21),
              "\xfd\xfd\xfd\xfd\xfd  Welcome  \xfd\xfd\xfd\xfd\xfd");
}

TEST_F(commands, aLongLineOfTextShowsWithoutBlankRows) {
    dir.write("art.ans", "x");
    dir.write("p.txt", std::string(200, 'y') + "\nnext\n");
    ASSERT_EQ(run(cmdimport, {"art.ans", "--window", "12,80,1,1,31", "--text", "p.txt"}).code, DONE);
    std::vector<screen> v = shown("art");
    const unsigned char *c = v[0].cells.data();
    // Lines break at 79 in a window of 80, leaving the last column empty: 200 characters become
    // 79, 79 and 42, and "next" follows on row 4 with no blank row between.
    EXPECT_EQ(testing_support::rowtext(c, 1, 1, 80), std::string(79, 'y') + " ");
    EXPECT_EQ(testing_support::rowtext(c, 2, 1, 80), std::string(79, 'y') + " ");
    EXPECT_EQ(testing_support::rowtext(c, 3, 1, 42), std::string(42, 'y'));
    EXPECT_EQ(testing_support::rowtext(c, 4, 1, 4), "next");
    // and drift's own starter text holds no such line either
    ASSERT_EQ(run(cmdnew, {"talk"}).code, DONE);
    std::string det = slurp("talk.DET");
    // Refuses any line whose length is a multiple of 80, so 80 and 160 fail, and 0 as well: the
    // layout line and the text lines may not be empty.
    for (size_t start = 0, end; (end = det.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_NE((end - start) % 80, 0u) << det.substr(start, end - start);
}

TEST_F(commands, filesThatCannotAllBeMadeLeaveEveryOldFileWhole) {
    dir.write("keep.txt", "mine");
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // the second file's folder is missing: the first, forced, stays as it was
    std::string error = writefiles({{"keep.txt", "new"}, {"gone/other.txt", "x"}}, true);
    EXPECT_EQ(error, "gone/other.txt: No such file or directory");
    EXPECT_EQ(slurp("keep.txt"), "mine");
    // the same name twice is refused before anything is made
    error = writefiles({{"sub/a.txt", "1"}, {"sub/a.txt", "2"}}, false);
    EXPECT_EQ(error, "sub/a.txt: named twice among the files to write");
    // Anything left behind counts: dot files in the main directory and every entry in sub, which
    // has to be empty because nothing has been written there yet.
    size_t left = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        left += e.path().filename().string()[0] == '.';
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir.file("sub"))) left++;
    EXPECT_EQ(left, 0u);
    // The same kinds of name with the obstacles gone: one file replaced and one made in a single
    // call, which shows the refusals above did not come from the setup.
    EXPECT_EQ(writefiles({{"keep.txt", "new"}, {"sub/a.txt", "1"}}, true), "");
    EXPECT_EQ(slurp("keep.txt"), "new");
    EXPECT_EQ(slurp("sub/a.txt"), "1");
}

TEST_F(commands, theWalkThroughChecksCleanForTheViewerItIsMadeFor) {
    std::string art = SOURCE_DIR "/samples/art/harbour.ans", text = SOURCE_DIR "/samples/art/harbour.txt";
    const struct {
        const char *dir;
        std::vector<std::string> forviewer;
    } rows[] = {{"default", {}}, {"lumora", {"--for", "lumora"}}, {"vespin", {"--for", "vespin"}}};
    for (const auto &w : rows) {
        SCOPED_TRACE(w.dir);
        std::string d = w.dir;
        // The digits that start the names put the title before the picture when the pairs are
        // sorted by name.
        std::vector<std::string> n{d + "/1TITLE", "--title", "Harbour Lights"};
        std::vector<std::string> i{art, "-o", d + "/2HARBOUR", "--window", "8,40,15,4,15", "--text", text};
        n.insert(n.end(), w.forviewer.begin(), w.forviewer.end());
        i.insert(i.end(), w.forviewer.begin(), w.forviewer.end());
        std::filesystem::create_directory(d);
        ASSERT_EQ(run(cmdnew, n).code, DONE);
        arttest::ran r = run(cmdimport, i);
        ASSERT_EQ(r.code, DONE) << r.err;
        // Everything that differs between the viewers hangs on this flag: whether lost colours are
        // reported, whether escapes are in the documents and whether check is told the viewer.
        bool vespin = d == "vespin";
        // vespin's text is plain, and the colours it loses are said
        EXPECT_EQ(r.err.find("shown in the document's colour") != std::string::npos, vespin) << r.err;
        // Both sides are booleans: for vespin no escape may be in the document, and for the others
        // one has to be, or their text would have lost its colours.
        for (const char *pair : {"/1TITLE.DET", "/2HARBOUR.DET"})
            EXPECT_EQ(slurp(d + pair).find('\x1b') == std::string::npos, vespin) << pair;
        std::vector<std::string> c{d + "/*.DEB"};
        if (vespin) c.insert(c.end(), {"--for", "vespin"});
        // The pairs are checked for the viewer they were made for, and even one warning fails, so
        // the text new writes has to satisfy drift's own check.
        EXPECT_EQ(run(cmdcheck, c).out, "2 pairs checked: 0 errors, 0 warnings\n");
    }
    // lumora is the default: the same files as asking for it
    for (const char *f : {"/1TITLE.DEB", "/1TITLE.DET", "/2HARBOUR.DEB", "/2HARBOUR.DET"})
        EXPECT_EQ(slurp(std::string("default") + f), slurp(std::string("lumora") + f)) << f;
    // The viewer changes the text alone; the title picture is the same for all three.
    EXPECT_EQ(slurp("vespin/1TITLE.DEB"), slurp("default/1TITLE.DEB"));
    // what lumora's starter text would show in vespin
    EXPECT_NE(run(cmdcheck, {"default/1TITLE", "--for", "vespin"}).out.find("vespin shows escapes as text"),
              std::string::npos);
    std::string det = slurp("vespin/1TITLE.DET");
    EXPECT_NE(det.find("vespin '*.DEB'"), std::string::npos) << det;
    // A viewer that is not known and a --for with no value are both usage errors.
    EXPECT_EQ(run(cmdnew, {"x", "--for", "dos"}).code, USAGE);
    EXPECT_EQ(run(cmdimport, {art, "--for"}).code, USAGE);
}
