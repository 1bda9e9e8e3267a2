// The terminal host's parts: the code page 437 glyphs, the key decoder and
// the presenter. Each takes plain data and gives bytes or events, so the
// tests drive them without a terminal; tty.cpp joins them to /dev/tty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace con::tty {

// ---- code page 437 (cp437.cpp) ------------------------------------------

// Unicode of each code's glyph; 00h and FFh are blanks.
extern const char32_t cp437[256];

struct glyph {
    char bytes[4];
    uint8_t len;
};
// UTF-8 of each code's glyph.
const glyph &utf8(unsigned char code);
// The code page 437 code that shows u, or -1 (control range not included:
// a typed arrow must not become Esc).
int fromunicode(char32_t u);

// ---- key decoder (tty-keys.cpp) -----------------------------------------

using con::event;

inline event keyevent(uint16_t code) { return {event::KEY, code, 0}; }

// Terminal bytes in, BIOS key codes and mouse reports out. Bytes carry the
// time they were read, so a lone ESC is told from a sequence by the gap
// after it rather than by how the reads happened to split.
class keydecoder {
public:
    // A lone ESC is the Esc key after this long; long enough for the
    // rest of a sequence to cross a local pty or a LAN, short enough that
    // nobody feels it.
    static constexpr int64_t ESCWAIT = 25000;
    // A paste that never sends its end marker gives the keys back after this.
    static constexpr int64_t PASTEWAIT = 500000;

    void feed(const void *bytes, size_t n, int64_t nowus);
    // Resolve whatever has waited past its time.
    void expire(int64_t nowus);
    // When expire has work to do; -1 when nothing waits.
    int64_t deadline() const;
    std::vector<event> take();
    void reset();

private:
    std::string pend;
    int64_t last = 0;
    bool paste = false;
    bool pastecr = false;
    bool skipping = false;
    int mousecol = 0, mouserow = 0;
    bool x10down = false;
    std::vector<event> out;

    void run(bool final);
    size_t step(bool final);
    size_t escape(bool final);
    size_t csi(size_t at, bool alt);
    size_t ss3(size_t at, bool alt);
    size_t unfinished(size_t at);
    size_t utf8char(bool final);
    size_t pastestep(bool final);
    void mouse(int b, int col, int row, bool release);
    void key(uint16_t code) {
        if (code) out.push_back(keyevent(code));
    }
};

// The BIOS code of an ASCII byte as the US keyboard types it (0 for none).
uint16_t asciicode(unsigned char c);
// Alt with the key that types c (ESC prefix): scan code x 256.
uint16_t altcode(unsigned char c);

// ---- presenter (tty-plan.cpp; its bytes in tty-out.cpp) -----------------

enum class colours { mono, ansi16, cube256, rgb };

// From TERM, COLORTERM and NO_COLOR (null when unset).
colours colourmode(const char *term, const char *colorterm, const char *nocolor);
// Whether the terminal TERM names can report the mouse; the user's opt-out
// is the mouse driver's to honour, for every host.
bool mouseable(const char *term);

// The VGA palette, and the fixed 256-colour entry nearest each colour.
extern const uint32_t vga[16];
int cubeindex(int pccolour);

// The most bytes one cell can take to draw (a move, a full SGR and its
// glyph, with room to spare); the presenter's and the exit path's buffers
// are sized by it so that a whole frame fits.
constexpr size_t CELLBYTES = 64;

// Appends into a fixed buffer: the presenter and the exit path never
// allocate, so a signal handler can use them. What does not fit is left
// out and cut says so.
struct outbuf {
    char *p;
    size_t cap;
    size_t n = 0;
    bool cut = false;
    void put(const char *s, size_t k);
    void put(std::string_view s) { put(s.data(), s.size()); }
    void put(char c) { put(&c, 1); }
    void num(int v);
};

// How the terminal draws one cell.
struct pen {
    int8_t fg = -1, bg = -1; // PC colour 0-15, -1 the terminal's default
    bool bold = false, under = false, rev = false, blink = false;
    bool operator==(const pen &) const = default;
};

struct look {
    pen p;
    unsigned char ch;
    bool operator==(const look &) const = default;
};
look lookof(unsigned char ch, unsigned char attr, bool blink, bool mono, colours c);
// Switch the terminal from pen cur to want with the shortest SGR.
void setpen(outbuf &o, pen &cur, bool &known, const pen &want, colours c);

// How blinking cells are shown: in two phases drawn by the presenter, by
// the terminal's own SGR 5 (which many terminals draw as nothing), or
// steadily. From LUMORA_BLINK (null when unset): "sgr", "off", else soft.
enum class blinkstyle { soft, sgr, off };
blinkstyle blinkmode(const char *env);
// One phase of the VGA's blink: 16 frames at 70 Hz.
constexpr int64_t BLINKHALF = 16 * 1000000 / 70;

// Whether the terminal fills erased cells with the current background
// (xterm and its kin, tmux), from TERM.
bool backcolourerase(const char *term);

// What the presenter may use beyond writing the cells that differ.
struct features {
    bool moves = true;       // rows that moved: insert/delete line in a scroll region
    bool shifts = true;      // rows whose content moved sideways: delete/insert character
    bool erase = true;       // runs of blanks: erase character, erase to end of line
    bool freecolours = true; // a blank's foreground, a full block's background
    bool grouping = true;    // cells written grouped by colour when that is shorter
    bool tinysync = false;   // brackets around frames too small to tear
};
// The cell-for-cell diff alone.
constexpr features plaindiff{false, false, false, false, false, true};

class presenter {
public:
    explicit presenter(colours c, features use = {}, bool bce = true);
    void resize(int cols, int rows);
    // The screen is no longer what was sent: the next frame is sent whole.
    void invalidate() { valid = false; }
    void setblink(blinkstyle b) { blinks = b; }
    // Bytes that bring the terminal to f at monotonic time nowus (which
    // picks the blink phase); empty when nothing changed.
    std::string_view render(const frame &f, int64_t nowus = 0);
    // When blinking cells on the screen change phase next; -1 when none do.
    int64_t nextblink(int64_t nowus) const;
    bool toosmall() const { return cols < COLS || rows < ROWS; }
    colours mode() const { return cmode; }
    // Frames that did not fit the buffer and went out cut short.
    int truncated() const { return cutframes; }

private:
    colours cmode;
    features use;
    bool bce;
    blinkstyle blinks = blinkstyle::soft;
    int cols = COLS, rows = ROWS;
    bool valid = false, notice = false;
    bool shownblink = true, shownmono = false;
    bool anyblink = false; // blinking cells on the screen, drawn in phases
    bool cursoron = false;
    int cursorx = 0, cursory = 0;
    // room for the worst frame, left unwritten until a frame needs it: a
    // zeroed buffer would make every page of it resident in every run
    // (<memory> is not included here: it brings unistd.h's names along)
    struct rawbuffer {
        char *bytes;
        size_t n;
        explicit rawbuffer(size_t size) : bytes(size ? new char[size] : nullptr), n(size) {}
        ~rawbuffer() { delete[] bytes; }
        rawbuffer(const rawbuffer &) = delete;
        rawbuffer &operator=(const rawbuffer &) = delete;
        char *data() { return bytes; }
        size_t size() const { return n; }
    };
    rawbuffer buf, scratch;
    // what each cell should show, and what the terminal shows, in the
    // form that compares equal when the two look the same
    std::vector<look> want, have;
    // where the terminal's cursor is; col 81 after the last column
    int tr = 0, tc = 0;
    pen cur;
    bool penknown = false;
    int cutframes = 0;

    struct item {
        int16_t r, c, last; // last: an erase's last column, or c
        bool erase, toeol;
    };
    std::vector<item> items, ordered;
    std::vector<uint8_t> itemgroup;
    std::vector<look> saved;

    look norm(const look &l) const;
    look erased(int bg) const;
    void moveto(outbuf &o, int r, int c);
    void pento(outbuf &o, const pen &p) { setpen(o, cur, penknown, p, cmode); }
    int erasebg(outbuf &o, int bg, bool pastedge);
    void shownotice(outbuf &o);
    void moverows(outbuf &o);
    void shiftrows(outbuf &o);
    void collect();
    void emit(outbuf &o, const std::vector<item> &list);
    void group();
    size_t rowcost(const look *w, const look *h) const;
};

// The rows above f.cury of f for the normal screen, in their colours, each
// ended by CR LF, then the cursor's row up to the cursor. Allocates nothing.
void reprint(outbuf &o, const frame &f, colours c);

// Terminal sequences of the viewing state.
extern const char ENTERSEQ[];
extern const char LEAVESEQ[];
extern const char MOUSEON[];
extern const char MOUSEOFF[];

} // namespace con::tty

// ---- the terminal itself: modes, signals, the way out (tty-term.cpp) -----

namespace con::tty::term {

// Exit status when /dev/tty cannot be opened, and when it goes away.
constexpr int EXITNOTTY = 3;
constexpr int EXITLOST = 129;

// Opens /dev/tty, saves its modes, installs the signal handlers; prints
// the reason and exits with EXITNOTTY when there is no terminal.
void open(colours c, bool linuxconsole);
// What open checks first, on its own: prints the reason and exits with
// EXITNOTTY when there is no terminal, leaving nothing open.
void check();
int fd();
int wakefd();
void drainwake();

// Raw mode and the viewing state's modes on, or the user's modes back.
void enter();
void suspend();
void resume();
// Leaves the viewing state for good: modes off, the normal screen, the
// kept frame's rows reprinted, the saved termios. Async-signal-safe.
void leave();
bool active();

// What the way out reprints; present keeps it current.
void keep(const frame &f);
frame kept();

void mouse(bool on);

// Writes all of it with the terminating signals held off, so that no
// frame is cut inside an escape sequence. False when the terminal is gone.
bool writeall(const char *p, size_t n);

// Set by the signal handlers.
bool takeresized();
void reraise(int sig);

} // namespace con::tty::term
