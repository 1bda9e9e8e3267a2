// SAUCE records: read from the end of a file, built for exports.
#include <gtest/gtest.h>

#include "art.h"
#include "shared/sauce.h"

using namespace drift;

TEST(sauce, aBuiltRecordReadsBackWithItsComments) {
    sauce s;
    s.title = "Harbour at dusk";
    s.author = "mara";
    s.group = "driftwood";
    s.date = "20261222";
    s.filesize = 4000;
    s.datatype = 5;
    s.filetype = 40;
    s.tinfo1 = 80;
    s.tinfo2 = 25;
    s.tflags = SAUCEICE | SPACING9 | ASPECTLEGACY;
    s.font = "IBM VGA";
    s.comments = {"first comment", "second"};
    std::string built = buildsauce(s);
    ASSERT_EQ(built.size(), 5 + 2 * COMMENTBYTES + SAUCEBYTES);
    // The 0x1A stands between art and record; artend must come out as 4000, so it is not counted
    // as art.
    std::string file = std::string(4000, 'x') + "\x1a" + built;
    auto f = readsauce(file);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->artend, 4000u);
    const sauce &r = f->record;
    EXPECT_EQ(r.title, s.title);
    EXPECT_EQ(r.author, s.author);
    EXPECT_EQ(r.group, s.group);
    EXPECT_EQ(r.date, s.date);
    EXPECT_EQ(r.filesize, 4000u);
    EXPECT_EQ(r.datatype, 5);
    EXPECT_EQ(r.filetype, 40);
    EXPECT_EQ(r.tinfo1, 80);
    EXPECT_EQ(r.tinfo2, 25);
    // The three flags combined, written as a number so that a changed constant fails here.
    EXPECT_EQ(r.tflags, 0x0D);
    EXPECT_TRUE(r.ice());
    EXPECT_EQ(r.font, "IBM VGA");
    EXPECT_EQ(r.comments, s.comments);
}

TEST(sauce, theRecordsBytesAreWhereTheFormatPutsThem) {
    sauce s;
    s.title = "T";
    // Four different bytes make the order visible: the lowest, 04, is stored first.
    s.filesize = 0x01020304;
    s.tinfo1 = 0x0150;
    s.tflags = 0x11;
    // Longer than the 22-byte field, so it must be cut to 21 letters and a NUL.
    s.font = std::string(30, 'f');
    std::string b = buildsauce(s);
    ASSERT_EQ(b.size(), SAUCEBYTES);
    EXPECT_EQ(b.substr(0, 7), "SAUCE00");
    EXPECT_EQ(b.substr(7, 35), "T" + std::string(34, ' '));
    EXPECT_EQ(b.substr(90, 4), "\x04\x03\x02\x01");
    EXPECT_EQ(b.substr(96, 2), std::string("\x50\x01", 2));
    EXPECT_EQ(b[104], '\0');
    EXPECT_EQ(b[105], '\x11');
    // the font name keeps its terminating NUL
    EXPECT_EQ(b.substr(106, 22), std::string(21, 'f') + '\0');
}

TEST(sauce, fieldsEndAtANulAndGarbageAfterItIsIgnored) {
    std::string rec = buildsauce(sauce{});
    // The explicit 15 carries the literal past its NUL. Without it only "Title" would be copied,
    // and the 35-byte field would shrink and shift all that follows.
    rec.replace(7, 35, std::string("Title\0junk junk", 15) + std::string(20, '#'));
    auto f = readsauce("art" + rec);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->record.title, "Title");
    // No 0x1A comes before this record, and the art still ends where the record begins.
    EXPECT_EQ(f->artend, 3u);
}

TEST(sauce, noRecordOrACommentBlockThatIsNotThere) {
    EXPECT_FALSE(readsauce("SAUCE00 too short"));
    EXPECT_FALSE(readsauce(std::string(200, 'x')));
    // a record announcing comments that do not stand before it
    sauce s;
    std::string rec = buildsauce(s);
    // Byte 104 is the comment count. Ten bytes of art cannot hold three comments, so the record is
    // accepted without them and the art keeps its full length.
    rec[104] = 3;
    auto f = readsauce(std::string(10, 'a') + rec);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->record.comments.empty());
    EXPECT_EQ(f->artend, 10u);
}
