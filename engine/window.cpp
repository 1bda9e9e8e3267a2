// The document window: cells written straight into video memory, one
// document line per window row, and the page number line below.
#include "engine.h"

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dosnames.h"

unsigned char *videobuf;
unsigned char drawattr, boldbit, blinkbit;
int16_t pagenumber;

namespace {

// ANSI colour digits to PC colour numbers
const unsigned char pccolour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// One parameter at p; returns how many characters it examined, never
// counting the line's terminator.
int applyparam(const char *p) {
    int examined = 1;
    unsigned char second = static_cast<unsigned char>(p[1]);
    switch (p[0]) {
    case '0':
        drawattr = static_cast<unsigned char>(docattr & 0xFF);
        boldbit = 0;
        blinkbit = 0;
        break;
    case '1': boldbit = 8; break;
    case '3':
        if (second >= '0' && second <= '7')
            drawattr = static_cast<unsigned char>((drawattr & 0xF0) | pccolour[second - '0']);
        else
            drawattr |= 0x07;
        if (second) examined = 2;
        break;
    case '4':
        if (second >= '0' && second <= '7')
            drawattr = static_cast<unsigned char>((drawattr & 0x0F) | (pccolour[second - '0'] << 4));
        else
            drawattr |= 0x70;
        if (second) examined = 2;
        break;
    case '5': blinkbit = 0x80; break;
    case '7': drawattr = static_cast<unsigned char>((drawattr << 4) | (drawattr >> 4)); break;
    case '8': drawattr = static_cast<unsigned char>(drawattr | (drawattr >> 4)); break;
    default: break;
    }
    drawattr = static_cast<unsigned char>(drawattr | boldbit | blinkbit);
    return examined;
}

// One ESC sequence starting at line[pos]; returns the position after it.
int escape(const char *line, int pos) {
    pos++;
    if (line[pos] == '[' || line[pos] == ';') {
        do {
            pos++;
            if (!line[pos]) break;
            pos += applyparam(line + pos);
        } while (line[pos] == ';');
    }
    if (line[pos] == 'm' || line[pos] == 'M') pos++;
    return pos;
}

// The row's cells in video memory, or null when the row is off the screen.
unsigned char *rowcells(int row) {
    return videobuf && row >= 1 && row <= 25 ? videobuf + (row - 1) * 160 : nullptr;
}

// Spaces in attr for the window cells i..wincols-1 that are on the screen,
// copied from a row of them: most of a window is the blank after its lines.
void blanks(unsigned char *cells, int col, int i, unsigned char attr) {
    if (!cells) return;
    int first = std::max(i, 1 - col), last = std::min<int>(wincols, 81 - col);
    if (first >= last) return;
    static unsigned char row[160];
    static int rowattr = -1;
    if (rowattr != attr) {
        for (int k = 0; k < 80; k++) {
            row[2 * k] = ' ';
            row[2 * k + 1] = attr;
        }
        rowattr = attr;
    }
    memcpy(cells + (col + first - 1) * 2, row, static_cast<size_t>(last - first) * 2);
}

// A screen row's worth of characters and their cells, for putcells.
char stagechars[80];
unsigned char stagecells[160];

// stagechars to stagecells in attr, all 80 at once: fixed places, no
// length to test.
void interleave(unsigned char attr) {
#if defined(__SSE2__)
    const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
    for (int k = 0; k < 80; k += 16) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(stagechars + k));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(stagecells + 2 * k), _mm_unpacklo_epi8(c, attrs));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(stagecells + 2 * k + 16), _mm_unpackhi_epi8(c, attrs));
    }
#else
    for (int k = 0; k < 80; k++) {
        stagecells[2 * k] = static_cast<unsigned char>(stagechars[k]);
        stagecells[2 * k + 1] = attr;
    }
#endif
}

// Window cells i..i+n-1 from text, those that are on the screen: at most
// a screen row, staged through a row of 80 so that the copying in and out
// is two block copies and the rest has no length to test. A cell at a
// time was most of a window's cost.
void putcells(unsigned char *cells, int col, int i, int n, const char *text, unsigned char attr) {
    if (!cells) return;
    int first = std::max(i, 1 - col), last = std::min(std::min(i + n, static_cast<int>(wincols)), 81 - col);
    if (first >= last) return;
    size_t count = static_cast<size_t>(last - first);
    memcpy(stagechars, text + (first - i), count);
    interleave(attr);
    memcpy(cells + (col + first - 1) * 2, stagecells, count * 2);
}

// How many characters from p on, at most limit, are none below 20h; the
// string's end at p + avail or before. Sixteen at a time and four such
// blocks to a test of the length where the machine has the vector unit,
// else eight at a time.
int printable(const char *p, int limit, size_t avail) {
    int n = 0;
    int reach = static_cast<int>(std::min<size_t>(static_cast<size_t>(limit), avail));
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi8(0x1F);
    // the bytes of x below 20h, one bit each
    auto low = [&](const char *at) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, top), x)));
    };
    for (; n + 64 <= reach; n += 64) {
        const char *at = p + n;
        unsigned a = low(at), b = low(at + 16), c = low(at + 32), d = low(at + 48);
        uint64_t all = a | uint64_t{b} << 16 | uint64_t{c} << 32 | uint64_t{d} << 48;
        if (all) return n + std::countr_zero(all);
    }
    for (; n + 16 <= reach; n += 16)
        if (unsigned m = low(p + n)) return n + std::countr_zero(m);
    if (n < reach) {
        // the last few through a block of spaces: no reading past the string
        static char tail[16];
        memset(tail, ' ', sizeof tail);
        memcpy(tail, p + n, static_cast<size_t>(reach - n));
        unsigned m = low(tail);
        return m ? n + std::countr_zero(m) : reach;
    }
    return n;
#else
    if constexpr (std::endian::native == std::endian::little) {
        for (; n + 8 <= reach; n += 8) {
            uint64_t x;
            memcpy(&x, p + n, 8);
            // a byte below 20h sets its top bit here; the lowest such is exact
            uint64_t low = (x - 0x2020202020202020ull) & ~x & 0x8080808080808080ull;
            if (low) return n + std::countr_zero(low) / 8;
        }
    }
    while (n < reach && static_cast<unsigned char>(p[n]) >= 0x20) n++;
    return n;
#endif
}

// At a control character or the line's end: the escapes there are carried
// on, a tab becomes a space and a line end the line's end. Returns where
// the character for the next cell stands, which is the terminator when the
// line has ended.
int settle(char *line, int pos) {
    while (line[pos] == 0x1B) pos = escape(line, pos);
    if (line[pos] == '\t') line[pos] = ' ';
    if (line[pos] == '\n' || line[pos] == '\r') line[pos] = '\0';
    return pos;
}

// A row off the screen only carries its escapes on and changes its tabs
// and line ends: the bytes between them are cells to count, found by the
// C library a vector at a time.
void carrylumora(char *line) {
    int pos = 0;
    for (int i = 0; i < wincols;) {
        int plain = static_cast<int>(strcspn(line + pos, "\x1b\t\n\r"));
        if (plain >= wincols - i) return;
        i += plain;
        pos = settle(line, pos + plain);
        if (!line[pos]) return;
        pos++;
        i++;
    }
}

void drawlumora(int col, int row, char *line) {
    unsigned char *cells = rowcells(row);
    if (!cells) {
        carrylumora(line);
        return;
    }
    size_t len = strlen(line);
    int pos = 0;
    for (int i = 0; i < wincols;) {
        int run = printable(line + pos, wincols - i, len - static_cast<size_t>(pos));
        putcells(cells, col, i, run, line + pos, drawattr);
        pos += run;
        i += run;
        if (i >= wincols) return;
        pos = settle(line, pos);
        if (!line[pos]) {
            // the rest of the row is blank and changes nothing more
            blanks(cells, col, i, drawattr);
            return;
        }
        putcells(cells, col, i, 1, line + pos, drawattr);
        pos++;
        i++;
    }
}

// Line ends in the window's columns become spaces, on the screen and in
// the line. Printing reads a line's first 80 characters and the screen
// its visible ones, so no further; a row off the screen shows nothing.
void drawvespin(int col, int row, char *line) {
    unsigned char *cells = rowcells(row);
    int first = std::max(0, 1 - col), last = std::min<int>(wincols, 81 - col);
    if (!cells || first >= last) first = last = 0;
    size_t reach = static_cast<size_t>(std::clamp<int>(wincols, 0, std::max(80, last)));
    // up to the line's end or reach; a filled line runs far past it
    size_t len = strnlen(line, reach);
    for (int end : {'\n', '\r'})
        for (char *p = line; (p = static_cast<char *>(memchr(p, end, len - static_cast<size_t>(p - line))));) *p++ = ' ';
    if (first >= last) return;
    unsigned char attr = static_cast<unsigned char>(docattr & 0xFF);
    // past the line's end (a window wider than lines are filled) spaces
    int shown = std::min(last, static_cast<int>(len));
    if (first < shown) putcells(cells, col, first, shown - first, line + first, attr);
    if (shown < last) blanks(cells, col, std::max(shown, first), attr);
}

} // namespace

void findvideo(void) {
    struct text_info info;
    textmode(C80);
    gettextinfo(&info);
    if (info.currmode == MONO)
        videobuf = MK_FP(0xB000, 0);
    else if (info.currmode == C80)
        videobuf = MK_FP(0xB800, 0);
}

void drawrow(int16_t col, int16_t row, char *line) {
    if (!line) return;
    if (prog == LUMORA)
        drawlumora(col, row, line);
    else
        drawvespin(col, row, line);
}

namespace {

// Window row i: its document line, or an empty one on the screen.
void pagerow(int16_t top, int i) {
    static char empty[1] = {'\0'};
    int idx = top + i;
    int row = wintop + i;
    char *line = idx >= 0 && idx < MAXLINES && linetable[idx] ? linetable[idx] : nullptr;
    bool onscreen = row >= 1 && row <= 25;
    if (!line) {
        if (!onscreen) return;
        empty[0] = '\0';
        line = empty;
    }
    // an empty or blank line off the screen has nothing to change or carry
    if (!onscreen && (!line[0] || pastdocument(line))) return;
    drawrow(winleft, static_cast<int16_t>(row), line);
}

// Window rows from to to in order. Off the screen, a row past the document
// changes nothing, nor does any after it, for those rows are the table's
// tail: on to the screen's rows, if any are left.
void pagerows(int16_t top, int from, int to, int screenfrom, int screento) {
    for (int i = from; i < to; i++) {
        if (i < screenfrom || i >= screento) {
            int idx = top + i;
            if (idx >= 0 && idx < MAXLINES && pastdocument(linetable[idx])) {
                if (i >= screenfrom) return;
                i = screenfrom - 1;
                continue;
            }
        }
        pagerow(top, i);
    }
}

} // namespace

// Only two runs of window rows do anything: those that hold a document
// line (off the screen they still change the line and, in lumora, carry
// the colour escapes on) and those on the screen. A window of thousands
// of rows costs no more than its lines.
void drawpage(int16_t top) {
    showline(top);
    if (winrows < 1 || wincols < 1) return;
    int linesfrom = std::max(0, -top), linesto = std::min<int>(winrows, MAXLINES - top);
    int screenfrom = std::max(0, 1 - wintop), screento = std::min<int>(winrows, 26 - wintop);
    if (linesfrom >= linesto) linesfrom = linesto = winrows;
    if (screenfrom >= screento) screenfrom = screento = winrows;
    int lo = std::min(linesfrom, screenfrom);
    int hi = linesfrom <= screenfrom ? linesto : screento;
    // the runs in window order: the first, the gap between them skipped
    pagerows(top, lo, hi, screenfrom, screento);
    int from = std::max(hi, std::max(linesfrom, screenfrom));
    int to = std::max(linesto, screento);
    pagerows(top, from, to, screenfrom, screento);

    int16_t n = static_cast<int16_t>(static_cast<int16_t>(top + winrows - 1) / winrows + 1);
    pagenumber = n;
    char text[16];
    int len = snprintf(text, sizeof text, "- %d -", n);
    // a window narrower than the page text shows its start
    int margin = wincols > len ? static_cast<uint16_t>(wincols - len) / 2 : 0;
    if (margin > 1024) margin = 1024;
    static char pageline[1024 + 32];
    int width = wincols > 1024 ? 1024 : wincols;
    memset(pageline, ' ', static_cast<size_t>(margin));
    memcpy(pageline + margin, text, static_cast<size_t>(len));
    int k = margin + len;
    if (k < width) {
        memset(pageline + k, ' ', static_cast<size_t>(width - k));
        k = width;
    }
    pageline[k] = '\0';
    // it carries no escapes: off the screen it changes nothing
    int pagerow = wintop + winrows;
    if (pagerow >= 1 && pagerow <= 25) drawrow(winleft, static_cast<int16_t>(pagerow), pageline);
}
