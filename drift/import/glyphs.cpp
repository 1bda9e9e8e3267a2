/*
 * Measures how much ink each candidate glyph puts in each part of its cell, for matching against a
 * picture. Candidates are first sorted from plain shapes to letters, then counted part by part. A
 * glyph whose counts were already seen is skipped, so the sort decides which of several lookalikes
 * is kept.
 */
#include "import/glyphs.h"

#include <algorithm>
#include <map>
#include <string>

namespace drift {

namespace {

// The order matters: a glyph's index here is its plainness.
const uint8_t blockglyphs[] = {0x20, 0xDB, 0xDF, 0xDC, 0xDD, 0xDE, 0xB0, 0xB1, 0xB2};

// Letters, digits and the marks that read as text (currency, section and
// paragraph signs, @ # $ % & ?).
bool isletter(uint8_t c) {
    static const std::string marks("\x14\x15@#$%&?!", 9);
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0xA8) ||
           (c >= 0xAB && c <= 0xAD) || (c >= 0xE0 && c <= 0xEE) || marks.find(static_cast<char>(c)) != std::string::npos;
}

// Lower is plainer: a photo should be drawn with shapes, not words.
int plainness(uint8_t c) {
    for (size_t i = 0; i < sizeof blockglyphs; i++)
        if (blockglyphs[i] == c) return static_cast<int>(i);
    if (c >= 0xB3 && c <= 0xDA) return 100 + c; // lines
    // Other symbols reach at most 300 + 255 = 555, so letters, from 600, sort after them all.
    if (isletter(c)) return 600 + c;
    return 300 + c;
}

} // namespace

glyphset glyphshapes(const font &f, glyphchoice which, int cols, int rows) {
    glyphset set;
    set.cols = cols;
    set.rows = rows;
    // If cols did not divide 9, pixels would fall outside their row of parts: cols 2 gives pw 4,
    // and x 8 lands in part 2.
    int pw = 9 / cols, ph = 16 / rows;
    std::vector<uint8_t> order;
    if (which == glyphchoice::blocks)
        order.assign(std::begin(blockglyphs), std::end(blockglyphs));
    else
        for (int c = 0; c < 256; c++) order.push_back(static_cast<uint8_t>(c));
    std::stable_sort(order.begin(), order.end(), [](uint8_t a, uint8_t b) { return plainness(a) < plainness(b); });
    std::map<std::vector<int>, bool> seen; // ink counts of each part
    for (uint8_t c : order) {
        std::vector<int> counts(static_cast<size_t>(cols * rows), 0);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 9; x++)
                if (f.pixel(c, x, y)) counts[static_cast<size_t>((y / ph) * cols + x / pw)]++;
        // The key is the counts, not the pixels: glyphs that differ only within a part count as
        // one shape.
        if (!seen.emplace(counts, true).second) continue;
        glyphshape g;
        g.ch = c;
        g.letter = isletter(c);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 9; x++) g.ink[y][x] = f.pixel(c, x, y) ? 1 : 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 9; x++) g.ink[y][x] = f.pixel(c, x, y) ? 1 : 0;
        for (int n : counts) {
            // With 3 by 4 parts of 12 pixels each, 6 inked give a cover of 0.5, adding 0.5 to s1
            // and 0.25 to s2.
            float v = static_cast<float>(n) / static_cast<float>(pw * ph);
            g.cover.push_back(v);
            g.inked.push_back(static_cast<uint8_t>(n));
            g.s1 += v;
            g.s2 += v * v;
        }
        set.glyphs.push_back(std::move(g));
    }
    return set;
}

} // namespace drift
