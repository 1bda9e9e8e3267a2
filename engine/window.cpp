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

// Spaces in attr for the window cells i..wincols-1 that are on the screen.
void blanks(unsigned char *cells, int col, int i, unsigned char attr) {
    if (!cells) return;
    int first = std::max(i, 1 - col), last = std::min<int>(wincols, 81 - col);
    for (int k = first; k < last; k++) {
        cells[(col + k - 1) * 2] = ' ';
        cells[(col + k - 1) * 2 + 1] = attr;
    }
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

void drawvespin(int col, int row, char *line) {
    unsigned char *cells = rowcells(row);
    unsigned char attr = static_cast<unsigned char>(docattr & 0xFF);
    int pos = 0;
    for (int i = 0; i < wincols; i++) {
        // a line is at least wincols long unless the window is wider than
        // any line is filled; past its end the window shows spaces
        if (!line[pos]) {
            blanks(cells, col, i, attr);
            return;
        }
        if (line[pos] == '\n' || line[pos] == '\r') line[pos] = ' ';
        int c = col + i;
        if (cells && c >= 1 && c <= 80) {
            cells[(c - 1) * 2] = static_cast<unsigned char>(line[pos]);
            cells[(c - 1) * 2 + 1] = attr;
        }
        pos++;
    }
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

void drawpage(int16_t top) {
    if (winrows < 1 || wincols < 1) return;
    static char empty[1] = {'\0'};
    for (int i = 0; i < winrows; i++) {
        int idx = top + i;
        int row = wintop + i;
        char *line = idx >= 0 && idx < MAXLINES && linetable[idx] ? linetable[idx] : nullptr;
        if (!line) {
            if (row < 1 || row > 25) continue;
            empty[0] = '\0';
            line = empty;
        }
        drawrow(winleft, static_cast<int16_t>(row), line);
    }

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
    drawrow(winleft, static_cast<int16_t>(wintop + winrows), pageline);
}
