// The canvas every importer reads into: W columns by as many rows as the
// art uses, each cell a code page 437 character and a VGA attribute, with
// what the file says about itself and what could not be kept.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/page.h"

namespace drift {

// Bounds of a canvas; cells beyond them are dropped and reported.
enum : int { MAXWIDTH = 1024, MAXHEIGHT = 10000 };

struct cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const cell &) const = default;
};

// One kind of loss: "14 rows below row 25 not in the page (use --split)"
// is what "rows below row 25 not in the page", 14 and "use --split".
// A count of 0 means the loss has no count ("palette dropped").
struct loss {
    std::string what;
    uint64_t count = 0;
    std::string hint;
    std::string text() const;
};

class canvas {
public:
    // width is clamped to 1..MAXWIDTH; a wider one is reported.
    explicit canvas(int width = PAGECOLS);

    int width() const { return w; }
    int height() const { return h; }

    // Cells are addressed from 0 at the top left. Reading outside the
    // canvas gives a blank cell.
    cell at(int x, int y) const;
    // Writes a cell, growing the canvas downwards; false (and counted as
    // dropped) outside the bounds.
    bool put(int x, int y, cell c);
    // Makes the canvas at least rows high (at most MAXHEIGHT).
    void grow(int rows);
    // Cells x.. of row y set to c, to the end of the row.
    void clearrow(int y, int x, cell c);
    // Every cell of rows y.. of the canvas so far set to c.
    void clearbelow(int y, cell c);
    void clearall(cell c) { clearbelow(0, c); }

    // The 80x25 window with its top left cell at (x, y), as a .DEB body;
    // outside the canvas cells are blank.
    page pageat(int x, int y) const;
    // Losses of showing only that window: rows and columns with content
    // outside it, with the option that shows them.
    std::vector<loss> pageloss(int x, int y, bool splitting) const;
    // Whether any cell uses attribute bit 7.
    bool usesbit7() const;

    // Adds n to the loss called what (a new one when absent).
    void lose(std::string_view what, uint64_t n = 0, std::string_view hint = {});

    bool ice = false; // attribute bit 7 is a bright background, not blink
    std::string title, author, group, date;
    std::vector<loss> losses;
    // cells dropped beyond MAXHEIGHT; reported by finish()
    uint64_t dropped = 0;
    // Turns counters kept during import into entries of losses.
    void finish();

private:
    bool blank(cell c) const;
    // Clearing the rows below a row costs nothing per row: a row written
    // before the newest clear that covers it reads as that clear's cell
    // until it is written again, so a file of nothing but clears stays
    // fast. Clears newer ones supersede are dropped, so from and stamp
    // both rise along the list.
    struct clear {
        int from;
        uint32_t stamp;
        cell fill;
    };
    const clear *covering(int y) const;
    // Row y's cells as they read, or null when a clear covers the whole
    // row, with its cell in fill: one look at the clears for a whole row.
    const cell *row(int y, cell *fill) const;
    // Whether a row's w cells are all as never written.
    bool untouched(const cell *cs) const;
    void fresh(int y);
    int w, h = 0;
    std::vector<cell> cells;
    std::vector<uint32_t> stamps; // of each row: when it was last made real
    std::vector<clear> clears;
    uint32_t now = 0;
};

} // namespace drift
