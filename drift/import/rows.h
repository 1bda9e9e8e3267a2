// JPEG and PNG read by their own libraries, row by row, each row turned
// into light and averaged down as it comes: no start-up of a general
// library's pipeline, and never the whole image in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "import/image.h"

namespace drift {

// What a header tells before any pixel: stored size and EXIF orientation.
struct imagehead {
    int width = 0, height = 0;
    int orient = 1;
};

// The size the rows are wanted at, as stored (the resize after makes the
// exact size): from the header, or a reason to refuse the image.
using rowtarget = std::function<std::string(const imagehead &, int &tw, int &th)>;

// The rows averaged down by whole factors to no less than the target:
// linear light, 16 bits, RGB, colours weighted by their opacity (over
// black).
struct shrunk {
    imagehead head;
    int width = 0, height = 0;
    std::vector<uint16_t> px;
};

enum class rowsread { done, refused, failed, elsewhere };

// Reads a JPEG (grey or colour) or a PNG (not interlaced). elsewhere: a
// kind these readers leave to the general library (CMYK, interlaced);
// refused: the target's reason in error; failed: the library's.
rowsread readrows(const std::string &path, imagekind kind, const rowtarget &target, shrunk &out, std::string &error);

} // namespace drift
