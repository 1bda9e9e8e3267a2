// The document window: cells written straight into video memory, one
// document line per window row, and the page number line below.
#include "engine.h"

#include "dosnames.h"

unsigned char *videobuf;
unsigned char drawattr, boldbit, blinkbit;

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

void drawlumora(int col, int row, char *line) {
    unsigned char *cells = rowcells(row);
    int pos = 0;
    for (int i = 0; i < wincols; i++) {
        unsigned char ch = static_cast<unsigned char>(line[pos]);
        if (ch < 0x20) {
            while (line[pos] == 0x1B) pos = escape(line, pos);
            if (line[pos] == '\t') line[pos] = ' ';
            if (line[pos] == '\n' || line[pos] == '\r') line[pos] = '\0';
            if (!line[pos]) {
                // the rest of the row is blank and changes nothing more
                blanks(cells, col, i, drawattr);
                return;
            }
            ch = static_cast<unsigned char>(line[pos]);
        }
        pos++;
        int c = col + i;
        if (cells && c >= 1 && c <= 80) {
            cells[(c - 1) * 2] = ch;
            cells[(c - 1) * 2 + 1] = drawattr;
        }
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
    size_t len = 0;
    // up to the line's end or reach, line ends made spaces on the way
    for (;;) {
        len += strcspn(line + len, "\n\r");
        if (len >= reach || !line[len]) break;
        line[len++] = ' ';
    }
    len = std::min(len, reach);
    if (first >= last) return;
    unsigned char attr = static_cast<unsigned char>(docattr & 0xFF);
    // past the line's end (a window wider than lines are filled) spaces
    int shown = std::min(last, static_cast<int>(len));
    for (int i = first; i < shown; i++) {
        cells[(col + i - 1) * 2] = static_cast<unsigned char>(line[i]);
        cells[(col + i - 1) * 2 + 1] = attr;
    }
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
    // an empty line off the screen has nothing to change or carry
    if (!onscreen && !line[0]) return;
    drawrow(winleft, static_cast<int16_t>(row), line);
}

} // namespace

// Only two runs of window rows do anything: those that hold a document
// line (off the screen they still change the line and, in lumora, carry
// the colour escapes on) and those on the screen. A window of thousands
// of rows costs no more than its lines.
void drawpage(int16_t top) {
    if (winrows < 1 || wincols < 1) return;
    int linesfrom = std::max(0, -top), linesto = std::min<int>(winrows, MAXLINES - top);
    int screenfrom = std::max(0, 1 - wintop), screento = std::min<int>(winrows, 26 - wintop);
    if (linesfrom >= linesto) linesfrom = linesto = winrows;
    if (screenfrom >= screento) screenfrom = screento = winrows;
    int lo = std::min(linesfrom, screenfrom);
    int hi = linesfrom <= screenfrom ? linesto : screento;
    // the runs in window order: the first, the gap between them skipped
    for (int i = lo; i < hi; i++) pagerow(top, i);
    int from = std::max(hi, std::max(linesfrom, screenfrom));
    int to = std::max(linesto, screento);
    for (int i = from; i < to; i++) pagerow(top, i);

    int16_t n = static_cast<int16_t>(static_cast<int16_t>(top + winrows - 1) / winrows + 1);
    char text[16];
    int len = snprintf(text, sizeof text, "- %d -", n);
    // a window narrower than the page text shows its start
    int margin = wincols > len ? static_cast<uint16_t>(wincols - len) / 2 : 0;
    if (margin > 1024) margin = 1024;
    static char pageline[1024 + 32];
    int width = wincols > 1024 ? 1024 : wincols;
    int k = 0;
    while (k < margin) pageline[k++] = ' ';
    for (int j = 0; j < len; j++) pageline[k++] = text[j];
    while (k < width) pageline[k++] = ' ';
    pageline[k] = '\0';
    // it carries no escapes: off the screen it changes nothing
    int pagerow = wintop + winrows;
    if (pagerow >= 1 && pagerow <= 25) drawrow(winleft, static_cast<int16_t>(pagerow), pageline);
}
