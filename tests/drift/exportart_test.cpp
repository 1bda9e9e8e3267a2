// ANSI art and BIN exports: what drift import reads back from them, their
// SAUCE records, and the codes ANSI.SYS knows.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "import/canvas.h"
#include "exportfiles.h"
#include "import/formats/formats.h"
#include "shared/sauce.h"
#include "shared/screens.h"
#include "support.h"

using namespace exporttest;
using testing_support::scratch;

namespace {

// The art read back as drift import reads it.
drift::canvas imported(const std::string &bytes, const std::string &name) {
    // The format comes from both the bytes and the name, so callers pass the name the export used.
    // An import error is recorded but does not stop the test, and the canvas is returned either
    // way.
    drift::canvas c;
    std::string error = drift::importart(bytes, drift::detect(bytes, name), {}, c);
    EXPECT_EQ(error, "") << name;
    return c;
}

// Ties three things together by position: screen i from demo(), the numbered file written for it,
// and the cells and ice flag read back.
TEST(exportart, ansAndBinImportAsTheSameCellsForEveryDemoScreen) {
    scratch dir;
    std::vector<drift::screen> screens = demo(drift::which::all);
    ASSERT_GE(screens.size(), 4u);
    for (const char *ext : {"ans", "bin"}) {
        std::string out = dir.file(std::string("show.") + ext);
        result r = run({SAMPLES_DIR "/*", "--all-pages", "-o", out});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (size_t i = 0; i < screens.size(); i++) {
            char name[32];
            // The export puts a two-digit number, counted from 1, before the extension: with
            // "show.ans" given, screens[0] is in show01.ans.
            snprintf(name, sizeof name, "show%02zu.%s", i + 1, ext);
            std::string bytes = slurp(dir.file(name));
            drift::canvas c = imported(bytes, name);
            drift::page got = c.pageat(0, 0);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), screens[i].cells.begin())) << name;
            EXPECT_EQ(c.ice, screens[i].ice) << name;
        }
    }
}

// The ICE and NOICE pairs differ in the attribute's top bit (C1h against 41h) and in the sixth
// number of the DET line. In the expected flags this changes bit 01h alone, which in SAUCE means
// bright backgrounds instead of blinking.
TEST(exportart, sauceRecordsSayWhatTheFileIs) {
    scratch dir;
    dir.writeimage("ICE.DEB", testing_support::solidimage(0xB1, 0xC1));
    dir.write("ICE.DET", "1,40,23,1,31,1,0\r\nhi\r\n");
    dir.writeimage("NOICE.DEB", testing_support::solidimage(0xB1, 0x41));
    dir.write("NOICE.DET", "1,40,23,1,31,0,0\r\nhi\r\n");
    const struct {
        std::string pair, ext;
        uint8_t datatype, filetype, tflags;
    } cases[] = {
        {"ICE", "ans", 1, 1, 0x01 | 0x04 | 0x08},
        {"NOICE", "ans", 1, 1, 0x04 | 0x08},
        {"ICE", "bin", 5, 40, 0x01 | 0x04 | 0x08},
    };
    for (const auto &c : cases) {
        std::string out = dir.file(c.pair + "." + c.ext);
        result r = run({dir.file(c.pair), "-o", out, "--title", "Caf\xC3\xA9 show", "--author", "Ann", "--group",
                        "Crew"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::string bytes = slurp(out);
        auto found = drift::readsauce(bytes);
        ASSERT_TRUE(found) << out;
        const drift::sauce &s = found->record;
        // The title goes in as UTF-8, where é is the two bytes C3h A9h, and is stored in code page
        // 437, where it is the single byte 82h.
        EXPECT_EQ(s.title, "Caf\x82 show");
        EXPECT_EQ(s.author, "Ann");
        EXPECT_EQ(s.group, "Crew");
        EXPECT_EQ(s.date, drift::sauceday());
        EXPECT_EQ(s.datatype, c.datatype) << out;
        // For a BIN the SAUCE file type is half the width in columns, so 40 stands for 80.
        EXPECT_EQ(s.filetype, c.filetype) << out;
        EXPECT_EQ(s.tinfo1, 80);
        EXPECT_EQ(s.tinfo2, 25);
        EXPECT_EQ(s.tflags, c.tflags) << out;
        EXPECT_EQ(s.font, "IBM VGA");
        // the art, then 1Ah, then the record; its size is the art's
        EXPECT_EQ(bytes.size(), s.filesize + 1 + 128) << out;
        EXPECT_EQ(bytes[s.filesize], '\x1a');
        if (c.ext == "bin") {
            // 80 columns by 25 rows at two bytes a cell, character and attribute.
            EXPECT_EQ(s.filesize, 4000u);
        }
    }
}

TEST(exportart, ansUsesOnlyAnsiSysCodesAndNoLineEnds) {
    scratch dir;
    result r = run({SAMPLES_DIR "/*", "-o", dir.file("s.ans")});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char *name : {"s01.ans", "s02.ans", "s03.ans", "s04.ans"}) {
        std::string bytes = slurp(dir.file(name));
        // The record is cut off first, so that its binary fields cannot be taken for line ends or
        // escape sequences.
        std::string art = bytes.substr(0, drift::readsauce(bytes)->artend);
        EXPECT_EQ(art.find('\r'), std::string::npos) << name;
        EXPECT_EQ(art.find('\n'), std::string::npos) << name;
        // Group 1 is the parameter list and group 2 the letter that ends the sequence. Any letter
        // but m, such as a cursor move, fails below.
        std::regex sequence("\x1b\\[([0-9;]*)([^0-9;])");
        int count = 0;
        for (auto it = std::sregex_iterator(art.begin(), art.end(), sequence); it != std::sregex_iterator(); ++it) {
            count++;
            EXPECT_EQ((*it)[2].str(), "m") << name;
            std::stringstream params((*it)[1].str());
            std::string p;
            // "0;1;34" is checked as 0, 1 and 34; an empty list gives no rounds.
            while (std::getline(params, p, ';')) {
                int v = std::stoi(p);
                // Reset, bright, blink, and the eight foreground and eight background colours.
                EXPECT_TRUE(v == 0 || v == 1 || v == 5 || (v >= 30 && v <= 37) || (v >= 40 && v <= 47))
                    << name << ": " << v;
            }
        }
        // Without this, a file with no sequences at all would pass the loop unchecked.
        EXPECT_GT(count, 10) << name;
    }
}

// Characters ANSI art cannot hold as glyphs: the nearest that it can, and
// a note; the rest of the page reads back whole.
TEST(exportart, ansReplacesWhatItCannotHoldAndSaysSo) {
    scratch dir;
    std::vector<unsigned char> image = testing_support::solidimage('x', 0x07);
    const unsigned char held[] = {0x09, 0x0A, 0x0D, 0x1A, 0x1B, '['};
    // Even offsets are character bytes, so this fills cells 0 to 5 and leaves their attributes.
    // The order matters: the escape in cell 4 stands right before the '[' in cell 5, which
    // together would read as the start of a sequence.
    for (size_t i = 0; i < std::size(held); i++) image[2 * i] = held[i];
    image[2 * 10] = 0x1B;  // an escape before an 'x' stays one
    dir.writeimage("C.DEB", image);
    dir.write("C.DET", "0,0,1,1,7,0,0\r\n");
    result r = run({dir.file("C"), "-o", dir.file("c.ans"), "--picture-only"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Five are the tab, line feed, carriage return, 1Ah and the escape before '['. The '[' itself
    // and the escape in cell 10 are kept and not counted.
    EXPECT_NE(r.err.find("c.ans: 5 cells hold a character ANSI art cannot"), std::string::npos) << r.err;
    drift::page got = imported(slurp(dir.file("c.ans")), "c.ans").pageat(0, 0);
    const unsigned char shown[] = {'o', 0x08, 0x0E, 0x10, 0x11, '['};
    for (size_t i = 0; i < std::size(shown); i++) EXPECT_EQ(got[2 * i], shown[i]) << i;
    EXPECT_EQ(got[2 * 10], 0x1B);
    // Bytes 12 to 19 are cells 6 to 9, and byte 22 starts cell 11, so the two ranges step round
    // cell 10, whose character is checked above.
    EXPECT_TRUE(std::equal(got.begin() + 12, got.begin() + 20, image.begin() + 12));
    EXPECT_TRUE(std::equal(got.begin() + 22, got.end(), image.begin() + 22));
}

} // namespace
