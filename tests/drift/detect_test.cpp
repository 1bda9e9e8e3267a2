// Which format a file is: signatures, SAUCE types, extensions, else ANSI.
#include <gtest/gtest.h>

#include "art.h"

using namespace drift;

// Checks how the format of a file is chosen from its bytes and its name, and when that choice is
// only a guess. The first test sets the order of the evidence: a signature, then the SAUCE type,
// then the extension, then valid UTF-8, and ANSI when nothing else fits. The second covers the
// exceptions around screen dumps, whose first byte can also be ordinary art. The last two cover
// the report of a guess with its test for binary junk, and the names of the formats.
TEST(detect, signaturesThenSauceThenExtensionThenAnsi) {
    auto typed = [](int data, int file) {
        sauce s;
        s.datatype = static_cast<uint8_t>(data);
        s.filetype = static_cast<uint8_t>(file);
        return arttest::withsauce("xx", s);
    };
    struct row {
        std::string bytes;
        const char *name;
        format want;
    } rows[] = {
        {"XBIN\x1a\x50\x00", "art.ans", format::xb},
        {"\x04\x31\x2e\x34rest", "x", format::idf},
        {"\x04\x31\x2e\x33rest", "x", format::idf},
        {std::string("\xfd\x00\xb8\x00\x00\x04\x00" "abcd", 11), "x", format::bsave},
        {std::string("\xfd\x00\xb0\x00\x00\x04\x00" "abcd", 11), "x.bin", format::bsave},
        // a header whose length does not fit is not BSAVE
        {std::string("\xfd\x00\xb8\x00\x00\xa0\x0f" "abcd", 11), "x", format::ans},
        {typed(5, 40), "x.ans", format::bin},
        {typed(6, 0), "x", format::xb},
        {typed(1, 1), "x.bin", format::ans},
        {typed(1, 4), "x", format::pcboard},
        {typed(1, 5), "x", format::avatar},
        {"plain", "ART.BIN", format::bin},
        {"plain", "dir.d/pic.Adf", format::adf},
        {"plain", "a.idf", format::idf},
        {"plain", "a.pcb", format::pcboard},
        {"plain", "a.avt", format::avatar},
        {"plain", "a.xb", format::xb},
        {"plain", "a.utf8", format::utf8},
        {"plain", "a.DEB", format::bsave},
        {"plain", "noextension", format::ans},
        {"caf\xc3\xa9 \xe2\x94\x80", "capture", format::utf8},
        {"\xdb\xdb\xb0 art", "capture", format::ans},
        // cells that happen to pair up as UTF-8 are not text
        {std::string("\xdb\x9e\x00\x07\xdb\x9e", 6), "cells", format::ans},
    };
    for (const row &r : rows) EXPECT_EQ(formatname(detect(r.bytes, r.name)), formatname(r.want)) << r.name;
}

TEST(detect, aScreenDumpNeedsItsWholeHeaderAndATextNameWins) {
    std::string body(4000, '\xb0');
    // The six bytes after FDh are segment, offset and length, low byte first. They hold zeros,
    // hence the explicit length. A0 0F is 0FA0h = 4000, the size of the body; segments B800h and
    // B000h with offset 0 are accepted.
    auto header = [&](const char *six) { return "\xfd" + std::string(six, 6) + body; };
    // A record for raw cells outranks both the header and the .ans name in the table below.
    sauce binrecord;
    binrecord.datatype = 5;
    binrecord.filetype = 40;
    struct row {
        std::string bytes;
        const char *name;
        format want;
    } rows[] = {
        {header("\x00\xb8\x00\x00\xa0\x0f"), "pic", format::bsave},
        {header("\x00\xb0\x00\x00\xa0\x0f"), "pic", format::bsave},
        // FDh is the shade glyph: art that starts with it is art
        {header("\xfd\xfd\xfd\xfd  "), "pic", format::ans},
        {header("\x00\xb9\x00\x00\xa0\x0f"), "pic", format::ans},
        {header("\x00\xb8\x10\x00\xa0\x0f"), "pic", format::ans},
        {header("\x00\xb8\x00\x00\xff\xff"), "pic", format::ans},
        // a text format's name wins over a header, unless SAUCE says otherwise
        {header("\x00\xb8\x00\x00\xa0\x0f"), "pic.ans", format::ans},
        {header("\x00\xb8\x00\x00\xa0\x0f"), "PIC.ASC", format::ans},
        {header("\x00\xb8\x00\x00\xa0\x0f"), "pic.nfo", format::ans},
        {header("\x00\xb8\x00\x00\xa0\x0f"), "file_id.diz", format::ans},
        {header("\x00\xb8\x00\x00\xa0\x0f"), "pic.txt", format::ans},
        {arttest::withsauce(header("\x00\xb8\x00\x00\xa0\x0f"), binrecord), "pic.ans", format::bin},
        {"caf\xc3\xa9", "notes.txt", format::utf8},
    };
    // Formats are compared by name so that a failure prints words.
    for (const row &r : rows) EXPECT_EQ(formatname(detect(r.bytes, r.name)), formatname(r.want)) << r.name;
}

TEST(detect, onlyAGuessAtAnsiIsCheckedForJunk) {
    // 60 of these 64 bytes are zeros, far over the tenth that still passes as art.
    std::string junk = std::string("\x7f" "ELF", 4) + std::string(60, '\0');
    sauce s = arttest::textrecord(80);
    // The two results are independent: an extension or a SAUCE record makes the format more than a
    // guess, but the bytes are junk either way. In the escape row 7 of 16 bytes are controls, yet
    // it passes, so the controls that art uses are not counted.
    struct row {
        std::string bytes;
        const char *name;
        bool guessed, binary;
    } rows[] = {
        {junk, "ls", true, true},
        {junk, "ls.ans", false, true},
        {arttest::withsauce(junk, s), "ls", false, true},
        {"\x1b[1;31mred\r\n\t\x0c\x08\x1a", "art", true, false},
        {std::string(90, 'x') + std::string(10, '\x01'), "art", true, false},  // a tenth is art's own
        {std::string(89, 'x') + std::string(11, '\x01'), "art", true, true},
        {std::string(5000, 'x') + std::string(4000, '\0'), "art", true, false},   // past the first 4 KB
    };
    for (const row &r : rows) {
        // Reset for every row, so that no result carries over from the one before.
        bool guessed = false;
        detect(r.bytes, r.name, &guessed);
        EXPECT_EQ(guessed, r.guessed) << r.name;
        EXPECT_EQ(lookslikebinary(r.bytes), r.binary) << r.bytes.size();
    }
}

TEST(detect, namesOfFormat) {
    for (const char *n : {"ans", "bin", "bsave", "xb", "adf", "idf", "pcboard", "avatar", "utf8"}) {
        auto f = formatnamed(n);
        // Stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(f) << n;
        // Going from name to format and back must give the same name.
        EXPECT_STREQ(formatname(*f), n);
    }
    EXPECT_FALSE(formatnamed("png"));
}
