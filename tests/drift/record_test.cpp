// drift record as a user meets it: the files it writes read back (the
// cast replayed through the terminal model, the GIF and WebP decoded) and
// compared with what drift export and drift import give for the same
// screens; the timing from the virtual clock; the bad requests refused.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands.h"
#include "export/exports.h"
#include "import/import.h"
#include "record/record.h"
#include "engine.h"
#include "exportfiles.h"
#include "headless.h"
#include "recordfiles.h"
#include "shared/font.h"
#include "shared/render.h"
#include "shared/sauce.h"
#include "support.h"
#include "tty.h"

using namespace recordtest;
using exporttest::picture;
using exporttest::readpng;
using testing_support::scratch;
using testing_support::slurp;

namespace {

using exporttest::result;
using exporttest::run;

// In microseconds of the virtual clock, the unit of a cast's event times, so that a time divided
// by it gives the number of the blink phase.
const int64_t HALF = con::tty::BLINKHALF;

// Each transition's waits, measured by running it on the headless console.
std::set<int64_t> effectwaits() {
    void (*const effects[])(const unsigned char *) = {fxcharattr, fxweave, fxpushleft, fxpushdown,
                                                      fxscatter,  fxvblinds, fxhblinds, fxdrop,
                                                      fxrings,    fxcomb,  fxclock};
    // Waits measured with this one image are later looked for in recordings of other screens, so a
    // transition's timing must not depend on the picture it brings in.
    std::vector<unsigned char> image = testing_support::patternimage();
    std::set<int64_t> waits;
    for (auto fx : effects) {
        con::headless::install();
        findvideo();
        // Read after install and findvideo, so that only the transition's own waits are in the
        // difference.
        int64_t t0 = con::headless::now();
        fx(image.data());
        waits.insert(con::headless::now() - t0);
    }
    con::shutdown();
    return waits;
}

// Gives a test its own scratch directory and the commands as helpers. The helpers add -o and
// --force themselves, so one test can write the same name again and again; callers pass only the
// other words.
class recording : public ::testing::Test {
protected:
    scratch dir;
    std::string p(const std::string &name) const { return dir.file(name); }

    // drift record with these words and -o name; the file's bytes.
    std::string record(std::vector<std::string> args, const std::string &name) {
        args.push_back("-o");
        args.push_back(p(name));
        args.push_back("--force");
        result r = run(drift::cmdrecord, args);
        // EXPECT because gtest's fatal ASSERT needs a function returning void. After a failure the
        // helper therefore goes on to read whatever file is there.
        EXPECT_EQ(r.code, 0) << r.err;
        return slurp(p(name));
    }
    // The cells drift export gives for a pair's page, and its iCE flag.
    std::string exported(std::vector<std::string> args, bool &ice) {
        args.insert(args.end(), {"--format", "bin", "-o", p("screen.bin"), "--force"});
        result r = run(drift::cmdexport, args);
        EXPECT_EQ(r.code, 0) << r.err;
        std::string bin = slurp(p("screen.bin"));
        EXPECT_EQ(bin.size(), 4000u + 1 + 128);
        // 80 x 25 cells of two bytes are 4000, then come the 0x1A byte and a 128-byte SAUCE
        // record. Its flags are at offset 105, so at byte 4106 of the file, with iCE colours in
        // bit 0. The size test comes first to keep a short file from being indexed past its end.
        ice = bin.size() > 4000 + 1 + 105 && (bin[4000 + 1 + 105] & 1);
        return bin.substr(0, 4000);
    }
    // The still picture of a page, decoded, for comparing with the last frame of a recording.
    // Options that change the pixels, such as --font and --scale, must be the same in both.
    picture png(std::vector<std::string> args) {
        args.insert(args.end(), {"-o", p("screen.png"), "--force"});
        result r = run(drift::cmdexport, args);
        EXPECT_EQ(r.code, 0) << r.err;
        return readpng(p("screen.png"));
    }
};

// One marker's moment. The screen is a copy, so output fed to the terminal afterwards does not
// change it.
struct marked {
    int64_t us;
    std::string label;
    vt::screen shown;
};

// The screen at each marker, and at the end, as the terminal model draws
// the cast.
std::vector<marked> replay(const cast &c, vt::screen &end) {
    std::vector<marked> out;
    vt::screen term;
    for (const event &e : c.events) {
        // Events are taken in file order, so a marker's copy holds just the output that came
        // before it, even where both have the same time.
        if (e.code == "o") term.feed(e.data);
        if (e.code == "m") out.push_back({e.us, e.data, term});
    }
    // front() is reached only when the expectation fails, and then faults has an entry.
    EXPECT_TRUE(term.faults.empty()) << term.faults.front();
    end = term;
    return out;
}

// The pair and page a marker names: "NAME" or "NAME page N".
std::vector<std::string> exportwords(const std::string &dirpath, const std::string &label) {
    // The page number starts six characters on, after " page ". "2KEYS page 11" has it at 5 and
    // gives the path ending in 2KEYS, "--page" and "11"; a plain "2KEYS" gives the path alone.
    size_t at = label.find(" page ");
    if (at == std::string::npos) return {dirpath + "/" + label};
    return {dirpath + "/" + label.substr(0, at), "--page", label.substr(at + 6)};
}

TEST_F(recording, theDemosCastShowsAtEachMarkerTheScreenDriftExportGives) {
    cast c = readcast(record({SAMPLES_DIR "/*", "--seed", "3"}, "demo.cast"));
    ASSERT_TRUE(c.faults.empty()) << c.faults.front();
    const json &h = c.header;
    EXPECT_EQ(h["version"].text, "2");
    EXPECT_EQ(h["width"].text, "80");
    EXPECT_EQ(h["height"].text, "25");
    EXPECT_EQ(h["timestamp"].type, json::number);
    EXPECT_EQ(h["title"].text, "1WELCOME");
    EXPECT_EQ(h["env"]["TERM"].text, "xterm-256color");
    EXPECT_EQ(h["theme"]["fg"].text, "#aaaaaa");
    EXPECT_EQ(h["theme"]["bg"].text, "#000000");
    EXPECT_EQ(h["theme"]["palette"].text, "#000000:#aa0000:#00aa00:#aa5500:#0000aa:#aa00aa:#00aaaa:#aaaaaa:"
                                          "#555555:#ff5555:#55ff55:#ffff55:#5555ff:#ff55ff:#55ffff:#ffffff");
    // the header's own layout, as players that do not parse it read it
    std::string first = slurp(p("demo.cast")).substr(0, 55);
    EXPECT_EQ(first, "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": ");

    vt::screen end;
    std::vector<marked> marks = replay(c, end);
    std::vector<std::string> labels;
    for (const marked &m : marks) labels.push_back(m.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"1WELCOME", "2KEYS", "3COLOURS", "4BRIGHT"}));
    for (const marked &m : marks) {
        bool ice;
        std::string cells = exported(exportwords(SAMPLES_DIR, m.label), ice);
        vt::screen want = expected(reinterpret_cast<const unsigned char *>(cells.data()), ice);
        EXPECT_EQ(celldiffer(m.shown, want), "") << m.label;
    }
    // the events are the presenter's 16-colour codes only
    for (const event &e : c.events)
        if (e.code == "o") {
            EXPECT_EQ(e.data.find("38;5"), std::string::npos);
            EXPECT_EQ(e.data.find("38;2"), std::string::npos);
        }
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(micros(h["duration"].text), marks.back().us + 3000000);
    // players end at the last event: it comes at the end, so that they
    // show the last hold, and adds nothing to the screen
    ASSERT_FALSE(c.events.empty());
    EXPECT_EQ(c.events.back().us, micros(h["duration"].text));
    EXPECT_EQ(c.events.back().code, "o");
    EXPECT_EQ(c.events.back().data, "");
    // the presenter's line ends and backspaces in JSON's short escapes
    std::string raw = slurp(p("demo.cast"));
    for (const char *longer : {"\\u000a", "\\u000d", "\\u0008"}) EXPECT_EQ(raw.find(longer), std::string::npos) << longer;
    EXPECT_NE(raw.find("\\r\\n"), std::string::npos);
}

// A title that is not UTF-8 still gives a header of valid JSON and UTF-8.
TEST_F(recording, aTitleOfAnyBytesIsValidJSON) {
    std::string bytes = record({SAMPLES_DIR "/1WELCOME", "--hold", "0.2", "--title", "Caf\xC3\xA9 \xFF\"q\"\n"},
                               "title.cast");
    cast c = readcast(bytes);
    ASSERT_TRUE(c.faults.empty()) << c.faults.front();
    // C3 A9 is good UTF-8 and comes back as it was. The lone FF comes back as the character
    // U+00FF, which is C3 BF in UTF-8, and the quotes and the newline survive the JSON escapes.
    EXPECT_EQ(c.header["title"].text, "Caf\xC3\xA9 \xC3\xBF\"q\"\n");
}

// The gaps between markers: the hold, then F6 and the transition it
// brings; the first screen's marker comes after its transition alone.
TEST_F(recording, markersAreTheHoldAndTheChosenEffectsWaitsApart) {
    std::set<int64_t> waits = effectwaits();
    cast c = readcast(record({SAMPLES_DIR "/*", "--hold", "2.5", "--seed", "11"}, "demo.cast"));
    std::vector<int64_t> at;
    for (const event &e : c.events)
        if (e.code == "m") at.push_back(e.us);
    ASSERT_EQ(at.size(), 4u);
    EXPECT_TRUE(waits.count(at[0])) << at[0];
    // With the hold of 2500000 us taken off, the rest must equal one of the measured waits to the
    // microsecond. The seed picks the effect, so the test accepts whichever one it was.
    for (size_t i = 1; i < at.size(); i++) EXPECT_TRUE(waits.count(at[i] - at[i - 1] - 2500000)) << at[i] - at[i - 1];
    EXPECT_EQ(micros(c.header["duration"].text), at.back() + 2500000);
}

// One scripted recording: the words for drift record and the markers it must give, in order. gaps
// has one entry fewer than labels, as gaps[i - 1] lies between markers i - 1 and i.
struct walk {
    const char *what;
    std::vector<std::string> words;
    std::vector<std::string> labels;
    // between markers: the script's waits, and whether a transition runs
    std::vector<std::pair<int64_t, bool>> gaps;
    int64_t tail; // from the last marker to the end
};

class walks : public recording, public ::testing::WithParamInterface<walk> {};

TEST_P(walks, eachMarkedScreenIsTheExportedOneAtTheScriptsTimes) {
    const walk &w = GetParam();
    std::set<int64_t> waits = effectwaits();
    cast c = readcast(record(w.words, "walk.cast"));
    ASSERT_TRUE(c.faults.empty()) << c.faults.front();
    vt::screen end;
    std::vector<marked> marks = replay(c, end);
    std::vector<std::string> labels;
    for (const marked &m : marks) labels.push_back(m.label);
    // Fatal, because the loop below indexes gaps by marker and an extra marker would run past its
    // end.
    ASSERT_EQ(labels, w.labels);
    // Export is given the option too, so that both sides draw the page in the same way.
    bool vespin = std::find(w.words.begin(), w.words.end(), "--vespin") != w.words.end();
    for (size_t i = 0; i < marks.size(); i++) {
        std::vector<std::string> words = exportwords(SAMPLES_DIR, marks[i].label);
        if (vespin) words.push_back("--vespin");
        bool ice;
        std::string cells = exported(words, ice);
        EXPECT_EQ(celldiffer(marks[i].shown, expected(reinterpret_cast<const unsigned char *>(cells.data()), ice)), "")
            << marks[i].label;
        // The first marker has no gap before it, so only its screen is compared.
        if (i == 0) continue;
        int64_t gap = marks[i].us - marks[i - 1].us;
        auto [fixed, effect] = w.gaps[i - 1];
        // With a transition, what the script's waits leave of the gap must be one of the measured
        // waits. Without one, the gap is the waits exactly: a page turn takes no time of its own.
        if (effect)
            EXPECT_TRUE(waits.count(gap - fixed)) << marks[i].label << " " << gap;
        else
            EXPECT_EQ(gap, fixed) << marks[i].label;
    }
    EXPECT_EQ(micros(c.header["duration"].text) - marks.back().us, w.tail);
}

// In "keys", wait:1 and PgDn put page 2 at 1000000 us after the first marker, wait:0.5 puts page 3
// at 500000 more, and F6 follows at once, so that gap is all transition; wait:2 is the tail. In
// "end", End has no wait before it and its gap is 0, and the PgDn after Esc brings no marker since
// the recording is over. A page reached by a key is named with its number, hence "2KEYS page 1"
// after Home.
INSTANTIATE_TEST_SUITE_P(
    record, walks,
    ::testing::Values(
        walk{"keys", {SAMPLES_DIR "/2KEYS", SAMPLES_DIR "/3COLOURS", "--keys", "wait:1 PgDn wait:0.5 pgdn F6 wait:2"},
             {"2KEYS", "2KEYS page 2", "2KEYS page 3", "3COLOURS"}, {{1000000, false}, {500000, false}, {0, true}}, 2000000},
        walk{"vespin", {SAMPLES_DIR "/*", "--vespin", "--seed", "2"}, {"1WELCOME", "2KEYS", "3COLOURS", "4BRIGHT"},
             {{3000000, true}, {3000000, true}, {3000000, true}}, 3000000},
        walk{"end", {SAMPLES_DIR "/2KEYS", "--keys", "End wait:1 Home wait:1 Esc PgDn"},
             {"2KEYS", "2KEYS page 11", "2KEYS page 1"}, {{0, false}, {1000000, false}}, 1000000}),
    [](const auto &i) { return std::string(i.param.what); });

TEST_F(recording, theSameSeedGivesTheSameFileInEachFormat) {
    for (const char *ext : {"cast", "gif", "webp"}) {
        std::vector<std::string> words = {SAMPLES_DIR "/1WELCOME", SAMPLES_DIR "/3COLOURS", "--seed", "42", "--hold", "1"};
        std::string a = record(words, std::string("a.") + ext);
        std::string b = record(words, std::string("b.") + ext);
        // Two empty files would pass as equal, and for a cast find would give npos, at which
        // substr throws.
        ASSERT_FALSE(a.empty()) << ext;
        if (std::string(ext) == "cast") {
            // all but the header's timestamp
            EXPECT_EQ(a.substr(a.find('\n')), b.substr(b.find('\n')));
            // The header up to the timestamp. With the body, compared from the first newline on,
            // this leaves out just the timestamp and what follows it on the header's line.
            EXPECT_EQ(a.substr(0, a.find("\"timestamp\"")), b.substr(0, b.find("\"timestamp\"")));
        } else {
            // Not EXPECT_EQ, which would print both binary files on a failure.
            EXPECT_TRUE(a == b) << ext;
        }
    }
}

struct picturecase {
    const char *ext;
    std::vector<std::string> options; // for the recording and the PNG alike
    int width, height;
};

class pictures : public recording, public ::testing::WithParamInterface<picturecase> {};

TEST_P(pictures, framesAreTheVGAPixelsTimedAsTheCastAndEndOnThePNGExport) {
    const picturecase &pc = GetParam();
    std::vector<std::string> words = {SAMPLES_DIR "/*", "--seed", "9"};
    cast c = readcast(record(words, "demo.cast"));
    int64_t duration = micros(c.header["duration"].text);
    size_t marks = 0;
    for (const event &e : c.events) marks += e.code == "m";

    words.insert(words.end(), pc.options.begin(), pc.options.end());
    record(words, std::string("demo.") + pc.ext);
    bool gif = std::string(pc.ext) == "gif";
    animation a = gif ? readgif(p("demo.gif")) : readwebp(p("demo.webp"));
    ASSERT_EQ(a.error, "");
    EXPECT_EQ(a.width, pc.width);
    EXPECT_EQ(a.height, pc.height);
    EXPECT_TRUE(a.loops);
    // every screen and the steps of the transitions that bring them
    EXPECT_GT(a.frames.size(), 4 * marks);
    ASSERT_FALSE(a.endms.empty());
    EXPECT_NEAR(static_cast<double>(a.endms.back()), duration / 1000.0, 10.0);
    std::set<uint32_t> vga;
    for (int i = 0; i < 16; i++) vga.insert(exporttest::vga(i));
    if (gif) {
        // the 16 colours first; the places after them only a spare
        // transparent index takes
        ASSERT_GE(a.palette.size(), 16u);
        std::vector<uint32_t> want(vga.begin(), vga.end()), got(a.palette.begin(), a.palette.begin() + 16);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
        EXPECT_FALSE(a.localpalettes);
        EXPECT_TRUE(a.disposalkept);
        // browsers play shorter delays as 10 cs
        for (size_t i = 0; i + 1 < a.delays.size(); i++) ASSERT_GE(a.delays[i], 2) << "frame " << i;
    }
    // every pixel of every frame one of the 16
    for (const auto &f : a.frames) {
        uint32_t known = f.front();
        ASSERT_TRUE(vga.count(known)) << std::hex << known;
        for (uint32_t px : f)
            if (px != known) {
                ASSERT_TRUE(vga.count(px)) << std::hex << px;
                known = px;
            }
    }
    std::vector<std::string> last = {SAMPLES_DIR "/4BRIGHT"};
    last.insert(last.end(), pc.options.begin(), pc.options.end());
    picture want = png(last);
    ASSERT_EQ(want.width, a.width);
    EXPECT_TRUE(a.frames.back() == want.rgb);
}

// 80 columns of 9 pixels make 720 and 25 rows of 16 make 400. With vga8 the cells are 8 wide, and
// scale 2 doubles both ways: 80 x 8 x 2 is 1280 and 25 x 16 x 2 is 800.
INSTANTIATE_TEST_SUITE_P(record, pictures,
                         ::testing::Values(picturecase{"gif", {}, 720, 400}, picturecase{"webp", {}, 720, 400},
                                           picturecase{"gif", {"--font", "vga8", "--scale", "2"}, 1280, 800}),
                         [](const auto &i) {
                             // gtest needs distinct names within a suite, and two cases are GIFs;
                             // the suffix tells them apart.
                             return std::string(i.param.ext) + (i.param.options.empty() ? "" : "vga8x2");
                         });

// A pair with blinking text: the hold shows both phases, and the
// recording ends on the visible one; with bright backgrounds nothing
// blinks.
TEST_F(recording, blinkingCellsBlinkWhileTheScreenHoldsAndTheEndShowsThem) {
    std::vector<unsigned char> image = testing_support::solidimage(' ', 0x07);
    for (int i = 0; i < 10; i++) {
        image[static_cast<size_t>(2 * (5 * 80 + 10 + i) + 1)] = 0x8E;
        image[static_cast<size_t>(2 * (5 * 80 + 10 + i))] = 'X';
    }
    dir.writeimage("BLINK.DEB", image);
    dir.write("BLINK.DET", "1,40,23,1,31,0,0\r\nhello\r\n");
    dir.writeimage("ICE.DEB", image);
    dir.write("ICE.DET", "1,40,23,1,31,1,0\r\nhello\r\n");
    for (const char *pair : {"BLINK", "ICE"}) {
        bool ice = std::string(pair) == "ICE";
        // 1.1 s from the marker, which falls in an off phase or not
        cast c = readcast(record({p(pair), "--hold", "1.1", "--seed", "1"}, "blink.cast"));
        int64_t mark = -1, duration = micros(c.header["duration"].text);
        std::vector<int64_t> after;
        for (const event &e : c.events) {
            if (e.code == "m") mark = e.us;
            else if (mark >= 0 && !e.data.empty()) after.push_back(e.us);
        }
        ASSERT_GE(mark, 0);
        if (ice) {
            EXPECT_TRUE(after.empty()) << pair;
            EXPECT_EQ(duration, mark + 1100000);
            continue;
        }
        ASSERT_GE(after.size(), 4u) << pair;
        for (int64_t t : after) EXPECT_EQ(t % HALF, 0) << t;
        EXPECT_GE(duration, mark + 1100000);
        EXPECT_EQ(((duration - 1) / HALF) % 2, 0) << "the last frame is the visible phase";
        vt::screen end;
        replay(c, end);
        bool dummy;
        std::string cells = exported({p(pair)}, dummy);
        EXPECT_EQ(celldiffer(end, expected(reinterpret_cast<const unsigned char *>(cells.data()), false)), "");
        // and some frame showed the off phase
        vt::screen term;
        bool off = false;
        for (const event &e : c.events) {
            term.feed(e.data);
            if (e.us > mark && term.at(6, 11).ch == U' ') off = true;
        }
        EXPECT_TRUE(off);
        record({p(pair), "--hold", "1.1", "--seed", "1"}, "blink.gif");
        animation a = readgif(p("blink.gif"));
        ASSERT_EQ(a.error, "");
        EXPECT_TRUE(a.frames.back() == png({p(pair)}).rgb);
        EXPECT_NEAR(static_cast<double>(a.endms.back()), duration / 1000.0, 10.0);
    }
}

// ANSI art: rows of glyphs in changing colours, each row running into
// the next by the immediate wrap, cursor moves back up, a save and a
// restore and an overwrite; past 25 rows it scrolls. No run of bytes that
// changes nothing is longer than nine.
std::string art(int rows, bool sauce) {
    // Built in the order it plays: a clear, the rows, the cursor moves, then the SAUCE record if
    // asked for. The cursor is saved just before the z, so after the restore the ! overwrites it.
    std::string a = "\x1b[2J";
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < 80; c++) {
            // A new colour every 20 columns, from 31 to 37, with bold added on odd rows. Row 3,
            // column 40 gives 31 + (3 + 2) % 7 = 36 and so "36;1m". Only the very first cell has
            // no code before it.
            if (c % 20 == 0 && r + c > 0) a += "\x1b[" + std::to_string(31 + (r + c / 20) % 7) + (r % 2 ? ";1m" : "m");
            a += static_cast<char>(c == 79 ? 0xB1 : 'A' + (r + c) % 26);
        }
    // a screen's rows are its own: above a scrolled screen is no row 2
    a += "\x1b[3Ax\x1b[5Cy\x1b[44;37mover\x1b[sz" + std::string(rows > 25 ? "\x1b[2B" : "\x1b[2;70H") +
         "saved\x1b[u!";
    if (sauce) {
        // This byte ends the art; the modem test finds it to learn how many bytes are played.
        a += '\x1a';
        drift::sauce s;
        s.title = "test";
        s.tinfo1 = 80;
        a += drift::buildsauce(s);
    }
    return a;
}

TEST_F(recording, artAtModemSpeedArrivesOnTimeAndLeavesTheImportedScreen) {
    struct {
        int rows;
        bool sauce;
        int baud;
    } cases[] = {{20, false, 2400}, {24, true, 9600}, {30, false, 19200}};
    for (const auto &k : cases) {
        std::string bytes = art(k.rows, k.sauce);
        dir.write("art.ans", bytes);
        size_t played = k.sauce ? bytes.find('\x1a') : bytes.size();
        cast c = readcast(record({p("art.ans"), "--baud", std::to_string(k.baud), "--hold", "2"}, "art.cast"));
        ASSERT_TRUE(c.faults.empty()) << c.faults.front();
        std::vector<int64_t> at;
        for (const event &e : c.events)
            if (e.code == "o" && !e.data.empty()) at.push_back(e.us);
        ASSERT_GE(at.size(), 2u);
        int64_t due = static_cast<int64_t>(played) * 10 * 1000000 / k.baud;
        EXPECT_NEAR(static_cast<double>(at.back()), static_cast<double>(due), 50000.0) << k.rows;
        for (size_t i = 1; i < at.size(); i++) EXPECT_LE(at[i] - at[i - 1], 50000) << k.rows << ": event " << i;
        EXPECT_EQ(micros(c.header["duration"].text), at.back() + 2000000);
        vt::screen end;
        replay(c, end);
        std::vector<std::string> words = {p("art.ans"), "-o", p("ART"), "--force"};
        // art past the screen's foot has scrolled: its last 25 rows show
        if (k.rows > 25) words.insert(words.end(), {"--at", "1," + std::to_string(k.rows - 24)});
        result r = run(drift::cmdimport, words);
        ASSERT_EQ(r.code, 0) << r.err;
        std::string deb = slurp(p("ART.DEB"));
        ASSERT_EQ(deb.size(), 4007u);
        EXPECT_EQ(celldiffer(end, expected(reinterpret_cast<const unsigned char *>(deb.data() + 7), false)), "") << k.rows;
    }
}

TEST_F(recording, badRequestsAreRefusedAndNoFileIsWritten) {
    dir.write("art.bin", std::string(4000, '\x07'));
    std::string bin = std::string(160, 'A') + '\x1a';
    drift::sauce s;
    s.datatype = 5;
    s.filetype = 80;
    dir.write("sauce.bin", bin + drift::buildsauce(s));
    dir.write("art.ans", "hello");
    struct {
        std::vector<std::string> words;
        const char *says;
    } cases[] = {
        {{SAMPLES_DIR "/*", "--keys", "PgDn Jump"}, "unknown key 'Jump'"},
        {{SAMPLES_DIR "/*", "--keys", "F2"}, "a shell"},
        {{SAMPLES_DIR "/*", "--keys", "F8"}, "the printer"},
        {{SAMPLES_DIR "/*", "--keys", "wait:x"}, "wait:SECONDS"},
        {{SAMPLES_DIR "/*", "--hold", "-1"}, "--hold"},
        {{SAMPLES_DIR "/*", "--seed", "x"}, "--seed"},
        {{SAMPLES_DIR "/*", "--font", "vga7"}, "--font"},
        {{SAMPLES_DIR "/*", "--bogus"}, "unknown option"},
        {{p("art.ans"), "--baud", "299"}, "300 to 115200"},
        {{p("art.ans"), "--baud", "115201"}, "300 to 115200"},
        {{p("art.ans"), "--baud", "fast"}, "300 to 115200"},
        {{p("art.ans"), "--baud", "2400", "--keys", "F6"}, "does not apply"},
    };
    for (const auto &k : cases) {
        std::vector<std::string> words = k.words;
        words.insert(words.end(), {"-o", p("out.cast")});
        result r = run(drift::cmdrecord, words);
        EXPECT_EQ(r.code, drift::USAGE) << k.says;
        EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
        EXPECT_FALSE(exporttest::exists(p("out.cast"))) << k.says;
    }
    for (const char *name : {"out.png", "out"}) {
        result r = run(drift::cmdrecord, {SAMPLES_DIR "/*", "-o", p(name)});
        EXPECT_EQ(r.code, drift::USAGE) << name;
    }
    result r = run(drift::cmdrecord, {SAMPLES_DIR "/*", "-o", p("out.cast"), "--scale", "2"});
    EXPECT_EQ(r.code, drift::USAGE);
    r = run(drift::cmdrecord, {SAMPLES_DIR "/*", "-o", p("out.gif"), "--title", "T"});
    EXPECT_EQ(r.code, drift::USAGE);
    EXPECT_FALSE(exporttest::exists(p("out.gif")));
    r = run(drift::cmdrecord, {p("NOPE"), "-o", p("out.cast")});
    EXPECT_EQ(r.code, drift::IOFAIL);
    // art of another format is a file that is not what --baud plays
    r = run(drift::cmdrecord, {p("sauce.bin"), "--baud", "2400", "-o", p("out.cast")});
    EXPECT_EQ(r.code, drift::IOFAIL);
    EXPECT_NE(r.err.find("not ANSI"), std::string::npos) << r.err;
    EXPECT_FALSE(exporttest::exists(p("out.cast")));
    EXPECT_FALSE(exporttest::exists(p("out.cast")));
}

TEST_F(recording, anExistingFileIsKeptUnlessForced) {
    // Not a GIF, so the text still there shows the file was left alone, and a GIF signature later
    // shows it was replaced.
    dir.write("show.gif", "mine");
    result r = run(drift::cmdrecord, {SAMPLES_DIR "/1WELCOME", "-o", p("show.gif"), "--hold", "0.5"});
    EXPECT_EQ(r.code, drift::IOFAIL);
    EXPECT_NE(r.err.find("already exists (use --force"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(p("show.gif")), "mine");
    r = run(drift::cmdrecord, {SAMPLES_DIR "/1WELCOME", "-o", p("show.gif"), "--hold", "0.5", "--force"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The whole of standard output is the path and a newline, so a script can take it as it
    // stands.
    EXPECT_EQ(r.out, p("show.gif") + "\n");
    EXPECT_EQ(slurp(p("show.gif")).substr(0, 6), "GIF89a");
    // --quiet, which its help offers, writes it without naming it
    r = run(drift::cmdrecord, {SAMPLES_DIR "/1WELCOME", "-o", p("show.gif"), "--hold", "0.5", "--force", "--quiet"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

// The GIF and WebP sinks fed screens at chosen times: every frame is
// the screen the show has up at the frame's start, which the show began
// showing at most 10 ms before (never after); no frame is shorter than
// 20 ms (browsers play shorter ones as 100 ms) or changes no pixel; a
// screen the show holds 20 ms or more is never left out.
struct fed {
    int64_t us;
    int id; // which screen; -1: the one before with a space's colour changed (the same pixels)
};

drift::still screenof(int id, const drift::still &before) {
    drift::still s;
    for (size_t i = 0; i < s.cells.size(); i += 2) {
        s.cells[i] = ' ';
        s.cells[i + 1] = 0x07;
    }
    if (id < 0) {
        s = before;
        s.cells[3999] = static_cast<unsigned char>(s.cells[3999] ^ 0x01); // a space's foreground
        return s;
    }
    s.cells[static_cast<size_t>(2 * (id * 7 % 2000))] = static_cast<unsigned char>('A' + id % 26);
    return s;
}

std::vector<uint32_t> rgbof(const drift::still &s, const drift::pictureinfo &info) {
    drift::bitmap b = drift::pixels(s, info);
    std::vector<uint32_t> out;
    for (uint8_t p : b.pixels)
        out.push_back(static_cast<uint32_t>(drift::vgapalette[p][0] << 16 | drift::vgapalette[p][1] << 8 |
                                            drift::vgapalette[p][2]));
    return out;
}

// The sink's file for these screens, ending at endus.
std::string feed(const std::string &ext, const std::vector<fed> &screens, int64_t endus, const std::string &path,
                 const drift::pictureinfo &info, std::vector<drift::still> &stills) {
    drift::output out;
    std::string error;
    EXPECT_TRUE(out.open(path, true, error)) << error;
    auto sink = ext == "gif" ? drift::gifsink(info, out) : drift::webpsink(info, out);
    drift::still last;
    stills.clear();
    for (const fed &f : screens) {
        last = screenof(f.id, last);
        stills.push_back(last);
        sink->frame(last, f.us);
    }
    if (!sink->finish(endus, error) || !out.place(error)) return error;
    return "";
}

TEST(recordsinks, framesAreTheShowsScreensFromNoLaterThan10msAfterItNoneShortNoneEmpty) {
    testing_support::scratch dir;
    drift::pictureinfo info;
    std::string error;
    ASSERT_TRUE(drift::loadfont(drift::fontface::vga9, info.glyphs, error)) << error;
    // steps of 10 ms as the transitions take them, a screen held 5 ms, a
    // run of 1 ms, pixels that do not change, long holds, and a time off
    // the 10 ms grid (the virtual clock keeps microseconds), and two
    // screens in turn as blinking brings them
    const std::vector<fed> show = {{0, 0},        {10000, 1},    {20000, 2},     {30000, 3},     {35000, 4},
                                   {60000, 5},    {61000, 6},    {62000, 7},     {100000, 8},    {110000, -1},
                                   {400000, 9},   {410000, 10},  {1000000, 11},  {1203400, 12},  {1230000, 13},
                                   {1300000, 12}, {1400000, 13}, {1450000, 12}};
    const int64_t endus = 1500000;
    for (const char *ext : {"gif", "webp"}) {
        std::vector<drift::still> stills;
        std::string path = dir.file(std::string("sink.") + ext);
        ASSERT_EQ(feed(ext, show, endus, path, info, stills), "") << ext;
        animation a = std::string(ext) == "gif" ? readgif(path) : readwebp(path);
        ASSERT_EQ(a.error, "") << ext;
        ASSERT_FALSE(a.frames.empty());
        std::vector<std::vector<uint32_t>> pictures;
        for (const drift::still &st : stills) pictures.push_back(rgbof(st, info));
        for (size_t i = 0; i < a.frames.size(); i++) {
            int64_t start = i ? a.endms[i - 1] : 0;
            // the screen the show has up then
            size_t k = 0;
            while (k + 1 < show.size() && show[k + 1].us <= start * 1000) k++;
            EXPECT_TRUE(a.frames[i] == pictures[k]) << ext << " frame " << i << " at " << start << " ms";
            EXPECT_LE(start * 1000 - show[k].us, 10000) << ext << " frame " << i;
            EXPECT_GE(a.endms[i] - start, 20) << ext << " frame " << i;
            if (i) {
                EXPECT_FALSE(a.frames[i] == a.frames[i - 1]) << ext << " frame " << i << " changes nothing";
            }
        }
        for (size_t k = 0; k + 1 < show.size(); k++) {
            bool held = show[k + 1].us - show[k].us >= 20000 && (k == 0 || pictures[k] != pictures[k - 1]);
            if (!held) continue;
            bool found = std::find(a.frames.begin(), a.frames.end(), pictures[k]) != a.frames.end();
            EXPECT_TRUE(found) << ext << ": screen " << k << " (held " << show[k + 1].us - show[k].us << " us) left out";
        }
        EXPECT_NEAR(static_cast<double>(a.endms.back()), endus / 1000.0, 10.0) << ext;
    }
}

// A still longer than a frame can say (WebP: 24 bits of milliseconds,
// GIF: 16 bits of centiseconds) goes on in frames that fit.
TEST(recordsinks, aStillLongerThanAFrameCanHoldGoesOnInFramesThatFit) {
    testing_support::scratch dir;
    drift::pictureinfo info;
    std::string error;
    ASSERT_TRUE(drift::loadfont(drift::fontface::vga9, info.glyphs, error)) << error;
    const int64_t endus = 17000000000LL + 1000000; // 17,000 s after the second screen
    for (const char *ext : {"webp", "gif"}) {
        std::vector<drift::still> stills;
        std::string path = dir.file(std::string("long.") + ext);
        ASSERT_EQ(feed(ext, {{0, 0}, {1000000, 1}}, endus, path, info, stills), "") << ext;
        animation a = std::string(ext) == "gif" ? readgif(path) : readwebp(path);
        ASSERT_EQ(a.error, "") << ext;
        ASSERT_GE(a.frames.size(), 3u) << ext;
        EXPECT_EQ(a.endms.back(), endus / 1000) << ext;
        EXPECT_EQ(a.endms[0], 1000) << ext;
        std::vector<uint32_t> second = rgbof(stills[1], info);
        int64_t longest = std::string(ext) == "gif" ? 655350 : 0xFFFFFF;
        for (size_t i = 1; i < a.frames.size(); i++) {
            EXPECT_TRUE(a.frames[i] == second) << ext << " frame " << i;
            EXPECT_LE(a.endms[i] - a.endms[i - 1], longest) << ext << " frame " << i;
        }
    }
}

// The GIF's frames are chosen on several threads: the file is the same
// whatever their number, and decodes to each screen. The screens make
// its coder fill its table and go on past it, code long runs of one
// colour after that, send unchanged pixels in a frame that changes
// pixels to all 16 colours, and code a frame of few colours.
TEST(recordsinks, aGIFIsTheSameFileWhateverTheThreadsAndShowsEachScreen) {
    testing_support::scratch dir;
    drift::pictureinfo info;
    std::string error;
    ASSERT_TRUE(drift::loadfont(drift::fontface::vga9, info.glyphs, error)) << error;
    uint32_t seed = 7;
    auto noise = [&](drift::still &s, size_t from, size_t to, unsigned attrmask) {
        for (size_t c = from; c < to; c++) {
            seed = seed * 1103515245u + 12345u;
            s.cells[2 * c] = static_cast<unsigned char>(seed >> 16);
            s.cells[2 * c + 1] = static_cast<unsigned char>((seed >> 24) & attrmask);
        }
    };
    auto filled = [](unsigned char attr) {
        drift::still s;
        for (size_t i = 0; i < s.cells.size(); i += 2) {
            s.cells[i] = ' ';
            s.cells[i + 1] = attr;
        }
        return s;
    };
    std::vector<drift::still> stills;
    stills.push_back(filled(0x07));
    stills.push_back(filled(0x07));
    noise(stills.back(), 0, 2000, 0x7F); // every colour, the table filled again and again
    stills.push_back(filled(0x44));
    noise(stills.back(), 0, 1000, 0x7F); // then a run of one colour half the picture long
    stills.push_back(stills.back());
    noise(stills.back(), 200, 1800, 0x7F); // every colour again, some cells as they were
    stills.push_back(filled(0x07));
    noise(stills.back(), 0, 2000, 0x11); // two colours
    stills.push_back(stills.back());
    stills.back().cells[2 * 1000] = 'A'; // a letter
    stills.push_back(filled(0x12));
    std::string first;
    for (int threads : {1, 2, 3, 8, 0}) {
        info.threads = threads;
        std::string path = dir.file("threads" + std::to_string(threads) + ".gif");
        drift::output out;
        ASSERT_TRUE(out.open(path, true, error)) << error;
        auto sink = drift::gifsink(info, out);
        for (size_t i = 0; i < stills.size(); i++) sink->frame(stills[i], static_cast<int64_t>(i) * 100000);
        ASSERT_TRUE(sink->finish(static_cast<int64_t>(stills.size()) * 100000, error)) << error;
        ASSERT_TRUE(out.place(error)) << error;
        std::string bytes = slurp(path);
        if (threads != 1) {
            EXPECT_TRUE(bytes == first) << threads << " threads";
            continue;
        }
        first = bytes;
        animation a = readgif(path);
        ASSERT_EQ(a.error, "");
        ASSERT_EQ(a.frames.size(), stills.size());
        for (size_t i = 0; i < stills.size(); i++) {
            EXPECT_TRUE(a.frames[i] == rgbof(stills[i], info)) << "frame " << i;
            EXPECT_EQ(a.endms[i], static_cast<int64_t>(i + 1) * 100) << "frame " << i;
        }
    }
}

// ANSI art whose only change at times is a space's colour: no GIF or WebP
// frame that changes no pixel.
TEST_F(recording, artAtModemSpeedGivesNoFrameThatChangesNoPixel) {
    std::string a = "\x1b[2J";
    for (int i = 0; i < 40; i++) a += "\x1b[3" + std::to_string(i % 8) + "m    " + (i % 10 == 9 ? "X" : "");
    dir.write("spaces.ans", a);
    for (const char *ext : {"gif", "webp"}) {
        record({p("spaces.ans"), "--baud", "2400", "--hold", "0.5"}, std::string("spaces.") + ext);
        animation an = std::string(ext) == "gif" ? readgif(p("spaces.gif")) : readwebp(p("spaces.webp"));
        ASSERT_EQ(an.error, "") << ext;
        ASSERT_GE(an.frames.size(), 2u) << ext;
        for (size_t i = 1; i < an.frames.size(); i++) EXPECT_FALSE(an.frames[i] == an.frames[i - 1]) << ext << " " << i;
    }
}

// Art longer than the import's canvas (10,000 rows) scrolls to its end.
TEST_F(recording, artAtModemSpeedScrollsPastTenThousandRows) {
    std::string a;
    for (int i = 1; i <= 12000; i++) a += std::to_string(i) + "\r\n";
    dir.write("long.ans", a);
    cast c = readcast(record({p("long.ans"), "--baud", "115200", "--hold", "1"}, "long.cast"));
    ASSERT_TRUE(c.faults.empty()) << c.faults.front();
    vt::screen end;
    replay(c, end);
    // the last line ends in a line feed: the screen's foot is empty
    std::string row;
    for (int col = 1; col <= 5; col++) row += static_cast<char>(end.at(24, col).ch);
    EXPECT_EQ(row, "12000");
    EXPECT_EQ(end.at(25, 1).ch, U' ');
    row.clear();
    for (int col = 1; col <= 5; col++) row += static_cast<char>(end.at(1, col).ch);
    EXPECT_EQ(row, "11977");
}

// drift record as its own process: its exit status, what it said on
// stderr, and its peak resident memory (KB).
struct child {
    int code = -1;
    std::string err;
    long peakkb = 0;
    double seconds = 0;
};

child drift_(const std::vector<std::string> &words, const std::string &errfile, double killafter = 0,
             const std::string &waitfor = "", rlim_t filelimit = RLIM_INFINITY) {
    std::vector<std::string> argv = {DRIFT_PROGRAM, "record"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char *> args;
    for (std::string &w : argv) args.push_back(w.data());
    args.push_back(nullptr);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // the sanitizer keeps freed memory a while to catch late uses: its
        // keeping is not the program's
        const char *asan = getenv("ASAN_OPTIONS");
        std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "quarantine_size_mb=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        if (filelimit != RLIM_INFINITY) {
            // a write past the limit fails (EFBIG) rather than ending it
            signal(SIGXFSZ, SIG_IGN);
            rlimit r{filelimit, filelimit};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        int e = open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(e, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    child c;
    int status = 0;
    rusage ru{};
    for (;;) {
        pid_t r = wait4(pid, &status, WNOHANG, &ru);
        if (r == pid) break;
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!waitfor.empty() && slurp(errfile).find(waitfor) != std::string::npos) {
            kill(pid, SIGTERM);
            wait4(pid, &status, 0, &ru);
            break;
        }
        if (t > killafter && killafter > 0) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &ru);
            break;
        }
        usleep(10000);
    }
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    c.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    c.err = slurp(errfile);
    c.peakkb = ru.ru_maxrss;
    return c;
}

std::vector<std::string> filesin(const std::string &dirpath) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dirpath.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Ten hours of waits: a folder that is not there is told at once, not
// after the show; a recording over an hour is told before it starts, and
// cutting it leaves nothing behind.
TEST_F(recording, aLongRecordingIsToldBeforeItStartsAndABadFolderAtOnce) {
    std::string waits;
    for (int i = 0; i < 10; i++) waits += "wait:3600 ";
    child c = drift_({SAMPLES_DIR "/1WELCOME", "--keys", waits, "-o", p("missing/show.cast")}, p("err"), 120);
    EXPECT_EQ(c.code, drift::IOFAIL) << c.err;
    EXPECT_NE(c.err.find(p("missing/show.cast") + ": No such file or directory"), std::string::npos) << c.err;
    EXPECT_LT(c.seconds, 20.0) << "the folder was checked only after the show";

    mkdir(p("out").c_str(), 0755);
    c = drift_({SAMPLES_DIR "/1WELCOME", "--keys", waits, "-o", p("out/show.cast")}, p("err"), 120,
               "a long recording");
    EXPECT_NE(c.err.find("a long recording (at least 10:00:00 of show"), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("going on"), std::string::npos) << c.err;
    EXPECT_EQ(c.code, 128 + SIGTERM) << "it went on until ended: " << c.err;
    EXPECT_EQ(filesin(p("out")), std::vector<std::string>{}) << "a cut recording leaves nothing";
}

// A write that fails is told with its cause, and leaves nothing.
TEST_F(recording, aFailedWriteIsToldWithItsCauseAndLeavesNothing) {
    mkdir(p("out").c_str(), 0755);
    for (const char *ext : {"gif", "webp", "cast"}) {
        std::string name = p("out/show.") + ext;
        child c = drift_({SAMPLES_DIR "/*", "--seed", "1", "-o", name}, p("err"), 120, "", 20000);
        EXPECT_EQ(c.code, drift::IOFAIL) << ext << ": " << c.err;
        EXPECT_NE(c.err.find(name + ": File too large"), std::string::npos) << ext << ": " << c.err;
        EXPECT_EQ(filesin(p("out")), std::vector<std::string>{}) << ext;
    }
}

// A recording's memory does not grow with its file: a screen of blinking
// cells held ten minutes (a cast of tens of MB) against one held a
// second.
TEST_F(recording, aRecordingsMemoryDoesNotGrowWithItsFile) {
    std::vector<unsigned char> image = testing_support::patternimage(3);
    for (size_t i = 1; i < image.size(); i += 2) image[i] = static_cast<unsigned char>(image[i] | 0x80);
    dir.writeimage("BLINK.DEB", image);
    dir.write("BLINK.DET", "1,40,23,1,31,0,0\r\nhello\r\n");
    child small = drift_({p("BLINK"), "--hold", "1", "-o", p("small.cast")}, p("err"), 300);
    ASSERT_EQ(small.code, 0) << small.err;
    child large = drift_({p("BLINK"), "--hold", "600", "-o", p("large.cast")}, p("err"), 300);
    ASSERT_EQ(large.code, 0) << large.err;
    struct stat st;
    ASSERT_EQ(stat(p("large.cast").c_str(), &st), 0);
    long filekb = static_cast<long>(st.st_size / 1024);
    ASSERT_GT(filekb, 20 * 1024) << "the fixture should make a large file";
    EXPECT_LT(large.peakkb - small.peakkb, filekb / 4)
        << "peak " << large.peakkb << " KB against " << small.peakkb << " KB for a " << filekb << " KB file";
}

} // namespace
