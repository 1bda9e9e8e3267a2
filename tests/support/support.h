// Shared test helpers: scratch directories with document pairs, and
// screen pictures to compare video memory with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A scratch directory that is removed with everything in it.
class scratch {
public:
    scratch();
    ~scratch();
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
    const std::string &path() const { return dir; }
    std::string file(const std::string &name) const { return dir + "/" + name; }
    // Writes bytes as they are (no translation).
    void write(const std::string &name, const std::string &bytes) const;
    // A .DEB: 7 header bytes, then the 4000 image bytes.
    void writeimage(const std::string &name, const std::vector<unsigned char> &image) const;

private:
    std::string dir;
};

// A screen image whose every cell is ch in attr.
std::vector<unsigned char> solidimage(unsigned char ch, unsigned char attr);
// A screen image where cell k holds character 'A' + k % 26 and attribute
// k % 256 (every cell different from its neighbours).
std::vector<unsigned char> patternimage(int salt = 0);

// The characters of screen row r (1-based), columns c1..c2, from vram.
std::string rowtext(const unsigned char *vram, int row, int c1 = 1, int c2 = 80);
// The attribute bytes of the same cells.
std::vector<unsigned char> rowattrs(const unsigned char *vram, int row, int c1 = 1, int c2 = 80);
// UTF-8 text as the code page 437 bytes that show it, for pictures
// written the way they look; throws on a character the page lacks.
std::string pc(const std::string &utf8);

// A rectangle as text rows joined with '\n', for readable failures.
std::string picture(const unsigned char *vram, int left, int top, int right, int bottom);

// A file's bytes as they are; empty when it cannot be read.
std::string slurp(const std::string &path);

// The console's video memory.
unsigned char *vram();

} // namespace testing_support
