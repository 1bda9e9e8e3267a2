// Terminal key sequences to PC BIOS key codes. The sequences are tables
// (xterm, VT220, rxvt and the Linux console send different ones for the
// same key); a key found there gets the PC's plain, Shift, Ctrl or Alt
// code. Whatever is not understood is dropped, never passed on as keys.
#include "tty.h"

#include <algorithm>
#include <array>

namespace con::tty {

namespace {

enum { SHIFT = 1, ALT = 2, CTRL = 4 };

enum keyid {
    UP, DOWN, RIGHT, LEFT, HOME, END, INS, DEL, PGUP, PGDN, CENTER,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    KPSTAR, KPPLUS, KPMINUS, KPSLASH, KPENTER, KPDOT, KPCOMMA, KPEQUAL,
    KP0, KP1, KP2, KP3, KP4, KP5, KP6, KP7, KP8, KP9,
    BACKTAB, NKEYS
};

// The PC's codes for each key: plain, Shift, Ctrl, Alt (0: the PC has none).
struct pckey {
    uint16_t plain, shift, ctrl, alt;
};

constexpr pckey pc[NKEYS] = {
    /* UP      */ {0x4800, 0x4800, 0x8D00, 0x9800},
    /* DOWN    */ {0x5000, 0x5000, 0x9100, 0xA000},
    /* RIGHT   */ {0x4D00, 0x4D00, 0x7400, 0x9D00},
    /* LEFT    */ {0x4B00, 0x4B00, 0x7300, 0x9B00},
    /* HOME    */ {0x4700, 0x4700, 0x7700, 0x9700},
    /* END     */ {0x4F00, 0x4F00, 0x7500, 0x9F00},
    /* INS     */ {0x5200, 0x5200, 0x9200, 0xA200},
    /* DEL     */ {0x5300, 0x5300, 0x9300, 0xA300},
    /* PGUP    */ {0x4900, 0x4900, 0x8400, 0x9900},
    /* PGDN    */ {0x5100, 0x5100, 0x7600, 0xA100},
    /* CENTER  */ {0x4C00, 0x4C35, 0x8F00, 0},
    /* F1      */ {0x3B00, 0x5400, 0x5E00, 0x6800},
    /* F2      */ {0x3C00, 0x5500, 0x5F00, 0x6900},
    /* F3      */ {0x3D00, 0x5600, 0x6000, 0x6A00},
    /* F4      */ {0x3E00, 0x5700, 0x6100, 0x6B00},
    /* F5      */ {0x3F00, 0x5800, 0x6200, 0x6C00},
    /* F6      */ {0x4000, 0x5900, 0x6300, 0x6D00},
    /* F7      */ {0x4100, 0x5A00, 0x6400, 0x6E00},
    /* F8      */ {0x4200, 0x5B00, 0x6500, 0x6F00},
    /* F9      */ {0x4300, 0x5C00, 0x6600, 0x7000},
    /* F10     */ {0x4400, 0x5D00, 0x6700, 0x7100},
    /* F11     */ {0x8500, 0x8700, 0x8900, 0x8B00},
    /* F12     */ {0x8600, 0x8800, 0x8A00, 0x8C00},
    /* KPSTAR  */ {0x372A, 0x372A, 0x9600, 0x3700},
    /* KPPLUS  */ {0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    /* KPMINUS */ {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    /* KPSLASH */ {0xE02F, 0xE02F, 0x9500, 0xA400},
    /* KPENTER */ {0xE00D, 0xE00D, 0xE00A, 0xA600},
    /* KPDOT   */ {0x532E, 0x532E, 0x9300, 0},
    /* KPCOMMA */ {0x332C, 0x333C, 0, 0},
    /* KPEQUAL */ {0x0D3D, 0x0D2B, 0, 0},
    // with NumLock the digits keep their cursor keys' scan codes
    /* KP0     */ {0x5230, 0x5230, 0x9200, 0},
    /* KP1     */ {0x4F31, 0x4F31, 0x7500, 0},
    /* KP2     */ {0x5032, 0x5032, 0x9100, 0},
    /* KP3     */ {0x5133, 0x5133, 0x7600, 0},
    /* KP4     */ {0x4B34, 0x4B34, 0x7300, 0},
    /* KP5     */ {0x4C35, 0x4C35, 0x8F00, 0},
    /* KP6     */ {0x4D36, 0x4D36, 0x7400, 0},
    /* KP7     */ {0x4737, 0x4737, 0x7700, 0},
    /* KP8     */ {0x4838, 0x4838, 0x8D00, 0},
    /* KP9     */ {0x4939, 0x4939, 0x8400, 0},
    /* BACKTAB */ {0x0F00, 0x0F00, 0x9400, 0xA500},
};

// Alt wins over Ctrl over Shift, as in the BIOS; a combination the PC has
// no code for gives the plain key.
uint16_t code(keyid k, int mods) {
    const pckey &p = pc[k];
    uint16_t c = (mods & ALT) ? p.alt : (mods & CTRL) ? p.ctrl : (mods & SHIFT) ? p.shift : p.plain;
    return c ? c : p.plain;
}

// A key named by the final byte: CSI [1;mod] x or SS3 [mod] x.
struct finalkey {
    char final;
    keyid key;
    int mods; // implied by the sequence itself
};

constexpr finalkey csifinals[] = {
    {'A', UP, 0}, {'B', DOWN, 0}, {'C', RIGHT, 0}, {'D', LEFT, 0},
    {'H', HOME, 0}, {'F', END, 0}, {'E', CENTER, 0},
    {'P', F1, 0}, {'Q', F2, 0}, {'R', F3, 0}, {'S', F4, 0},
    {'Z', BACKTAB, 0},
    // rxvt: Shift with the arrows
    {'a', UP, SHIFT}, {'b', DOWN, SHIFT}, {'c', RIGHT, SHIFT}, {'d', LEFT, SHIFT},
};

constexpr finalkey ss3finals[] = {
    {'A', UP, 0}, {'B', DOWN, 0}, {'C', RIGHT, 0}, {'D', LEFT, 0},
    {'H', HOME, 0}, {'F', END, 0}, {'E', CENTER, 0},
    {'P', F1, 0}, {'Q', F2, 0}, {'R', F3, 0}, {'S', F4, 0},
    // the keypad in application mode
    {'j', KPSTAR, 0}, {'k', KPPLUS, 0}, {'m', KPMINUS, 0}, {'o', KPSLASH, 0},
    {'M', KPENTER, 0}, {'n', KPDOT, 0}, {'l', KPCOMMA, 0}, {'X', KPEQUAL, 0},
    {'p', KP0, 0}, {'q', KP1, 0}, {'r', KP2, 0}, {'s', KP3, 0}, {'t', KP4, 0},
    {'u', KP5, 0}, {'v', KP6, 0}, {'w', KP7, 0}, {'x', KP8, 0}, {'y', KP9, 0},
    // rxvt: Ctrl with the arrows
    {'a', UP, CTRL}, {'b', DOWN, CTRL}, {'c', RIGHT, CTRL}, {'d', LEFT, CTRL},
};

// CSI n ~ (VT220, xterm, rxvt, Linux console).
struct tildekey {
    int num;
    keyid key;
    int mods;
};

constexpr tildekey tildes[] = {
    {1, HOME, 0}, {2, INS, 0}, {3, DEL, 0}, {4, END, 0}, {5, PGUP, 0}, {6, PGDN, 0},
    {7, HOME, 0}, {8, END, 0}, // rxvt
    {11, F1, 0}, {12, F2, 0}, {13, F3, 0}, {14, F4, 0}, {15, F5, 0},
    {17, F6, 0}, {18, F7, 0}, {19, F8, 0}, {20, F9, 0}, {21, F10, 0},
    {23, F11, 0}, {24, F12, 0},
    // rxvt's Shift-F3 to Shift-F10 (its Shift-F1/F2 are the same as F11/F12)
    {25, F3, SHIFT}, {26, F4, SHIFT}, {28, F5, SHIFT}, {29, F6, SHIFT},
    {31, F7, SHIFT}, {32, F8, SHIFT}, {33, F9, SHIFT}, {34, F10, SHIFT},
};

// The US keyboard: each printable character with its key's scan code.
constexpr std::array<uint16_t, 128> ascii = [] {
    std::array<uint16_t, 128> t{};
    struct row {
        uint8_t scan;
        const char *plain, *shifted;
    };
    constexpr row rows[] = {
        {0x02, "1234567890-=", "!@#$%^&*()_+"},
        {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
        {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
        {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    };
    for (const row &r : rows)
        for (int i = 0; r.plain[i]; i++) {
            uint16_t scan = static_cast<uint16_t>((r.scan + i) << 8);
            t[static_cast<unsigned char>(r.plain[i])] = scan | static_cast<unsigned char>(r.plain[i]);
            t[static_cast<unsigned char>(r.shifted[i])] = scan | static_cast<unsigned char>(r.shifted[i]);
        }
    t[' '] = 0x3920;
    // Ctrl with a letter: the letter's key, the character AND 1Fh
    for (size_t c = 1; c <= 26; c++) t[c] = static_cast<uint16_t>((t['a' + c - 1] & 0xFF00) | c);
    t[0x00] = 0x0300; // Ctrl-2 (Ctrl-Space and Ctrl-@ send it too)
    t[0x08] = 0x0E08; // Backspace on terminals that send BS
    t[0x09] = 0x0F09;
    t[0x0A] = 0x1C0A; // LF: Ctrl-Enter (Ctrl-J)
    t[0x0D] = 0x1C0D;
    t[0x1B] = 0x011B;
    t[0x1C] = 0x2B1C;
    t[0x1D] = 0x1B1D;
    t[0x1E] = 0x071E;
    t[0x1F] = 0x0C1F;
    t[0x7F] = 0x0E08; // Backspace on most terminals
    return t;
}();

constexpr char unshifted[] = "1234567890-=[]\\;',./`";
constexpr char shiftedchars[] = "!@#$%^&*()_+{}|:\"<>?~";

char shiftof(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    for (size_t i = 0; unshifted[i]; i++)
        if (unshifted[i] == c) return shiftedchars[i];
    return c;
}

// Longest sequence worth waiting for; beyond it a sequence is garbage and
// skipped to its final byte.
constexpr size_t MAXSEQ = 48;
constexpr int MAXPARAMS = 8;
constexpr int BIG = 1000000;

struct parsed {
    size_t end = 0; // index just past the final byte; 0 while incomplete
    bool broken = false;
    char prefix = 0, inter = 0, final = 0;
    int p[MAXPARAMS];
    int np = 0;
    int param(int i, int dflt) const { return i < np && p[i] >= 0 ? p[i] : dflt; }
};

// Parameters, intermediates and final byte of a control sequence from at.
// rxvt ends some with '$', so it counts as a final byte here. Only the
// first MAXSEQ bytes count, so that how the bytes were cut into reads
// cannot decide whether a long sequence is garbage.
parsed parse(const std::string &s, size_t at) {
    parsed r;
    size_t i = at;
    const size_t stop = std::min(s.size(), at + MAXSEQ);
    if (i < stop && s[i] >= 0x3C && s[i] <= 0x3F) r.prefix = s[i++];
    int cur = -1;
    bool sub = false;
    for (; i < stop; i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= '0' && c <= '9') {
            if (!sub) cur = std::min(BIG, (cur < 0 ? 0 : cur) * 10 + (c - '0'));
        } else if (c == ';') {
            if (r.np < MAXPARAMS) r.p[r.np++] = cur;
            cur = -1;
            sub = false;
        } else if (c == ':') {
            sub = true; // sub-parameters are not needed for any key
        } else if (c >= 0x3C && c <= 0x3F) {
            // stray marker: tolerated
        } else if (c >= 0x20 && c <= 0x2F && c != '$') {
            r.inter = static_cast<char>(c);
        } else if (c == '$' || (c >= 0x40 && c <= 0x7E)) {
            if (r.np < MAXPARAMS) r.p[r.np++] = cur;
            r.final = static_cast<char>(c);
            r.end = i + 1;
            return r;
        } else {
            // a byte no sequence holds: what came before it was garbage
            r.broken = true;
            r.end = i;
            return r;
        }
    }
    return r;
}

int modsof(int m) {
    if (m < 2) return 0;
    int bits = std::min(m - 1, 15);
    int mods = bits & (SHIFT | ALT | CTRL);
    if (bits & 8) mods |= ALT; // Meta
    return mods;
}

} // namespace

uint16_t asciicode(unsigned char c) { return c < 128 ? ascii[c] : 0; }

uint16_t altcode(unsigned char c) {
    if (c == ' ') return 0x3920;
    if (c == '\t') return 0xA500;
    if (c == 0x1B) return 0x0100;
    uint16_t scan = asciicode(c) >> 8;
    if (!scan) return 0;
    // Alt-1 .. Alt-= have codes of their own
    if (scan >= 0x02 && scan <= 0x0D) return static_cast<uint16_t>((scan + 0x76) << 8);
    return static_cast<uint16_t>(scan << 8);
}

void keydecoder::feed(const void *bytes, size_t n, int64_t nowus) {
    if (n == 0) return;
    pend.append(static_cast<const char *>(bytes), n);
    last = nowus;
    run(false);
}

void keydecoder::expire(int64_t nowus) {
    int64_t d = deadline();
    if (d < 0 || nowus < d) return;
    if (!pend.empty())
        run(true);
    else
        paste = false;
}

int64_t keydecoder::deadline() const {
    if (!pend.empty()) return last + ESCWAIT;
    if (paste) return last + PASTEWAIT;
    return -1;
}

std::vector<event> keydecoder::take() {
    std::vector<event> e;
    e.swap(out);
    return e;
}

void keydecoder::reset() {
    pend.clear();
    paste = pastecr = skipping = false;
    x10down = false;
}

void keydecoder::run(bool final) {
    while (!pend.empty()) {
        size_t used = step(final);
        if (used == 0) break;
        pend.erase(0, std::min(used, pend.size()));
    }
}

size_t keydecoder::step(bool final) {
    if (paste) return pastestep(final);
    unsigned char c = static_cast<unsigned char>(pend[0]);
    if (skipping) {
        if (c >= 0x20 && c <= 0x3F) return 1;
        skipping = false;
        if (c >= 0x40 && c <= 0x7E) return 1;
    }
    if (c == 0x1B) return escape(final);
    if (c < 0x80) {
        key(asciicode(c));
        return 1;
    }
    return utf8char(final);
}

size_t keydecoder::escape(bool final) {
    size_t n = pend.size();
    if (n == 1) {
        if (!final) return 0;
        key(0x011B);
        return 1;
    }
    unsigned char c1 = static_cast<unsigned char>(pend[1]);
    if (c1 == '[' || c1 == 'O') {
        size_t r = c1 == '[' ? csi(2, false) : ss3(2, false);
        if (r || !final) return r;
        // cut short: ESC [ or ESC O alone was Alt with that key
        if (n == 2) {
            key(altcode(c1));
            return 2;
        }
        return n;
    }
    if (c1 == 0x1B) {
        // rxvt sends Alt with a cursor key as ESC and the key's sequence
        if (n == 2) {
            if (!final) return 0;
            key(0x011B);
            return 1;
        }
        unsigned char c2 = static_cast<unsigned char>(pend[2]);
        if (c2 == '[' || c2 == 'O') {
            size_t r = c2 == '[' ? csi(3, true) : ss3(3, true);
            if (r || !final) return r;
        }
        key(0x011B);
        return 1;
    }
    // Alt with a character outside ASCII has no PC code: the character alone
    if (c1 >= 0x80) return 1;
    key(altcode(c1));
    return 2;
}

size_t keydecoder::csi(size_t at, bool alt) {
    size_t n = pend.size();
    if (at >= n) return 0;
    int extra = alt ? ALT : 0;
    unsigned char c = static_cast<unsigned char>(pend[at]);
    if (c == '[') {
        // Linux console F1-F5: CSI [ A .. CSI [ E
        if (at + 1 >= n) return 0;
        unsigned char f = static_cast<unsigned char>(pend[at + 1]);
        if (f >= 'A' && f <= 'E') key(code(static_cast<keyid>(F1 + (f - 'A')), extra));
        return at + 2;
    }
    if (c == 'M') {
        // X10 mouse report: three bytes, each value + 32
        if (at + 3 >= n) return 0;
        int b = static_cast<unsigned char>(pend[at + 1]) - 32;
        int x = static_cast<unsigned char>(pend[at + 2]) - 32;
        int y = static_cast<unsigned char>(pend[at + 3]) - 32;
        if (b >= 0 && x >= 1 && y >= 1) {
            if ((b & 3) == 3 && !(b & 96)) {
                mouse(3, x, y, true);
            } else {
                mouse(b, x, y, false);
            }
        }
        return at + 4;
    }
    parsed q = parse(pend, at);
    if (q.broken) return q.end;
    if (!q.end) return unfinished(at);
    if (q.prefix == '<') {
        if ((q.final == 'M' || q.final == 'm') && q.np >= 3 && q.p[0] >= 0)
            mouse(q.p[0], q.param(1, 1), q.param(2, 1), q.final == 'm');
        return q.end;
    }
    if (q.prefix || q.inter) return q.end;

    auto charkey = [&](int cp, int mods) {
        if (cp <= 0) return;
        if (cp >= 128) {
            int c437 = fromunicode(static_cast<char32_t>(cp));
            if (c437 > 0) key(static_cast<uint16_t>(c437));
            return;
        }
        char ch = static_cast<char>(cp);
        if (mods & ALT) {
            key(altcode(static_cast<unsigned char>(ch)));
        } else if (mods & CTRL) {
            if (ch == '\r') key(0x1C0A);
            else if (ch == '\t') key(0x9400);
            else if (ch == 0x7F || ch == 0x08) key(0x0E7F);
            else if (ch == '2' || ch == '@' || ch == ' ') key(0x0300);
            else if (ch == '6') key(0x071E);
            else if (ch == '-') key(0x0C1F);
            else if ((ch >= 'a' && ch <= 'z') || (ch >= '@' && ch <= '_')) key(asciicode(ch & 0x1F));
            else key(asciicode(static_cast<unsigned char>(ch)));
        } else {
            if ((mods & SHIFT) && ch == '\t') key(0x0F00);
            else key(asciicode(static_cast<unsigned char>((mods & SHIFT) ? shiftof(ch) : ch)));
        }
    };

    switch (q.final) {
    case '~': {
        int num = q.param(0, -1);
        if (num == 200) {
            paste = true;
            pastecr = false;
            return q.end;
        }
        if (num == 27) { // xterm modifyOtherKeys: CSI 27 ; mod ; char ~
            charkey(q.param(2, -1), modsof(q.param(1, 1)) | extra);
            return q.end;
        }
        if (q.np > 2) return q.end;
        for (const tildekey &t : tildes)
            if (t.num == num) key(code(t.key, t.mods | modsof(q.param(1, 1)) | extra));
        return q.end;
    }
    case '$':
    case '^':
    case '@': { // rxvt: the modifier as the final byte
        int mods = q.final == '$' ? SHIFT : q.final == '^' ? CTRL : CTRL | SHIFT;
        int num = q.param(0, -1);
        for (const tildekey &t : tildes)
            if (t.num == num) key(code(t.key, t.mods | mods | extra));
        return q.end;
    }
    case 'u': // CSI char ; mod u
        charkey(q.param(0, -1), modsof(q.param(1, 1)) | extra);
        return q.end;
    default:
        break;
    }
    if (q.np > 2) return q.end;
    for (const finalkey &f : csifinals) {
        if (f.final != q.final) continue;
        // CSI 1;5A, and the older CSI 5A
        int m = q.np >= 2 ? q.param(1, 1) : q.param(0, 1);
        key(code(f.key, f.mods | modsof(m) | extra));
        break;
    }
    return q.end;
}

// A sequence without its final byte yet: wait for more, unless it is
// already too long to be one, then skip the rest of it.
size_t keydecoder::unfinished(size_t at) {
    if (pend.size() - at < MAXSEQ) return 0;
    skipping = true;
    return at + MAXSEQ;
}

size_t keydecoder::ss3(size_t at, bool alt) {
    size_t n = pend.size();
    if (at >= n) return 0;
    parsed q = parse(pend, at);
    if (q.broken) return q.end;
    if (!q.end) return unfinished(at);
    if (q.prefix || q.inter || q.np > 2) return q.end;
    int m = q.np >= 2 ? q.param(1, 1) : q.param(0, 1);
    for (const finalkey &f : ss3finals) {
        if (f.final != q.final) continue;
        key(code(f.key, f.mods | modsof(m) | (alt ? ALT : 0)));
        break;
    }
    return q.end;
}

size_t keydecoder::utf8char(bool final) {
    unsigned char c = static_cast<unsigned char>(pend[0]);
    size_t len = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (len == 0) return 1; // stray continuation byte or a lead byte UTF-8 never uses
    char32_t u = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; k++) {
        if (k >= pend.size()) return final ? 1 : 0;
        unsigned char cc = static_cast<unsigned char>(pend[k]);
        if ((cc & 0xC0) != 0x80) return 1; // cut short: the next byte starts afresh
        u = (u << 6) | (cc & 0x3F);
    }
    static constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (u < least[len] || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return len;
    int cp = fromunicode(u);
    if (cp > 0) key(static_cast<uint16_t>(cp));
    return len;
}

size_t keydecoder::pastestep(bool final) {
    static constexpr char endmark[] = "\x1b[201~";
    constexpr size_t endlen = sizeof endmark - 1;
    unsigned char c = static_cast<unsigned char>(pend[0]);
    if (c == 0x1B) {
        size_t k = std::min(pend.size(), endlen);
        if (pend.compare(0, k, endmark, k) == 0) {
            if (k < endlen) return final ? k : 0;
            paste = false;
            return endlen;
        }
        return 1; // pasted text never types Esc
    }
    // a pasted line break is one Enter, whether CR, LF or CR LF
    if (c == '\n') {
        if (!pastecr) key(0x1C0D);
        pastecr = false;
        return 1;
    }
    pastecr = c == '\r';
    if (c == '\r') {
        key(0x1C0D);
        return 1;
    }
    if (c == '\t') {
        key(0x0F09);
        return 1;
    }
    if (c < 0x20 || c == 0x7F) return 1;
    if (c < 0x80) {
        key(asciicode(c));
        return 1;
    }
    return utf8char(final);
}

void keydecoder::mouse(int b, int col, int row, bool release) {
    col = std::clamp(col, 1, COLS);
    row = std::clamp(row, 1, ROWS);
    if (col != mousecol || row != mouserow) {
        out.push_back({event::MOUSE, col, row});
        mousecol = col;
        mouserow = row;
    }
    if (b < 0 || b >= 128) return; // buttons 8 to 11
    if (b & 64) {
        // wheel up and down; sideways has no mouse driver counterpart
        if (!release && (b & 3) < 2) out.push_back({event::WHEEL, (b & 3) ? 1 : -1, 0});
        return;
    }
    if (b & 32) return; // motion, with or without a button held
    int btn = b & 3;
    if (btn == 3) {
        // an X10 release does not say which button: all that were down
        if (release && x10down) {
            for (int i = 0; i < 3; i++) out.push_back({event::BUTTON, i, 0});
            x10down = false;
        }
        return;
    }
    // the terminal counts left, middle, right; the driver left, right, middle
    int driver = btn == 0 ? 0 : btn == 1 ? 2 : 1;
    out.push_back({event::BUTTON, driver, release ? 0 : 1});
    if (!release) x10down = true;
}

} // namespace con::tty
