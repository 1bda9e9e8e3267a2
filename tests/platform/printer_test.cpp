// The printer: what reaches PRN, and the notice when it cannot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

#include "console.h"
#include "headless.h"
#include "host.h"

using namespace testing_support;
namespace hl = con::headless;

namespace {

class printer : public ::testing::Test {
protected:
    scratch dir;
    void SetUp() override {
        hl::install();
        textmode(C80);
    }
    void TearDown() override {
        con::shutdown();
        unsetenv("PRN");
    }
    void print(const std::string &s) {
        // unsigned char keeps 0xFA at 250 as an int, where a signed char would pass a negative
        // number.
        for (unsigned char c : s) putc(c, stdprn);
    }
};

TEST_F(printer, bytesReachPrnUntranslatedAtTheNextWait) {
    setenv("PRN", dir.file("lp").c_str(), 1);
    print(std::string("a\x0B\r\xFA\x0C", 5));
    delay(1);
    print("b");
    delay(1);
    // The literal is split because \x0Cb would read as one hex escape. Six bytes are five from the
    // first wait and one from the second, so the later write must append to the file.
    EXPECT_EQ(slurp(dir.file("lp")), std::string("a\x0B\r\xFA\x0C" "b", 6));
}

TEST_F(printer, aFailingPrintShowsTheNoticeUntilAKey) {
    auto img = patternimage();
    memcpy(vram(), img.data(), 4000);
    unsetenv("PRN");
    print("lost");
    hl::key(KA);
    hl::key(KESC);
    // the notice takes the first key; the second stays for the program
    EXPECT_EQ(bioskey(0), KESC);
    EXPECT_EQ(0, memcmp(vram(), img.data(), 4000)) << "the row is restored";
}

TEST_F(printer, theNoticeLooksLikeTheNoFunctionMessage) {
    setenv("PRN", dir.file("no/such/dir/lp").c_str(), 1);
    print("x");
    std::string text;
    std::vector<unsigned char> attrs;
    hl::onidle([&] {
        if (!text.empty()) return; // the first wait is the notice's
        text = rowtext(vram(), 25, 31, 50);
        attrs = rowattrs(vram(), 25, 31, 50);
    });
    // The keys lie in the future so that the idle callback runs while the notice is still up. It
    // reads 20 cells, columns 31 to 50, exactly the length of the text.
    hl::key(KA, hl::now() + 100000);
    hl::key(KESC, hl::now() + 200000);
    EXPECT_EQ(bioskey(0), KESC);
    // The callback holds references to text and attrs, so it has to go before they do.
    hl::onidle(nullptr);
    EXPECT_EQ(text, " Printer not ready. ");
    std::vector<unsigned char> want(20, 0xCE);
    want.front() = want.back() = 0xCF;
    EXPECT_EQ(attrs, want);
}

} // namespace
