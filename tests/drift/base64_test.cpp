// The pages carry fonts, players and pairs as base64: every padding case.
#include <gtest/gtest.h>

#include "shared/pagetext.h"

TEST(base64, paddingOfEveryRemainder) {
    struct row { const char *in, *out; } rows[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const row &r : rows) EXPECT_EQ(drift::base64(r.in), r.out) << '"' << r.in << '"';
    EXPECT_EQ(drift::base64(std::string("\xff\xfe\x00", 3)), "//4A") << "high bytes and a NUL";
}
