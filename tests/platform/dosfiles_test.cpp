// DOS names on the host's file system: search, name splitting, opening.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <sys/stat.h>

#include "support.h"

#include "console.h"
#include "headless.h"
#include "host.h"

using namespace testing_support;
namespace hl = con::headless;

namespace {

std::vector<std::string> findall(const std::string &pattern) {
    std::vector<std::string> names;
    ffblk b;
    for (int r = findfirst(pattern.c_str(), &b, 0x23); r == 0; r = findnext(&b)) names.push_back(b.ff_name);
    return names;
}

TEST(fnsplit, splitsIntoDriveDirectoryNameAndExtension) {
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
    EXPECT_TRUE(fnsplit("x/*.DEB", nullptr, nullptr, nullptr, nullptr) & WILDCARDS);
    EXPECT_FALSE(fnsplit("x/a.DEB", nullptr, nullptr, nullptr, nullptr) & WILDCARDS);
}

class files : public ::testing::Test {
protected:
    scratch dir;
    void SetUp() override { hl::install(); }
};

TEST_F(files, searchMatchesWithoutCaseInNameOrder) {
    for (const char *n : {"b.deb", "A.DEB", "c.Deb", "d.det", "e.debx", ".hidden.deb"}) dir.write(n, "x");
    mkdir(dir.file("dir.deb").c_str(), 0755);
    EXPECT_EQ(findall(dir.path() + "/*.DEB"),
              (std::vector<std::string>{".hidden.deb", "A.DEB", "b.deb", "c.Deb"}))
        << "regular files only, hidden ones too, sorted without case";
    EXPECT_EQ(findall(dir.path() + "\\?.deb"), (std::vector<std::string>{"A.DEB", "b.deb", "c.Deb"}));
    EXPECT_EQ(findall(dir.path() + "/B.DEB"), (std::vector<std::string>{"b.deb"}));
}

TEST_F(files, searchQuestionMarkMatchesOneOrNoneAtTheEnd) {
    for (const char *n : {"ab.deb", "a.deb", "abc.deb"}) dir.write(n, "x");
    EXPECT_EQ(findall(dir.path() + "/a?.deb"), (std::vector<std::string>{"a.deb", "ab.deb"}));
}

TEST_F(files, searchFindsNothingForDrivesAndMissingDirectories) {
    dir.write("a.deb", "x");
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
    std::string bytes("\r\n\x1A\0z", 5);
    dir.write("b.deb", bytes);
    FILE *f = dosfopen(dir.file("b.deb").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8];
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 5u);
    fclose(f);
    EXPECT_EQ(std::string(buf, 5), bytes);
}

TEST_F(files, onlyRegularFilesOpen) {
    mkdir(dir.file("d.det").c_str(), 0755);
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
    for (size_t zat : {size_t(0), size_t(1), size_t(16383), size_t(16384), size_t(40000), std::string::npos}) {
        std::string raw, want;
        for (size_t i = 0; i < 50000; i++) {
            char c = i % 7 == 0 ? '\r' : static_cast<char>('a' + i % 26);
            if (i == zat) {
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
        int c;
        while ((c = fgetc(f)) != EOF) got += static_cast<char>(c);
        fclose(f);
        EXPECT_EQ(got, want) << "Ctrl-Z at " << zat;
    }
}

} // namespace
