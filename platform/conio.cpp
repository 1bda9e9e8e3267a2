// Video memory and the text console state: modes, attributes, the cursor,
// rectangles, cprintf and the teletype printf.
#include "console.h"
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

// cprintf obeys this; dosprintf goes on to the next row whatever it holds.
int _wscroll = 1;

namespace con {

namespace {
// Cells of spaces in attr, a row's worth copied at a time: the screen is
// cleared on every fresh console, mode change and clrscr.
void blankcells(unsigned char *to, int cells, unsigned char attr) {
    // The row is kept between calls and rebuilt only when the attribute changes. The -1 below
    // equals no attribute byte, so the first call builds it.
    static unsigned char row[COLS * 2];
    static int rowattr = -1;
    if (rowattr != attr) {
        for (int x = 0; x < COLS; x++) {
            row[2 * x] = ' ';
            row[2 * x + 1] = attr;
        }
        rowattr = attr;
    }
    // The whole screen of 2000 cells takes 25 copies of 160 bytes; a count that is no multiple of
    // 80 ends with a shorter copy.
    for (; cells > 0; cells -= COLS, to += sizeof row)
        memcpy(to, row, static_cast<size_t>(std::min(cells, COLS)) * 2);
}
} // namespace

// Filled during static initialisation, so video memory already holds grey-on-black spaces before a
// mode is set.
consolestate st = [] {
    consolestate s;
    blankcells(s.vram, CELLS, 0x07);
    return s;
}();

namespace {
host *installed = nullptr;

// Columns and rows count from 1, two bytes a cell: (1,1) is offset 0, (1,25) is 3840 and (80,25)
// is 3998. The character comes first, its attribute after it. There is no range check here.
unsigned char *cell(int x, int y) { return &st.vram[(y - 1) * 160 + (x - 1) * 2]; }

void scrollup(unsigned char fill) {
    // Source and destination overlap by all but a row, so this must be memmove and not memcpy.
    memmove(st.vram, st.vram + 160, VIDBYTES - 160);
    blankcells(cell(1, ROWS), COLS, fill);
}

// Moves the row only and leaves the column alone, which is why text for cprintf needs \r as well
// as \n. On the bottom row the cursor stays and the screen scrolls, with fill as the new row's
// attribute.
void linefeed(unsigned char fill) {
    if (st.cury < ROWS)
        st.cury++;
    else
        scrollup(fill);
}

__attribute__((format(printf, 1, 0))) std::string format(const char *fmt, va_list ap) {
    va_list copy;
    // The first vsnprintf uses up its argument list, and a text of 512 characters or more needs a
    // second pass, so the first one works on a copy.
    va_copy(copy, ap);
    char small[512];
    int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(big.data(), big.size(), fmt, ap);
    big.resize(static_cast<size_t>(n));
    return big;
}

bool rectok(int l, int t, int r, int b) {
    return l >= 1 && t >= 1 && r <= COLS && b <= ROWS && l <= r && t <= b;
}
} // namespace

host *current() { return installed; }
void install(host *h) { installed = h; }

host *hostp() {
    // Makes the default host on first need, whereas current() can return null and creates nothing.
    if (!installed) installed = defaulthost();
    return installed;
}

frame snapshot() {
    frame f;
    f.cells = st.vram;
    f.curx = st.curx;
    f.cury = st.cury;
    f.cursor = st.cursortype != _NOCURSOR;
    f.blink = st.blink;
    f.mono = st.mono;
    f.bells = st.bells;
    // This points into st.docname, so the frame's name holds only until showdocument or
    // freshconsole changes that string.
    f.name = st.hasdoc ? st.docname.c_str() : nullptr;
    f.top = st.topline;
    return f;
}

} // namespace con

void showdocument(const char *name) {
    // Kept apart from the name, so that a null name (no document) differs from an empty one.
    con::st.hasdoc = name != nullptr;
    con::st.docname = name ? name : "";
}

void showline(int top) { con::st.topline = top; }

namespace con {

void present() {
    if (!st.viewing || !installed) return;
    installed->present(snapshot());
    // The host has now been given the count; without the reset the next frame would report the
    // same bells again.
    st.bells = 0;
}

bool viewing() { return st.viewing; }

namespace {
std::string leavenote;

void writenote() {
    if (leavenote.empty()) return;
    fputs(leavenote.c_str(), stderr);
    fflush(stderr);
    leavenote.clear();
}
} // namespace

void feed(const event &e) {
    switch (e.type) {
    case event::KEY: feedkey(static_cast<uint16_t>(e.a)); break;
    case event::MOUSE: feedmouse(e.a, e.b); break;
    case event::BUTTON: feedbutton(e.a, e.b != 0); break;
    case event::WHEEL: feedwheel(e.a); break;
    }
}

void freshconsole(bool mono) {
    // Replaces the whole state, so mono and mode must be set after it. The installed host is kept
    // outside st and survives.
    st = consolestate();
    blankcells(st.vram, CELLS, 0x07);
    st.mono = mono;
    st.mode = mono ? MONO : C80;
    _wscroll = 1;
    resetinput();
    resetmouse();
}

// The bell sounds where it comes in the text: what was written before it
// is shown first, and an end that follows at once cannot lose it.
void bell() {
    st.bells++;
    present();
}

void shutdown() {
    if (!st.viewing) return;
    flushprinter(false);
    // Cleared before the host leaves, so that a present() from here on does nothing and a second
    // shutdown returns at once. The note is written last, when the host has given the terminal
    // back.
    st.viewing = false;
    if (installed) installed->leave(snapshot());
    st.bells = 0;
    writenote();
}

} // namespace con

using con::st;

void textmode(int mode) {
    con::host *h = con::hostp();
    if (!st.viewing) {
        h->enter();
        st.viewing = true;
        if (h->monochrome()) st.mono = true;
    }
    if (mode != LASTMODE) {
        // a monochrome adapter has no colour modes
        int want = st.mono ? MONO : mode;
        // Asking for the mode already set keeps the cells and the cursor; only a real change
        // clears them. On a monochrome host C80 becomes MONO, so the first call there does clear.
        // The attribute is reset in both cases.
        if (want != st.mode) {
            st.mode = want;
            con::blankcells(st.vram, con::CELLS, 0x07);
            st.curx = st.cury = 1;
        }
    }
    st.attr = st.normattr;
}

void gettextinfo(struct text_info *info) {
    info->winleft = 1;
    info->wintop = 1;
    info->winright = con::COLS;
    info->winbottom = con::ROWS;
    info->attribute = st.attr;
    info->normattr = st.normattr;
    info->currmode = static_cast<unsigned char>(st.mode);
    info->screenheight = con::ROWS;
    info->screenwidth = con::COLS;
    info->curx = static_cast<unsigned char>(st.curx);
    info->cury = static_cast<unsigned char>(st.cury);
}

void _setcursortype(int type) { st.cursortype = type; }
void textattr(int attr) { st.attr = static_cast<unsigned char>(attr); }
void textcolor(int color) { st.attr = static_cast<unsigned char>((st.attr & 0x70) | (color & 0x8F)); }
void textbackground(int color) {
    // Bit 7 and the foreground are kept, and only three bits of the colour are used: 0x1E with
    // colour 4 gives 0x4E, and colour 9 has the same effect as 1.
    st.attr = static_cast<unsigned char>((st.attr & 0x8F) | ((color << 4) & 0x70));
}

void clrscr(void) {
    con::blankcells(st.vram, con::CELLS, st.attr);
    st.curx = st.cury = 1;
}

void gotoxy(int x, int y) {
    // A position off the screen is ignored and the cursor stays where it was.
    if (x < 1 || x > con::COLS || y < 1 || y > con::ROWS) return;
    st.curx = x;
    st.cury = y;
}
int wherex(void) { return st.curx; }
int wherey(void) { return st.cury; }

int gettext(int left, int top, int right, int bottom, void *dest) {
    // A rectangle that is reversed or leaves the screen is refused whole, with dest untouched.
    // Otherwise dest needs two bytes a cell, 4000 for the full screen.
    if (!con::rectok(left, top, right, bottom)) return 0;
    auto *out = static_cast<unsigned char *>(dest);
    size_t w = static_cast<size_t>(right - left + 1) * 2;
    for (int y = top; y <= bottom; y++, out += w) memcpy(out, con::cell(left, y), w);
    return 1;
}

int puttext(int left, int top, int right, int bottom, const void *src) {
    if (!con::rectok(left, top, right, bottom)) return 0;
    auto *in = static_cast<const unsigned char *>(src);
    size_t w = static_cast<size_t>(right - left + 1) * 2;
    for (int y = top; y <= bottom; y++, in += w) memcpy(con::cell(left, y), in, w);
    return 1;
}

int cprintf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = con::format(fmt, ap);
    va_end(ap);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\n': con::linefeed(st.attr); break;
        case '\r': st.curx = 1; break;
        case '\a': con::bell(); break;
        case '\b': if (st.curx > 1) st.curx--; break;
        default:
            con::cell(st.curx, st.cury)[0] = c;
            con::cell(st.curx, st.cury)[1] = st.attr;
            if (++st.curx > con::COLS) {
                st.curx = 1;
                // With _wscroll 0 the row stays, and further text overwrites it from column 1.
                if (_wscroll) con::linefeed(st.attr);
            }
        }
    }
    return static_cast<int>(text.size());
}

int dosprintf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = con::format(fmt, ap);
    va_end(ap);
    con::host *h = con::current();
    // Asks current() and not hostp(), so that plain printing, such as the usage text, does not
    // create a host.
    if (!st.viewing || !h || !h->teletype()) {
        if (h)
            h->normalwrite(text.data(), text.size());
        else {
            fwrite(text.data(), 1, text.size(), stdout);
            fflush(stdout);
        }
        return static_cast<int>(text.size());
    }
    // the BIOS teletype: characters only, the cells keep their colours
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // Read before the cursor moves: if this character makes the screen scroll, the new bottom
        // row takes the colour found at the cursor, not the one set by textattr.
        unsigned char under = con::cell(st.curx, st.cury)[1];
        switch (c) {
        case '\n': st.curx = 1; con::linefeed(under); break;
        case '\r': st.curx = 1; break;
        case '\a': con::bell(); break;
        case '\b': if (st.curx > 1) st.curx--; break;
        default:
            con::cell(st.curx, st.cury)[0] = c;
            if (++st.curx > con::COLS) {
                st.curx = 1;
                con::linefeed(under);
            }
        }
    }
    return static_cast<int>(text.size());
}

void exitmessage(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // Messages add up here during viewing and come out together in shutdown, in the order they
    // were given.
    con::leavenote += con::format(fmt, ap);
    va_end(ap);
    if (!st.viewing) con::writenote();
}

unsigned char *MK_FP(unsigned segment, unsigned offset) {
    // Both segments lead to the same cells, whatever the mode. The result points into live video
    // memory, so a write through it shows at the next present().
    if ((segment != 0xB800 && segment != 0xB000) || offset >= con::VIDBYTES) return nullptr;
    return st.vram + offset;
}
