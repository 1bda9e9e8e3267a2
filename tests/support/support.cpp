/*
 * Builds the files and images that tests feed to the programs, and turns video memory back into
 * text and attributes to compare. Images and screens share one layout: 80 by 25 cells, character
 * byte then attribute byte, 160 bytes to a row.
 */
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "console.h"
#include "tty.h"

namespace testing_support {

scratch::scratch() {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/dptest.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    dir = tmpl;
}

scratch::~scratch() {
    // With an error code, a failed removal does not throw out of the destructor, which would end
    // the test program.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void scratch::write(const std::string &name, const std::string &bytes) const {
    std::ofstream out(file(name), std::ios::binary);
    out << bytes;
}

void scratch::writeimage(const std::string &name, const std::vector<unsigned char> &image) const {
    std::string bytes = "HEADER!";
    bytes.append(reinterpret_cast<const char *>(image.data()), image.size());
    write(name, bytes);
}

std::vector<unsigned char> solidimage(unsigned char ch, unsigned char attr) {
    std::vector<unsigned char> v(4000);
    for (int i = 0; i < 2000; i++) {
        v[2 * i] = ch;
        v[2 * i + 1] = attr;
    }
    return v;
}

std::vector<unsigned char> patternimage(int salt) {
    std::vector<unsigned char> v(4000);
    for (int i = 0; i < 2000; i++) {
        // With salt 1, cell 0 is 'B' in attribute 1 and cell 25 wraps to 'A' in attribute 26.
        v[2 * i] = static_cast<unsigned char>('A' + (i + salt) % 26);
        v[2 * i + 1] = static_cast<unsigned char>((i + salt) % 256);
    }
    return v;
}

std::string rowtext(const unsigned char *v, int row, int c1, int c2) {
    std::string s;
    // Row 3, column 5 is at byte 2 * 160 + 4 * 2 = 328.
    for (int c = c1; c <= c2; c++) s += static_cast<char>(v[(row - 1) * 160 + (c - 1) * 2]);
    return s;
}

std::vector<unsigned char> rowattrs(const unsigned char *v, int row, int c1, int c2) {
    std::vector<unsigned char> a;
    for (int c = c1; c <= c2; c++) a.push_back(v[(row - 1) * 160 + (c - 1) * 2 + 1]);
    return a;
}

std::string picture(const unsigned char *v, int left, int top, int right, int bottom) {
    std::string s;
    for (int r = top; r <= bottom; r++) {
        s += rowtext(v, r, left, right);
        if (r < bottom) s += '\n';
    }
    return s;
}

unsigned char *vram() { return MK_FP(0xB800, 0); }

std::string pc(const std::string &utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many continuation bytes follow, each adding six bits: E2 94 8C
        // gives 2, then 0x94, then U+250C.
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
        char32_t u = more == 0 ? c : more == 1 ? c & 0x1F : more == 2 ? c & 0x0F : c & 0x07;
        for (int k = 1; k <= more; k++) u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<size_t>(more) + 1;
        int code = u < 0x80 ? static_cast<int>(u) : -1;
        // ASCII already has its code and skips this search; the table is consulted just for codes
        // outside 0x20 to 0x7E, and the first match wins.
        for (int k = 1; k < 256 && code < 0; k++)
            if ((k < 0x20 || k >= 0x7F) && con::tty::cp437[k] == u) code = k;
        if (code < 0) throw std::runtime_error("no code page 437 glyph for U+" + std::to_string(u));
        out += static_cast<char>(code);
    }
    return out;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace testing_support
