// SAUCE, the 128-byte record art files carry at their end, and its comment
// block: read from a file's bytes, and built for the files drift writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drift {

enum : size_t { SAUCEBYTES = 128, COMMENTBYTES = 64 };

struct sauce {
    // character fields as code page 437, trailing spaces and what follows a
    // NUL taken off
    std::string title, author, group;
    std::string date; // CCYYMMDD
    uint32_t filesize = 0;
    uint8_t datatype = 1, filetype = 1;
    uint16_t tinfo1 = 0, tinfo2 = 0, tinfo3 = 0, tinfo4 = 0;
    uint8_t tflags = 0;
    std::string font; // TInfoS
    std::vector<std::string> comments;

    bool ice() const { return (tflags & 1) != 0; }
};

// TFlags bits.
enum : uint8_t { SAUCEICE = 0x01, SPACING8 = 0x02, SPACING9 = 0x04, ASPECTLEGACY = 0x08, ASPECTSQUARE = 0x10 };

struct saucefound {
    sauce record;
    // where the art ends: before the comment block and the 1Ah before it
    size_t artend;
};

// The record at the end of bytes, if the last 128 start with "SAUCE".
std::optional<saucefound> readsauce(std::string_view bytes);

// The comment block (when there are comments, at most 255) and the record,
// ready to follow the art and its 1Ah. Fields are cut to their sizes.
std::string buildsauce(const sauce &s);

// Today as CCYYMMDD, for the date field.
std::string sauceday();

} // namespace drift
