// Text files made into documents: the escapes drawn by lumora's own
// drawrow give the colours asked for, lines wrap and fit the viewers' 80,
// and what a .DET cannot hold is replaced and counted.
#include <gtest/gtest.h>

#include <cstring>

#include "import/doctext.h"
#include "engine.h"
#include "headless.h"
#include "host.h"

using namespace drift;

namespace {

class drawn : public ::testing::Test {
protected:
    void SetUp() override {
        con::headless::install();
        textmode(C80);
        findvideo();
        prog = LUMORA;
    }
    void TearDown() override {
        boldbit = blinkbit = 0;
        con::shutdown();
    }
    // The attribute lumora draws a line's first character in, from a
    // drawing state (a document with docattr just loaded, by default).
    uint8_t draw(const std::string &line, uint8_t doc, uint8_t bold = 0, uint8_t blink = 0, int start = -1) {
        wincols = 1;
        docattr = doc;
        drawattr = start < 0 ? doc : static_cast<uint8_t>(start);
        boldbit = bold;
        blinkbit = blink;
        char buf[128];
        snprintf(buf, sizeof buf, "%s", line.c_str());
        drawrow(1, 1, buf);
        return videobuf[1];
    }
};

} // namespace

TEST_F(drawn, everyAttributeIsReachedFromAnyState) {
    for (int doc : {0x07, 0x1F, 0x70, 0xCE}) {
        for (int want = 0; want < 256; want++) {
            // from a fresh document
            lumorastate s{static_cast<uint8_t>(doc)};
            std::string p = lumoraescape(s, static_cast<uint8_t>(want), static_cast<uint8_t>(doc));
            EXPECT_EQ(s.drawattr, want);
            std::string line = (p.empty() ? "" : "\x1b[" + p + "m") + "x";
            EXPECT_EQ(draw(line, static_cast<uint8_t>(doc)), want) << line << " doc " << doc;
            // from a state with bold and blink on, as another line left it
            lumorastate on{static_cast<uint8_t>(doc | 0x88), 8, 0x80};
            p = lumoraescape(on, static_cast<uint8_t>(want), static_cast<uint8_t>(doc));
            line = (p.empty() ? "" : "\x1b[" + p + "m") + "x";
            EXPECT_EQ(draw(line, static_cast<uint8_t>(doc), 8, 0x80, doc | 0x88), want) << line << " doc " << doc;
        }
    }
}

TEST_F(drawn, eachColouredLineStartsFromItsOwnColour) {
    doctext d = converttext("\x1b[1;31mred\nstill red\x1b[0m\nplain\n", 20, 0x17);
    EXPECT_EQ(d.text, "\x1b[0;1;31mred\x1b[0m\r\n"
                      "\x1b[0;1;31mstill red\x1b[0m\r\n"
                      "\x1b[0mplain\r\n");
    EXPECT_EQ(d.lines, 3);
    // drawn in any order, each line comes out the same
    for (int bold : {0, 8}) {
        EXPECT_EQ(draw("\x1b[0;1;31mstill red", 0x17, static_cast<uint8_t>(bold)), 0x1C);
        EXPECT_EQ(draw("\x1b[0mplain", 0x17, static_cast<uint8_t>(bold), 0x80), 0x17);
    }
}

TEST(doctext, plainTextStaysPlainAndWrapsAtASpace) {
    doctext d = converttext("\xEF\xBB\xBF" "one two three four\r\n\tx\n", 10, 0x07);
    EXPECT_EQ(d.text, "one two\r\nthree four\r\n        x\r\n");
    EXPECT_TRUE(d.losses.empty());
    // a word longer than the window is cut
    EXPECT_EQ(converttext("abcdefghijkl", 5, 0x07).text, "abcde\r\nfghij\r\nkl\r\n");
}

TEST(doctext, linesKeepWithinTheViewers79WithTheirEscapes) {
    std::string text;
    for (int i = 0; i < 12; i++) text += "\x1b[3" + std::to_string(i % 8) + "mword ";
    doctext d = converttext(text, 70, 0x07);
    size_t start = 0;
    int lines = 0;
    for (size_t end; (end = d.text.find("\r\n", start)) != std::string::npos; start = end + 2, lines++)
        EXPECT_LE(end - start, 79u) << d.text.substr(start, end - start);
    EXPECT_EQ(lines, 2);
    ASSERT_EQ(d.losses.size(), 1u);
    EXPECT_EQ(d.losses[0].text(), "1 line broken early to keep its colour escapes within 79 characters");
}

TEST(doctext, whatADetCannotHoldIsReplacedAndCounted) {
    // the PC glyphs of LF, CR, Ctrl-Z and ESC, other escapes, controls
    doctext d = converttext("\xe2\x97\x99\xe2\x99\xaa\xe2\x86\x92\xe2\x86\x90\x1b[2J\x1b]0;t\x07\x01z", 20, 0x07);
    EXPECT_EQ(d.text, "\x08\x0e><z\r\n");
    std::string report;
    for (const loss &l : d.losses) report += l.text() + "\n";
    EXPECT_EQ(report, "4 characters a .DET cannot hold drawn as their nearest shape\n"
                      "1 control character dropped\n"
                      "2 escapes other than colours dropped\n");
}

TEST(doctext, atMost3999Lines) {
    std::string text;
    for (int i = 0; i < 4005; i++) text += "l\n";
    doctext d = converttext(text, 20, 0x07);
    EXPECT_EQ(d.lines, 3999);
    ASSERT_EQ(d.losses.size(), 1u);
    EXPECT_EQ(d.losses[0].text(), "6 lines beyond the viewers' 3999 dropped");
}

TEST(doctext, noLineIsAMultipleOf80AsTheViewersCountIt) {
    // a line of exactly 80 shows a blank row after it: drift never writes one
    std::string words, colours;
    for (int i = 0; i < 40; i++) words += "word ";
    for (int i = 0; i < 40; i++) colours += "\x1b[3" + std::to_string(i % 8) + "mab ";
    const struct {
        std::string text;
        int cols;
    } rows[] = {
        {std::string(200, 'x'), 80}, {std::string(200, 'x'), 100}, {std::string(160, 'x'), 200},
        {words, 80},                 {words, 32767},                {colours, 80},
        {colours, 200},              {std::string(79, 'x'), 80},    {std::string(80, 'x'), 80},
    };
    for (const auto &r : rows) {
        doctext d = converttext(r.text, r.cols, 0x1F);
        size_t start = 0;
        for (size_t end; (end = d.text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            EXPECT_LE(end - start, 79u) << r.cols << ": " << d.text.substr(start, end - start);
            EXPECT_NE(end - start, 0u) << r.cols;
        }
    }
    EXPECT_EQ(converttext(std::string(200, 'x'), 80, 0x07).text,
              std::string(79, 'x') + "\r\n" + std::string(79, 'x') + "\r\n" + std::string(42, 'x') + "\r\n");
}

TEST(doctext, forVespinTheTextIsPlainAndTheColoursLostAreCounted) {
    doctext d = converttext("\x1b[1;31mred\x1b[0m plain\n\x1b[42mab\n", 20, 0x17, false);
    EXPECT_EQ(d.text, "red plain\r\nab\r\n");
    ASSERT_EQ(d.losses.size(), 1u);
    EXPECT_EQ(d.losses[0].text(), "5 coloured characters shown in the document's colour, as vespin shows all its text "
                                  "(--for lumora keeps the colours)");
    // text in the document's own colour loses nothing
    EXPECT_TRUE(converttext("\x1b[0mplain\n", 20, 0x17, false).losses.empty());
}
