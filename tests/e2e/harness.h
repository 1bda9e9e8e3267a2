// End-to-end harness: the built programs run in a tmux pane of their own
// (a private tmux server per test), keys go in with send-keys, and the pane
// is read back with its colours and compared cell by cell with the video
// memory the program should be showing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using ms = std::chrono::milliseconds;

// Generous: ASan builds under a parallel ctest are slow to start.
constexpr ms PATIENCE{20000};

// Built programs and the demo presentation, from CMake.
extern const char *const LUMORA;
extern const char *const VESPIN;
extern const char *const DRIFT;
// A program of the tests that shows a frame and then faults.
extern const char *const CRASHER;
extern const char *const SAMPLES;

// How the terminal is told to show colours (TERM, COLORTERM, NO_COLOR).
enum class colours { rgb, cube256, ansi16, mono };
const char *name(colours c);

struct colour {
    enum kind : uint8_t { dflt, ansi, index, rgb };
    kind k = dflt;
    uint32_t v = 0; // ansi 0-15, index 0-255, or 0xRRGGBB
    bool operator==(const colour &) const = default;
    std::string str() const;
};

struct cell {
    char32_t ch = U' ';
    colour fg, bg;
    bool bold = false, under = false, blink = false, rev = false;
    bool operator==(const cell &) const = default;
    std::string str() const;
};
// Whether two cells look the same: a blank's foreground and a full
// block's background do not show, so the program need not send them.
bool alike(const cell &a, const cell &b);

struct screen {
    int cols = 80, rows = 25;
    std::vector<cell> cells;
    // per cell: whether the capture reached it (see parsecapture)
    std::vector<bool> reached;
    explicit screen(int c = 80, int r = 25)
        : cols(c), rows(r), cells(static_cast<size_t>(c * r)), reached(static_cast<size_t>(c * r), true) {}
    bool seen(int row, int col) const { return reached[static_cast<size_t>((row - 1) * cols + col - 1)]; }
    // 1-based, like the console
    cell &at(int row, int col) { return cells[static_cast<size_t>((row - 1) * cols + col - 1)]; }
    const cell &at(int row, int col) const { return cells[static_cast<size_t>((row - 1) * cols + col - 1)]; }
    // The characters of a row as UTF-8; c2 0 means the last column.
    std::string text(int row, int c1 = 1, int c2 = 0) const;
    // Whether the text occurs in the row.
    bool has(int row, const std::string &utf8) const { return text(row).find(utf8) != std::string::npos; }
};

// `capture-pane -p -e -N` output into cells. Cells a line does not reach
// are blanks in the terminal's defaults, marked unreached: tmux leaves out
// of a capture the cells an erase cleared at a line's end, whatever their
// background, so only their character is known.
screen parsecapture(const std::string &text, int cols, int rows);

// The code page 437 glyph of a code, as the terminal should show it.
char32_t glyph(unsigned char code);
// How a PC cell should look on the terminal in the given mode; blink is
// the setblink state (bit 7 blinks rather than brightening the background).
cell pccell(unsigned char ch, unsigned char attr, bool blink, colours mode);
// 80x25 of video memory at the top left of a cols x rows terminal.
screen pcscreen(const unsigned char *vram, bool blink, colours mode, int cols = 80, int rows = 25);

struct region {
    int top = 1, left = 1, bottom = 25, right = 80;
};
// What compare looks at.
enum class aspect { all, chars };
// Empty when want and got agree in the region, else one line per differing
// cell (at most 40) and the rows involved side by side.
std::string diff(const screen &want, const screen &got, region r = {}, aspect a = aspect::all);

// Polls pred (every few milliseconds) until it holds or timeout passes.
bool waituntil(const std::function<bool()> &pred, ms timeout = PATIENCE);

// What to run in the pane and how, built up from run(...):
//   session s(run(LUMORA, {"*.DEB"}).in(colours::rgb).size(100, 30));
struct launch {
    std::string binary;
    std::vector<std::string> args;
    int cols = 80, rows = 25;
    colours mode = colours::cube256;
    std::string cwd = SAMPLES;
    std::vector<std::pair<std::string, std::string>> env; // after the mode's
    // Shell text; $E2EDIR there is the session's scratch directory.
    std::string redirect; // appended to the program's command, e.g. "</dev/null"
    std::string prelude;  // shell lines run just before it, e.g. "trap '' HUP"

    launch &in(colours c) { mode = c; return *this; }
    launch &size(int c, int r) { cols = c; rows = r; return *this; }
    launch &at(const std::string &dir) { cwd = dir; return *this; }
    launch &with(const std::string &k, const std::string &v) { env.emplace_back(k, v); return *this; }
    launch &redirecting(const std::string &r) { redirect = r; return *this; }
    launch &first(const std::string &shell) { prelude = shell; return *this; }
};
launch run(const std::string &binary, std::vector<std::string> args);

// One tmux server on its own socket with one pane running the program,
// wrapped in a script that keeps `stty -a` before and after, the program's
// pid and its exit status. The destructor kills the server (and the
// program if it outlived it) and removes the scratch directory.
class session {
public:
    explicit session(const launch &l);
    ~session();
    session(const session &) = delete;
    session &operator=(const session &) = delete;

    // tmux key names or literal text: keys({"Escape"}), keys({"F6"}).
    void keys(const std::vector<std::string> &names);
    void literal(const std::string &text);
    void resize(int cols, int rows);
    // Closes the pane: the program's terminal goes away.
    void killpane();

    // The visible screen of the pane (the alternate one while it is on).
    screen capture();
    std::string rawcapture();
    // A tmux format of the pane, e.g. "#{alternate_on}".
    std::string format(const std::string &fmt);
    // The pane's terminal modes that a program may leave behind.
    struct modes {
        bool alternate, cursor, mouse, keypad;
    };
    modes terminal();

    // Waits until the region of the pane shows want; on timeout the last
    // difference is in why.
    bool waitscreen(const screen &want, std::string &why, region r = {}, aspect a = aspect::all,
                    ms timeout = PATIENCE);
    // Waits until some row holds the text.
    bool waittext(const std::string &utf8, ms timeout = PATIENCE);

    // The program's pid (waits for it to start); -1 if it never did.
    int pid(ms timeout = PATIENCE);
    void signal(int sig);
    // Whether the program still runs.
    bool running();
    // The program's exit status as the shell saw it (128 + n for signal n).
    std::optional<int> waitexit(ms timeout = PATIENCE);
    // `stty -a` in the pane before the program, and after it ended.
    std::string sttybefore() { return read("before"); }
    std::string sttyafter();

    std::string path(const std::string &name) const { return dir + "/" + name; }
    std::string read(const std::string &name) const;
    const std::string &scratch() const { return dir; }

private:
    std::string dir, socket;
    int progpid = -1;
    bool serverup = false;

    std::string tmux(const std::vector<std::string> &args, int *status = nullptr);
    void cleanup();
};

// Whether tmux can be run here; the tests skip without it.
bool havetmux();

// Runs argv outside tmux; status as the shell reports it.
int runcommand(const std::vector<std::string> &argv, std::string *out = nullptr);

// Single quotes for the shell.
std::string quote(const std::string &s);

} // namespace e2e
