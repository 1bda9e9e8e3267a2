// What the export tests share: running drift export in the process, and
// reading back the pictures it writes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shared/screens.h"
#include "support.h"

namespace exporttest {

struct result {
    int code;
    std::string err;  // standard error
    std::string out;  // standard output
};

// A drift command with these words.
result run(int (*command)(const std::vector<std::string> &), const std::vector<std::string> &args);
// drift export with these words.
result run(const std::vector<std::string> &args);

struct picture {
    int width = 0, height = 0, depth = 0, colortype = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, rows top to bottom
    std::vector<uint32_t> palette;
    std::map<std::string, std::string> text;
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

// A PNG file decoded; width 0 when it cannot be read.
picture readpng(const std::string &path);

// The colour of VGA colour number n.
uint32_t vga(int n);

using testing_support::slurp;

// The demo's screens as lumora shows them.
std::vector<drift::screen> demo(drift::which pick = drift::which::first);

// Whether a file exists.
bool exists(const std::string &path);
// The names in a directory, sorted.
std::vector<std::string> names(const std::string &dir);

} // namespace exporttest
