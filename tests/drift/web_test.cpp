// drift web as a user meets it: the page it writes taken apart (the pairs
// in it byte for byte, in the program's order, the player, the notice),
// and every bad request refused with a message and no page. The page
// playing in a browser is tests/browser's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include "commands.h"
#include "support.h"

using testing_support::scratch;

namespace {

struct result {
    int code;
    std::string err, out;
};

result web(const std::vector<std::string> &args) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int code = drift::cmdweb(args);
    fflush(stdout);
    std::string err = testing::internal::GetCapturedStderr();
    return {code, err, testing::internal::GetCapturedStdout()};
}

// Binary mode keeps the CR LF pairs and high bytes as they are, since the result is compared byte
// for byte. A file that can't be opened reads as an empty string.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path) {
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

std::string unbase64(const std::string &in) {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        size_t v = digits.find(c);
        // The '=' padding is no digit and ends the decoding, dropping the bits left over.
        if (v == std::string::npos) break;
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// What the page's show data holds.
struct show {
    std::string program, aspect;
    std::vector<std::string> argv;
    std::map<std::string, std::string> files; // path -> bytes
    std::string glyphs;
};

// Picks the fields out with regular expressions instead of a JSON parser, so it relies on the
// page's exact spelling: no spaces around colons, path before data, and no escaped quotes inside a
// string. A field that isn't found stays empty and fails in the test that compares it.
show parse(const std::string &html) {
    show s;
    std::smatch m;
    size_t at = html.find("id=\"driftshow\">");
    EXPECT_NE(at, std::string::npos);
    // Cutting at the next closing tag keeps the player's script, which may hold similar text, out
    // of the searches.
    std::string json = html.substr(at, html.find("</script>", at) - at);
    if (std::regex_search(json, m, std::regex("\"program\":\"(\\w+)\""))) s.program = m[1];
    if (std::regex_search(json, m, std::regex("\"aspect\":\"(\\w+)\""))) s.aspect = m[1];
    if (std::regex_search(json, m, std::regex("\"glyphs\":\"([^\"]*)\""))) s.glyphs = unbase64(m[1]);
    if (std::regex_search(json, m, std::regex("\"argv\":\\[([^\\]]*)\\]"))) {
        // A named copy, because the iterators below point into the string and the expression for
        // as long as the loop runs.
        std::string list = m[1];
        std::regex word("\"([^\"]*)\"");
        for (auto i = std::sregex_iterator(list.begin(), list.end(), word); i != std::sregex_iterator(); ++i)
            s.argv.push_back((*i)[1]);
    }
    std::regex file("\\{\"path\":\"([^\"]*)\",\"data\":\"([^\"]*)\"\\}");
    for (auto i = std::sregex_iterator(json.begin(), json.end(), file); i != std::sregex_iterator(); ++i)
        s.files[(*i)[1]] = unbase64((*i)[2]);
    return s;
}

class webpage : public ::testing::Test {
protected:
    scratch dir;
    // 7 + 4000 bytes, the 4007 the command asks of a picture. Each pair adds a digit of its own,
    // so a mix-up of pairs shows in the bytes.
    std::string image = std::string(7, '\xFD') + std::string(4000, 'x');
    // Holds a closing script tag on purpose, to show that the export escapes it. The word added in
    // SetUp tells which program's player went into the page.
    std::string player = "var driftplayer = 1; // '</script>' in a string\n";

    void SetUp() override {
        mkdir(dir.file("player").c_str(), 0755);
        dir.write("player/player-lumora.js", player + "lumora");
        dir.write("player/player-vespin.js", player + "vespin");
        setenv("DRIFT_PLAYER", dir.file("player").c_str(), 1);
        mkdir(dir.file("a").c_str(), 0755);
        mkdir(dir.file("b").c_str(), 0755);
        // Upper and lower case are mixed in names and extensions, and ONE occurs in both folders,
        // so that matching and renaming are both tried.
        dir.write("a/ONE.DEB", image + "1");
        dir.write("a/ONE.DET", "1,2,3,4,5,0,0\r\none\r\n");
        dir.write("a/two.deb", image + "2");
        dir.write("a/two.det", "1,2,3,4,5,0,0\r\ntwo\r\n");
        dir.write("b/one.deb", image + "3");
        dir.write("b/ONE.DET", "1,2,3,4,5,1,0\r\nother one\r\n");
    }
    // The environment belongs to the whole test process, so the variable must not outlive the
    // fixture's folder.
    void TearDown() override { unsetenv("DRIFT_PLAYER"); }
    std::string p(const std::string &name) const { return dir.file(name); }
};

TEST_F(webpage, HoldsThePairsInTheProgramsOrderWithThePlayerAndTheFontNotice) {
    // b/ONE.DEB is one.deb on disk: the request finds it whatever the case, and the page keeps the
    // spelling on disk but writes the extension in capitals.
    result r = web({p("a/*"), p("b/ONE.DEB"), p("a/ONE.DEB"), "-o", p("show.html")});
    ASSERT_EQ(r.code, drift::DONE) << r.err;
    std::string html = slurp(p("show.html"));
    show s = parse(html);
    EXPECT_EQ(s.program, "lumora");
    EXPECT_EQ(s.aspect, "square");
    // as the program collects them: each pattern's matches in name order;
    // the second ONE from another folder gets a folder of its own, and a
    // pair named twice is in the page once
    EXPECT_EQ(s.argv, (std::vector<std::string>{"ONE.DEB", "two.DEB", "3/one.DEB", "ONE.DEB"}));
    // argv has four entries but only three different pairs, of two files each.
    EXPECT_EQ(s.files.size(), 6u);
    EXPECT_EQ(s.files["/show/ONE.DEB"], slurp(p("a/ONE.DEB")));
    EXPECT_EQ(s.files["/show/ONE.DET"], slurp(p("a/ONE.DET")));
    EXPECT_EQ(s.files["/show/two.DEB"], slurp(p("a/two.deb")));
    EXPECT_EQ(s.files["/show/two.DET"], slurp(p("a/two.det")));
    EXPECT_EQ(s.files["/show/3/one.DEB"], slurp(p("b/one.deb")));
    EXPECT_EQ(s.files["/show/3/one.DET"], slurp(p("b/ONE.DET")));
    // the glyphs: 256 of 16 rows; 'A' has ink, the space none
    ASSERT_EQ(s.glyphs.size(), 4096u);
    // A glyph is 16 bytes, one per row, so the one for character c starts at c * 16; 'A' is at
    // 1040.
    EXPECT_NE(s.glyphs.substr('A' * 16, 16), std::string(16, '\0'));
    EXPECT_EQ(s.glyphs.substr(' ' * 16, 16), std::string(16, '\0'));
    // the player's text cannot end its script early
    EXPECT_NE(html.find("var driftplayer = 1; // '<\\/script>' in a string\nlumora"), std::string::npos);
    EXPECT_NE(html.find("CC BY-SA 4.0"), std::string::npos);
    EXPECT_NE(html.find("<title>show</title>"), std::string::npos);
}

TEST_F(webpage, VespinAndTheVgaAspect) {
    result r = web({"--vespin", p("a/ONE.DEB"), "--aspect", "vga", "-o", p("v.html")});
    ASSERT_EQ(r.code, drift::DONE) << r.err;
    std::string html = slurp(p("v.html"));
    show s = parse(html);
    EXPECT_EQ(s.program, "vespin");
    EXPECT_EQ(s.aspect, "vga");
    EXPECT_NE(html.find("' in a string\nvespin"), std::string::npos);
}

TEST_F(webpage, AnExistingPageIsReplacedOnlyWithForce) {
    dir.write("old.html", "mine");
    result r = web({p("a/ONE.DEB"), "-o", p("old.html")});
    // Without --force the command fails and the old content must survive; with it the page's path
    // goes to standard output, unless --quiet is given.
    EXPECT_EQ(r.code, drift::IOFAIL);
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(p("old.html")), "mine");
    r = web({p("a/ONE.DEB"), "-o", p("old.html"), "--force"});
    EXPECT_EQ(r.code, drift::DONE) << r.err;
    EXPECT_EQ(r.out, p("old.html") + "\n");
    EXPECT_EQ(parse(slurp(p("old.html"))).argv.size(), 1u);
    r = web({p("a/ONE.DEB"), "-o", p("old.html"), "--force", "--quiet"});
    EXPECT_EQ(r.code, drift::DONE) << r.err;
    EXPECT_EQ(r.out, "");
}

// Every request here carries --force, which must not help. new.det doesn't exist yet, so that
// refusal can only come from the extension.
TEST_F(webpage, NeverOverAPairsOwnFiles) {
    std::string before = slurp(p("a/ONE.DEB"));
    const struct {
        std::string out, says;
    } cases[] = {
        {p("a/ONE.DEB"), "ending in .DEB"},
        {p("a/new.det"), "ending in .DET"},
    };
    for (const auto &c : cases) {
        result r = web({p("a/ONE.DEB"), "-o", c.out, "--force"});
        EXPECT_EQ(r.code, drift::USAGE) << c.out;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // The link's name ends in .html and passes the check on extensions, so the command has to
    // notice that it leads to a file being exported.
    ASSERT_EQ(symlink(p("a/ONE.DET").c_str(), p("page.html").c_str()), 0);
    result r = web({p("a/ONE.DEB"), "-o", p("page.html"), "--force"});
    EXPECT_EQ(r.code, drift::USAGE);
    EXPECT_NE(r.err.find("one of the files exported"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(p("a/ONE.DEB")), before);
    EXPECT_EQ(slurp(p("a/ONE.DET")), "1,2,3,4,5,0,0\r\none\r\n");
}

TEST_F(webpage, BadRequestsAreRefusedWithAMessageAndNoPage) {
    // Each pair is bad in one way: no document, a picture of 4 bytes, and a document just over 16
    // MB. "\xFD" stands apart from "abc" because those letters are hex digits too.
    dir.write("a/LONE.DEB", image);
    dir.write("a/SHORT.DEB", "\xFD" "abc");
    dir.write("a/SHORT.DET", "1,2,3,4,5,0,0\r\n");
    dir.write("a/HUGE.DEB", image);
    dir.write("a/HUGE.DET", "1,2,3,4,5,0,0\r\n" + std::string((16u << 20) + 1, 'x'));
    mkdir(dir.file("noplayer").c_str(), 0755);
    struct bad {
        std::vector<std::string> args;
        const char *player; // DRIFT_PLAYER, null: the fixture's
        int code;
        const char *says;
    } cases[] = {
        {{"-o", "OUT"}, nullptr, drift::USAGE, "name the pairs"},
        {{p("a/ONE.DEB")}, nullptr, drift::USAGE, "-o SHOW.html"},
        {{p("a/ONE.DEB"), "-o"}, nullptr, drift::USAGE, "-o needs a value"},
        {{p("a/ONE.DEB"), "-o", "OUT", "--aspect", "wide"}, nullptr, drift::USAGE, "vga or square"},
        {{p("a/ONE.DEB"), "-o", "OUT", "--speed"}, nullptr, drift::USAGE, "unknown option --speed"},
        {{p("a/NONE*"), "-o", "OUT"}, nullptr, drift::IOFAIL, "no pictures (.DEB) match"},
        {{p("a/LONE.DEB"), "-o", "OUT"}, nullptr, drift::IOFAIL, "its document"},
        {{p("a/SHORT.DEB"), "-o", "OUT"}, nullptr, drift::IOFAIL, "SHORT.DEB: 4 bytes, a picture needs 4007"},
        {{p("a/HUGE.DEB"), "-o", "OUT"}, nullptr, drift::IOFAIL, "HUGE.DET larger than 16 MB"},
        {{p("a/ONE.DEB"), "-o", "OUT"}, "noplayer", drift::IOFAIL, "emscripten package"},
        {{p("a/ONE.DEB"), "-o", "OUT", "--vespin"}, "noplayer", drift::IOFAIL, "player-vespin.js"},
    };
    for (bad &c : cases) {
        // "OUT" marks the place of the output path, which is known only once the scratch folder
        // exists; the arguments are changed in place, hence the non-const reference.
        for (std::string &a : c.args)
            if (a == "OUT") a = p("out.html");
        if (c.player) setenv("DRIFT_PLAYER", dir.file(c.player).c_str(), 1);
        result r = web(c.args);
        // Put back after each case so that one with "noplayer" doesn't affect the next.
        setenv("DRIFT_PLAYER", dir.file("player").c_str(), 1);
        std::string what = c.args.back() + " (" + c.says + ")";
        EXPECT_EQ(r.code, c.code) << what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
        EXPECT_FALSE(exists(p("out.html"))) << what;
    }
}

} // namespace
