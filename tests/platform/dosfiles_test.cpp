// DOS names on the host's file system: search, name splitting, opening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <strings.h>
#include <vector>
#include <sys/stat.h>

#include "support.h"

#include "console.h"
#include "headless.h"
#include "host.h"

using namespace testing_support;
namespace hl = con::headless;

namespace {

// Collects the names in the order the search delivers them, so comparing the result also checks
// the sorting. The state between calls lives in b. An error and the end of the matches both stop
// the loop, so a missing directory gives an empty list.
std::vector<std::string> findall(const std::string &pattern) {
    std::vector<std::string> names;
    ffblk b;
    for (int r = findfirst(pattern.c_str(), &b, 0x23); r == 0; r = findnext(&b)) names.push_back(b.ff_name);
    return names;
}

TEST(fnsplit, splitsIntoDriveDirectoryNameAndExtension) {
    // The four parts joined together give the path back unchanged. Either slash ends the
    // directory, and only the last dot after it starts the extension: "/a/b.c/file" has none, and
    // "x.tar.gz" splits into "x.tar" and ".gz".
    struct row { const char *path, *drive, *dir, *name, *ext; } rows[] = {
        {"C:\\DOCS\\PICTURE.DEB", "C:", "\\DOCS\\", "PICTURE", ".DEB"},
        {"DEMO.TXT", "", "", "DEMO", ".TXT"},
        {"DEMO", "", "", "DEMO", ""},
        {"samples/*.*", "", "samples/", "*", ".*"},
        {"/a/b.c/file", "", "/a/b.c/", "file", ""},
        {"dir\\sub/x.tar.gz", "", "dir\\sub/", "x.tar", ".gz"},
        {"a-very-long-host-name-kept-whole.presentation", "", "", "a-very-long-host-name-kept-whole", ".presentation"},
        {"../up", "", "../", "up", ""},
        {"", "", "", "", ""},
    };
    for (const row &r : rows) {
        char drive[MAXDRIVE], dir[MAXDIR], name[MAXFILE], ext[MAXEXT];
        fnsplit(r.path, drive, dir, name, ext);
        EXPECT_STREQ(drive, r.drive) << r.path;
        EXPECT_STREQ(dir, r.dir) << r.path;
        EXPECT_STREQ(name, r.name) << r.path;
        EXPECT_STREQ(ext, r.ext) << r.path;
    }
}

TEST(fnsplit, reportsWildcards) {
    // Parts the caller does not want may be null. The result is a set of flags, so the test masks
    // out WILDCARDS and ignores the rest.
    EXPECT_TRUE(fnsplit("x/*.DEB", nullptr, nullptr, nullptr, nullptr) & WILDCARDS);
    EXPECT_FALSE(fnsplit("x/a.DEB", nullptr, nullptr, nullptr, nullptr) & WILDCARDS);
}

// Each test gets its own scratch directory and a fresh headless host; no text mode is needed for
// file access.
class files : public ::testing::Test {
protected:
    scratch dir;
    void SetUp() override { hl::install(); }
};

TEST_F(files, searchMatchesWithoutCaseInNameOrder) {
    // d.det and e.debx are near misses: an extension must match as a whole, not just by its
    // beginning. The directory made below has a matching name and must still be left out.
    for (const char *n : {"b.deb", "A.DEB", "c.Deb", "d.det", "e.debx", ".hidden.deb"}) dir.write(n, "x");
    mkdir(dir.file("dir.deb").c_str(), 0755);
    EXPECT_EQ(findall(dir.path() + "/*.DEB"),
              (std::vector<std::string>{".hidden.deb", "A.DEB", "b.deb", "c.Deb"}))
        << "regular files only, hidden ones too, sorted without case";
    // One '?' stands for at most one character, so ".hidden" drops out. The backslash before it
    // works as a separator like the slash.
    EXPECT_EQ(findall(dir.path() + "\\?.deb"), (std::vector<std::string>{"A.DEB", "b.deb", "c.Deb"}));
    EXPECT_EQ(findall(dir.path() + "/B.DEB"), (std::vector<std::string>{"b.deb"}));
}

TEST_F(files, searchQuestionMarkMatchesOneOrNoneAtTheEnd) {
    for (const char *n : {"ab.deb", "a.deb", "abc.deb"}) dir.write(n, "x");
    // In "a.deb" the name part has run out when '?' is reached, so it matches nothing there.
    // "abc.deb" has one character too many.
    EXPECT_EQ(findall(dir.path() + "/a?.deb"), (std::vector<std::string>{"a.deb", "ab.deb"}));
}

// A typed pattern with many stars meets every name of the directory: the
// match takes time in proportion to name and pattern, not one that grows
// sevenfold with each "*a" (this case took minutes).
TEST_F(files, searchWithManyStarsIsPrompt) {
    std::string name(60, 'a');
    dir.write(name + ".DEB", "x");
    dir.write(name + "b.deb", "x");
    std::string stars;
    for (int i = 0; i < 12; i++) stars += "*a";
    // No name holds a "c", so a backtracking matcher would have to try every way of sharing 60
    // letters among the stars before giving up.
    EXPECT_EQ(findall(dir.path() + "/" + stars + "*c.DEB"), std::vector<std::string>{});
    EXPECT_EQ(findall(dir.path() + "/" + stars + "*b.DEB"), std::vector<std::string>{name + "b.deb"});
    EXPECT_EQ(findall(dir.path() + "/" + stars + ".DEB"), std::vector<std::string>{name + ".DEB"});
}

// The DOS rules, checked against their plain recursive statement on many
// small patterns and names: parts apart, '*' any run, '?' one character or
// none once the part has run out, letters without case.
bool refpart(const std::string &p, size_t i, const std::string &s, size_t j) {
    // A used-up pattern matches only if the name is used up too; otherwise "a" would match "ab".
    if (i == p.size()) return j == s.size();
    if (p[i] == '*') {
        // k runs from the end of the name down to j, so '*' may take everything or nothing. The
        // test comes before the decrement: with size 3 and j = 1 the body sees 3, 2 and 1.
        for (size_t k = s.size() + 1; k-- > j;)
            if (refpart(p, i + 1, s, k)) return true;
        return false;
    }
    // At the end of the part j stays where it is, so the '?' is spent without a character.
    if (p[i] == '?') return refpart(p, i + 1, s, j < s.size() ? j + 1 : j);
    return j < s.size() && tolower(p[i]) == tolower(s[j]) && refpart(p, i + 1, s, j + 1);
}

bool refmatch(const std::string &p, const std::string &s) {
    auto split = [](const std::string &n) {
        size_t dot = n.rfind('.');
        // A dot in first place does not start an extension: ".ab" is all name. A name without an
        // extension gets an empty one, which "*" matches and "b" does not.
        if (dot == std::string::npos || dot == 0) return std::make_pair(n, std::string());
        return std::make_pair(n.substr(0, dot), n.substr(dot + 1));
    };
    auto [pn, px] = split(p);
    auto [sn, sx] = split(s);
    return refpart(pn, 0, sn, 0) && refpart(px, 0, sx, 0);
}

TEST_F(files, searchAgreesWithTheRulesOnManyPatterns) {
    // The fixed seed makes a failing pattern come up again on the next run.
    std::mt19937 rng(7);
    auto word = [&](const char *alphabet, size_t most) {
        std::string w;
        size_t n = rng() % (most + 1);
        for (size_t i = 0; i < n; i++) w += alphabet[rng() % strlen(alphabet)];
        return w;
    };
    std::vector<std::string> names;
    while (names.size() < 40) {
        // About one name in three has no dot at all. An empty word after the dot is possible too,
        // giving names such as "ab.".
        std::string n = word("abAB", 5) + (rng() % 3 ? "." + word("abB", 3) : "");
        // Names that differ only in case are skipped, since they would be one file on a host that
        // ignores case. The empty name and "." cannot be created as files.
        if (n.empty() || n == "." || std::find_if(names.begin(), names.end(), [&](const std::string &m) {
                                         return strcasecmp(m.c_str(), n.c_str()) == 0;
                                     }) != names.end())
            continue;
        names.push_back(n);
        dir.write(n, "x");
    }
    size_t matched = 0;
    for (int round = 0; round < 400; round++) {
        std::string pattern = word("ab*?", 6) + (rng() % 3 ? "." + word("ab*?", 3) : "");
        if (pattern.empty()) continue;
        std::vector<std::string> want;
        for (const std::string &n : names)
            if (refmatch(pattern, n)) want.push_back(n);
        // The same order the search promises: without case first, then by bytes.
        std::sort(want.begin(), want.end(), [](const std::string &a, const std::string &b) {
            int c = strcasecmp(a.c_str(), b.c_str());
            return c != 0 ? c < 0 : a < b;
        });
        EXPECT_EQ(findall(dir.path() + "/" + pattern), want) << "pattern " << pattern;
        matched += want.size();
    }
    // If hardly any pattern matched, two empty lists would agree in nearly every round and the
    // comparison would prove little.
    EXPECT_GT(matched, 1000u) << "the patterns meet the names often enough to tell";
}

TEST_F(files, searchFindsNothingForDrivesAndMissingDirectories) {
    dir.write("a.deb", "x");
    // A drive letter has no counterpart on the host, so the search ends empty instead of looking
    // in the current directory.
    EXPECT_TRUE(findall("C:\\*.DEB").empty());
    EXPECT_TRUE(findall(dir.path() + "/nowhere/*.DEB").empty());
    EXPECT_TRUE(findall(dir.path() + "/*.XYZ").empty());
}

TEST_F(files, searchResolvesDirectoriesWithoutCase) {
    mkdir(dir.file("Show").c_str(), 0755);
    dir.write("Show/a.deb", "x");
    EXPECT_EQ(findall(dir.path() + "/SHOW/*.DEB"), (std::vector<std::string>{"a.deb"}));
}

TEST_F(files, textModeDropsCarriageReturnsAndEndsAtCtrlZ) {
    // The carriage returns go, even two in a row, and reading stops at the 0x1A, so "hidden" is
    // never seen.
    dir.write("t.det", std::string("one\r\ntwo\r\r\n\x1Ahidden\n", 19));
    FILE *f = dosfopen(dir.file("T.DET").c_str(), "rt");
    ASSERT_NE(f, nullptr) << "a derived upper-case name opens the lower-case file";
    char buf[64];
    std::string all;
    while (fgets(buf, sizeof buf, f)) all += buf;
    fclose(f);
    EXPECT_EQ(all, "one\ntwo\n");
}

TEST_F(files, binaryModeReadsEveryByte) {
    // The explicit length is needed because the data holds a zero byte, where a plain C string
    // would end.
    std::string bytes("\r\n\x1A\0z", 5);
    dir.write("b.deb", bytes);
    FILE *f = dosfopen(dir.file("b.deb").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8];
    // The buffer has room for 8 bytes, so a count of 5 shows that nothing was dropped and nothing
    // added.
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 5u);
    fclose(f);
    EXPECT_EQ(std::string(buf, 5), bytes);
}

TEST_F(files, onlyRegularFilesOpen) {
    mkdir(dir.file("d.det").c_str(), 0755);
    // On Linux a plain fopen can open a directory for reading and fail only at the first read, so
    // dosfopen must refuse it itself.
    EXPECT_EQ(dosfopen(dir.file("d.det").c_str(), "rt"), nullptr);
    ASSERT_EQ(mkfifo(dir.file("f.deb").c_str(), 0644), 0);
    EXPECT_EQ(dosfopen(dir.file("f.deb").c_str(), "rb"), nullptr) << "a FIFO must not block the open";
    EXPECT_EQ(dosfopen(dir.file("missing.det").c_str(), "rt"), nullptr);
    EXPECT_EQ(dosfopen("C:\\X.DET", "rt"), nullptr);
    EXPECT_EQ(dosfopen(dir.file("w.det").c_str(), "w"), nullptr) << "the programs write no files";
}

// The text filter works on blocks; CRs and a Ctrl-Z at block edges and in
// long files must come out the same as byte by byte.
TEST(textfilter, crAndCtrlZAnywhereInALongFile) {
    scratch dir;
    con::headless::install();
    // The positions cover an empty text, a Ctrl-Z right after the first byte, both sides of the
    // 16384-byte edge and one far into the file. npos never equals i, so that round has no Ctrl-Z.
    for (size_t zat : {size_t(0), size_t(1), size_t(16383), size_t(16384), size_t(40000), std::string::npos}) {
        std::string raw, want;
        for (size_t i = 0; i < 50000; i++) {
            // Every seventh byte is a CR. As 7 does not divide 16384, the CRs fall at different
            // places in successive blocks.
            char c = i % 7 == 0 ? '\r' : static_cast<char>('a' + i % 26);
            if (i == zat) {
                // The Ctrl-Z replaces the byte at zat, and raw goes on to its full 50,000 bytes
                // while want stops growing. Text leaking through after the mark therefore shows up
                // as a difference.
                raw += '\x1A';
                continue;
            }
            raw += c;
            if (zat == std::string::npos || i < zat) {
                if (c != '\r') want += c;
            }
        }
        dir.write("t.det", raw);
        FILE *f = dosfopen(dir.file("t.det").c_str(), "rt");
        ASSERT_NE(f, nullptr);
        std::string got;
        // An int, so that EOF stays distinct from every byte value.
        int c;
        while ((c = fgetc(f)) != EOF) got += static_cast<char>(c);
        fclose(f);
        EXPECT_EQ(got, want) << "Ctrl-Z at " << zat;
    }
}

} // namespace
