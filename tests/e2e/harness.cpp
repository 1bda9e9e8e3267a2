/*
 * Runs a program in a private tmux server, types into its pane and turns what the pane shows into
 * cells that can be compared with PC video memory. The session constructor writes a shell script
 * into a scratch directory and starts it as the pane's command; script and session then
 * communicate through small files there, such as pid, after and rc. A capture goes through
 * parsecapture and applysgr into a screen, pcscreen builds the wanted screen from character and
 * attribute bytes, and diff compares the two under waituntil's polling. Setup failures throw,
 * while timeouts come back as return values.
 */
#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

const char *const LUMORA = E2E_LUMORA;
const char *const VESPIN = E2E_VESPIN;
const char *const DRIFT = E2E_DRIFT;
const char *const CRASHER = E2E_CRASHER;
const char *const SAMPLES = E2E_SAMPLES;

const char *name(colours c) {
    switch (c) {
    case colours::rgb: return "rgb";
    case colours::cube256: return "cube256";
    case colours::ansi16: return "ansi16";
    case colours::mono: return "mono";
    }
    return "?";
}

namespace {

// Code page 437 as the PC draws it, the control range as its glyphs; 00h
// and FFh are blanks.
const char32_t CP437[257] =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";

// The VGA text palette, PC colour order.
constexpr uint32_t VGA[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                              0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                              0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The nearest entry of the fixed 256-colour palette (cube 16-231, greys
// 232-255) to each VGA colour, worked out by hand.
constexpr uint32_t CUBE[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// PC colour to ANSI colour: blue and red swap places; 8-15 bright.
constexpr uint32_t ANSI[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Appends u in one to four bytes, six bits to each continuation byte. U+2500 takes the three-byte
// branch: E0|2, 80|14h and 80|0 give E2 94 80.
void utf8(std::string &out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// One SGR sequence's parameters applied to the running pen.
void applysgr(cell &pen, const std::vector<int> &p) {
    // An SGR sequence without parameters means the same as parameter 0, a full reset.
    if (p.empty()) {
        pen = cell{};
        return;
    }
    for (size_t i = 0; i < p.size(); i++) {
        int v = p[i];
        // Reads the colour after a 38 or 48 and moves i past its parameters, so that they are not
        // taken for attributes of their own. 38;5;19 gives index 19; 38;2;0;0;170 gives 0x0000AA.
        // A cut-off or unknown form sets i to the end, which drops the rest of the sequence.
        auto extended = [&](colour &c) {
            if (i + 2 < p.size() && p[i + 1] == 5) {
                c = {colour::index, static_cast<uint32_t>(p[i + 2])};
                i += 2;
            } else if (i + 4 < p.size() && p[i + 1] == 2) {
                c = {colour::rgb, static_cast<uint32_t>(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4])};
                i += 4;
            } else {
                i = p.size();
            }
        };
        if (v == 0) {
            pen = cell{};
        } else if (v == 1) {
            pen.bold = true;
        } else if (v == 4) {
            pen.under = true;
        } else if (v == 5 || v == 6) {
            pen.blink = true;
        } else if (v == 7) {
            pen.rev = true;
        } else if (v == 22) {
            pen.bold = false;
        } else if (v == 24) {
            pen.under = false;
        } else if (v == 25) {
            pen.blink = false;
        } else if (v == 27) {
            pen.rev = false;
        } else if (v >= 30 && v <= 37) {
            pen.fg = {colour::ansi, static_cast<uint32_t>(v - 30)};
        } else if (v == 38) {
            extended(pen.fg);
        } else if (v == 39) {
            pen.fg = {};
        } else if (v >= 40 && v <= 47) {
            pen.bg = {colour::ansi, static_cast<uint32_t>(v - 40)};
        } else if (v == 48) {
            extended(pen.bg);
        } else if (v == 49) {
            pen.bg = {};
        } else if (v >= 90 && v <= 97) {
            // The bright codes continue the numbering at 8, matching the ANSI table: 94 becomes
            // colour 12.
            pen.fg = {colour::ansi, static_cast<uint32_t>(v - 90 + 8)};
        } else if (v >= 100 && v <= 107) {
            pen.bg = {colour::ansi, static_cast<uint32_t>(v - 100 + 8)};
        }
    }
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string readfile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Alive and not a zombie nobody has reaped yet.
bool alive(int pid) {
    // Signal 0 delivers nothing and just tests whether the process can be signalled. A zombie
    // still passes that test, hence the look at its state below.
    if (pid <= 0 || kill(pid, 0) != 0) return false;
    std::string stat = readfile("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself contain some, so the search is for the
    // last one. In "12 (sh) Z 1" the state letter is two characters after it. Without a readable
    // stat file the result of kill stands.
    size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'Z';
}

// Seconds a session's processes may live at most.
constexpr int LIFETIME = 300;

} // namespace

std::string colour::str() const {
    char b[32];
    switch (k) {
    case dflt: return "default";
    case ansi: snprintf(b, sizeof b, "ansi%u", v); break;
    case index: snprintf(b, sizeof b, "idx%u", v); break;
    case rgb: snprintf(b, sizeof b, "#%06X", v); break;
    }
    return b;
}

std::string cell::str() const {
    std::string s = "'";
    utf8(s, ch);
    char b[16];
    snprintf(b, sizeof b, "' U+%04X ", static_cast<unsigned>(ch));
    s += b;
    s += fg.str() + "/" + bg.str();
    if (bold) s += " bold";
    if (under) s += " under";
    if (blink) s += " blink";
    if (rev) s += " rev";
    return s;
}

// Underline and reverse make a blank's foreground visible, so they rule out the shortcut for
// blanks. A blinking or reversed block can show its background, so it goes to the full comparison
// as well. For a plain blank, differences in bold and blink are ignored too.
bool alike(const cell &a, const cell &b) {
    if (a.ch != b.ch || a.under != b.under || a.rev != b.rev) return false;
    if (a.ch == U' ' && !a.under && !a.rev) return a.bg == b.bg;
    if (a.ch == U'\u2588' && !a.blink && !b.blink && !a.rev) return a.fg == b.fg && a.bold == b.bold;
    return a == b;
}

std::string screen::text(int row, int c1, int c2) const {
    if (c2 <= 0) c2 = cols;
    std::string s;
    for (int c = c1; c <= c2; c++) utf8(s, at(row, c).ch);
    return s;
}

screen parsecapture(const std::string &text, int cols, int rows) {
    screen s(cols, rows);
    // The constructor marks the cells as reached, which suits screens built from video memory;
    // here a cell counts as reached once a character has been stored in it.
    std::fill(s.reached.begin(), s.reached.end(), false);
    // The pen lives outside the row handling and is not reset at a newline, so colours set on one
    // line carry over to the next until a sequence changes them.
    cell pen;
    int row = 1, col = 1;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            // A control sequence ends at the first byte from 40h to 7Eh. One that ends in
            // something other than m is skipped whole and leaves the pen alone.
            size_t j = i + 2;
            while (j < text.size() && (text[j] < 0x40 || text[j] > 0x7E)) j++;
            if (j < text.size() && text[j] == 'm') {
                std::vector<int> p;
                std::string body = text.substr(i + 2, j - i - 2);
                if (!body.empty()) {
                    size_t at = 0;
                    for (;;) {
                        // Colons split like semicolons, so 38:5:19 and 38;5;19 give the same list.
                        // An empty part counts as 0: ";1" becomes 0, 1, a reset followed by bold.
                        size_t sep = body.find_first_of(";:", at);
                        std::string part = body.substr(at, sep == std::string::npos ? sep : sep - at);
                        p.push_back(part.empty() ? 0 : atoi(part.c_str()));
                        if (sep == std::string::npos) break;
                        at = sep + 1;
                    }
                }
                applysgr(pen, p);
            }
            i = j + 1;
            continue;
        }
        if (b == 0x1B) { // some other escape: skip it and its final byte
            i += 2;
            continue;
        }
        if (b == '\n') {
            row++;
            col = 1;
            i++;
            continue;
        }
        // Decodes one UTF-8 character: the lead byte gives the length and the top bits, and the
        // following bytes add six bits each. E2 94 80 starts as 2, becomes 94h and then 2500h.
        char32_t u = b;
        size_t len = 1;
        if (b >= 0xF0) {
            u = b & 0x07;
            len = 4;
        } else if (b >= 0xE0) {
            u = b & 0x0F;
            len = 3;
        } else if (b >= 0xC0) {
            u = b & 0x1F;
            len = 2;
        }
        for (size_t k = 1; k < len && i + k < text.size(); k++)
            u = (u << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += len;
        // Characters outside the given size are dropped, but col still advances, by one column per
        // character.
        if (row >= 1 && row <= rows && col >= 1 && col <= cols) {
            cell c = pen;
            c.ch = u;
            s.at(row, col) = c;
            s.reached[static_cast<size_t>((row - 1) * cols + col - 1)] = true;
        }
        col++;
    }
    return s;
}

char32_t glyph(unsigned char code) { return CP437[code]; }

// With blink on, bit 7 is the blink flag and three bits remain for the background; with it off,
// all four high bits are background. Attribute 9Eh has foreground 14 either way, but background 1
// and blinking in the first case, and background 9 in the second.
cell pccell(unsigned char ch, unsigned char attr, bool blink, colours mode) {
    cell c;
    c.ch = glyph(ch);
    int fg = attr & 15;
    int bg = blink ? (attr >> 4) & 7 : attr >> 4;
    c.blink = blink && (attr & 0x80);
    switch (mode) {
    case colours::rgb:
        c.fg = {colour::rgb, VGA[fg]};
        c.bg = {colour::rgb, VGA[bg]};
        break;
    case colours::cube256:
        c.fg = {colour::index, CUBE[fg]};
        c.bg = {colour::index, CUBE[bg]};
        break;
    case colours::ansi16:
        c.fg = {colour::ansi, ANSI[fg]};
        c.bg = {colour::ansi, ANSI[bg]};
        break;
    case colours::mono: {
        // the monochrome adapter: no colours; foreground 1 on black
        // underlined, 7 on 0 reverse, black on black unseen
        int f = attr & 7, b = (attr >> 4) & 7;
        // The masks leave out the intensity bit, so 08h is unseen like 00h. 70h comes out
        // reversed, 01h underlined, 09h underlined and bold, and 1Eh merely bold.
        if (f == 0 && b == 0) {
            c.ch = U' ';
        } else if (f == 0 && b == 7) {
            c.rev = true;
        } else {
            c.under = f == 1 && b == 0;
            c.bold = (attr & 8) != 0;
        }
        break;
    }
    }
    return c;
}

screen pcscreen(const unsigned char *vram, bool blink, colours mode, int cols, int rows) {
    screen s(cols, rows);
    for (int r = 1; r <= 25 && r <= rows; r++)
        for (int c = 1; c <= 80 && c <= cols; c++) {
            // A row takes 160 bytes, with the character before its attribute. Row 2, column 3
            // starts at 160 + 4 = 164.
            const unsigned char *p = vram + (r - 1) * 160 + (c - 1) * 2;
            s.at(r, c) = pccell(p[0], p[1], blink, mode);
        }
    return s;
}

std::string diff(const screen &want, const screen &got, region r, aspect a) {
    std::ostringstream out;
    int shown = 0, total = 0;
    std::vector<int> rows;
    for (int row = r.top; row <= r.bottom; row++) {
        bool rowdiffers = false;
        for (int col = r.left; col <= r.right; col++) {
            // Positions outside a screen count as default blanks, so a region larger than either
            // screen can be compared without indexing past its cells.
            cell w = row <= want.rows && col <= want.cols ? want.at(row, col) : cell{};
            cell g = row <= got.rows && col <= got.cols ? got.at(row, col) : cell{};
            // Where the capture did not reach, the colours are unknown and the characters alone
            // are compared. Positions beyond the pane are treated as reached and so compared in
            // full.
            bool reached = row > got.rows || col > got.cols || got.seen(row, col);
            bool same = a == aspect::chars || !reached ? w.ch == g.ch : alike(w, g);
            if (same) continue;
            rowdiffers = true;
            total++;
            if (shown++ < 40) out << "  row " << row << " col " << col << ": want " << w.str() << "\n"
                                  << "  " << std::string(std::to_string(row).size() + std::to_string(col).size() + 10, ' ')
                                  << "got  " << g.str() << "\n";
        }
        if (rowdiffers) rows.push_back(row);
    }
    if (total == 0) return {};
    std::ostringstream head;
    head << total << " cell(s) differ in rows " << r.top << "-" << r.bottom << ", columns " << r.left << "-"
         << r.right << (a == aspect::chars ? " (characters)" : "") << ":\n"
         << out.str();
    if (total > shown) head << "  ... and " << total - shown << " more\n";
    head << "rows that differ (want | got):\n";
    for (size_t k = 0; k < rows.size() && k < 12; k++) {
        int row = rows[k];
        head << "  " << row << "\t" << (row <= want.rows ? want.text(row, r.left, r.right) : "") << "|\n"
             << "  " << row << "\t" << (row <= got.rows ? got.text(row, r.left, r.right) : "") << "|\n";
    }
    return head.str();
}

// The predicate is tested before the clock, so it runs at least once even with a zero timeout, and
// once more after the last sleep.
bool waituntil(const std::function<bool()> &pred, ms timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(ms(15));
    }
}

launch run(const std::string &binary, std::vector<std::string> args) {
    launch l;
    l.binary = binary;
    l.args = std::move(args);
    return l;
}

bool havetmux() {
    // The static result means tmux is probed once per process. A missing tmux gives 127 from
    // runcommand, which counts as not having it.
    static const bool have = [] {
        std::string out;
        return runcommand({"tmux", "-V"}, &out) == 0;
    }();
    return have;
}

std::string quote(const std::string &s) {
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

int runcommand(const std::vector<std::string> &argv, std::string *out) {
    int pipefd[2] = {-1, -1};
    // Close-on-exec keeps the pipe's own descriptors out of the new program; the copy that dup2
    // makes as its standard output stays open.
    if (out && pipe2(pipefd, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        if (out) dup2(pipefd[1], 1);
        // With TMUX set, tmux would take itself to be nested in the developer's own session.
        unsetenv("TMUX");
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached when execvp fails. _exit skips the exit handlers and stdio buffers copied from
        // the parent, and 127 is the shell's code for a command not found.
        _exit(127);
    }
    if (out) {
        // The parent must give up its write end, or the read loop would not see end of file.
        // Reading comes before waitpid, because a child with more output than the pipe holds would
        // otherwise block for good.
        close(pipefd[1]);
        out->clear();
        char b[8192];
        for (;;) {
            ssize_t k = ::read(pipefd[0], b, sizeof b);
            if (k > 0)
                out->append(b, static_cast<size_t>(k));
            else if (k < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        close(pipefd[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell's convention: a child killed by signal 9 gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

session::session(const launch &l) {
    char tmpl[] = "/tmp/e2e.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    dir = tmpl;
    // in the scratch directory, so that it goes with it
    socket = path("tmux.sock");
    {
        // no status line: the pane is the whole window
        std::ofstream conf(path("tmux.conf"));
        conf << "set -g status off\n"
                "set -g history-limit 100\n";
    }
    {
        std::ofstream run(path("run.sh"));
        run << "export E2EDIR=" << quote(dir) << "\n"
               "echo $$ > " << quote(path("shell")) << "\n"
               "ulimit -c 0\n"
               "unset TMUX COLORTERM NO_COLOR LUMORA_NOMOUSE COMSPEC PRN\n";
        switch (l.mode) {
        case colours::rgb: run << "export TERM=xterm-256color COLORTERM=truecolor\n"; break;
        case colours::cube256: run << "export TERM=xterm-256color\n"; break;
        case colours::ansi16: run << "export TERM=xterm\n"; break;
        case colours::mono: run << "export TERM=xterm-256color NO_COLOR=1\n"; break;
        }
        // the terminal's own blink, so that captures do not depend on the phase
        run << "export LUMORA_BLINK=sgr\n";
        // These follow the mode's exports, so a test can override TERM or LUMORA_BLINK for itself.
        for (const auto &[k, v] : l.env) run << "export " << k << "=" << quote(v) << "\n";
        run << "cd " << quote(l.cwd) << " || exit 99\n";
        run << "stty -a > " << quote(path("before")) << " 2>&1\n";
        // should the test itself die, nothing it started outlives it for long
        run << "(sleep " << LIFETIME << "; kill -KILL $(cat " << quote(path("pid")) << ") $(cat "
            << quote(path("shell")) << ")) </dev/null >/dev/null 2>&1 &\n"
            << "echo $! > " << quote(path("watchdog")) << "\n";
        run << l.prelude << "\n";
        // the inner shell writes its pid and becomes the program
        run << "sh -c 'echo $$ > \"$0.new\" && mv \"$0.new\" \"$0\" && exec \"$@\"' " << quote(path("pid")) << " "
            << quote(l.binary);
        for (const std::string &a : l.args) run << " " << quote(a);
        run << " " << l.redirect << "\n";
        // $? has to be saved directly after the program, before another command replaces it.
        run << "echo $? > " << quote(path("rc.new")) << "\n";
        run << "stty -a > " << quote(path("after.new")) << " 2>&1\n";
        // after is put in place before rc, so once waitexit has seen rc, the terminal settings are
        // there to read. Both are renamed from a .new file so that a poll does not find them half
        // written.
        run << "mv " << quote(path("after.new")) << " " << quote(path("after")) << "\n";
        run << "mv " << quote(path("rc.new")) << " " << quote(path("rc")) << "\n";
        // the pane stays as the program left it (tmux's remain-on-exit would
        // scroll it), unless the terminal has gone
        run << "stty >/dev/null 2>&1 && exec sleep " << LIFETIME << "\n";
    }
    int status = 0;
    std::string out = tmux({"new-session", "-d", "-s", "e2e", "-x", std::to_string(l.cols), "-y",
                            std::to_string(l.rows), "sh " + quote(path("run.sh"))},
                           &status);
    // Set before the status is checked, so that cleanup also sends kill-server after a failed
    // start.
    serverup = true;
    if (status != 0) {
        // A constructor that throws gets no destructor call, so the scratch directory and
        // processes are dealt with here.
        cleanup();
        throw std::runtime_error("tmux new-session failed: " + out);
    }
}

session::~session() { cleanup(); }

void session::cleanup() {
    if (serverup) {
        tmux({"kill-server"});
        serverup = false;
    }
    // what outlives its terminal (SIGHUP ignored) is ended here
    for (const char *file : {"pid", "shell", "watchdog"}) {
        // The pid files live in the scratch directory, so they are read before it is removed. A
        // process gets two seconds to go by itself before SIGKILL; a missing or empty file is
        // passed over.
        std::string s = read(file);
        int p = s.empty() ? -1 : atoi(s.c_str());
        if (p > 0 && !waituntil([&] { return !alive(p); }, ms(2000))) kill(p, SIGKILL);
    }
    std::error_code ec;
    // The error_code form reports failure without throwing, which matters because this also runs
    // from the destructor.
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    dir.clear();
}

std::string session::tmux(const std::vector<std::string> &args, int *status) {
    // The private socket and configuration file keep the test apart from the user's own tmux
    // server and settings.
    std::vector<std::string> argv = {"tmux", "-S", socket, "-f", path("tmux.conf")};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    int st = runcommand(argv, &out);
    if (status) *status = st;
    return out;
}

void session::keys(const std::vector<std::string> &names) {
    std::vector<std::string> args = {"send-keys", "-t", "e2e"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
}

// With -l tmux does not look up key names: "F6" is typed as the two characters F and 6, whereas
// keys would press the function key.
void session::literal(const std::string &text) { tmux({"send-keys", "-t", "e2e", "-l", text}); }

void session::resize(int cols, int rows) {
    tmux({"resize-window", "-t", "e2e", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

void session::killpane() { tmux({"kill-pane", "-t", "e2e"}); }

// -e keeps the colour sequences that parsecapture needs, and -N keeps trailing spaces, whose
// background may matter.
std::string session::rawcapture() { return tmux({"capture-pane", "-p", "-e", "-N", "-t", "e2e"}); }

screen session::capture() {
    int cols = 80, rows = 25;
    std::string size = format("#{pane_width} #{pane_height}");
    // If tmux does not answer with two positive numbers, for example because the pane has gone,
    // the standard 80 by 25 is assumed.
    if (sscanf(size.c_str(), "%d %d", &cols, &rows) != 2 || cols <= 0 || rows <= 0) {
        cols = 80;
        rows = 25;
    }
    return parsecapture(rawcapture(), cols, rows);
}

std::string session::format(const std::string &fmt) {
    std::string s = tmux({"display-message", "-p", "-t", "e2e", fmt});
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

session::modes session::terminal() {
    std::string s = format("#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{keypad_flag}");
    // A flag that cannot be read stays -1 and is reported as false. For a vanished pane cursor is
    // therefore false too, and expectrestored fails on it.
    int a = -1, c = -1, m = -1, k = -1;
    sscanf(s.c_str(), "%d %d %d %d", &a, &c, &m, &k);
    return {a == 1, c == 1, m == 1, k == 1};
}

bool session::waitscreen(const screen &want, std::string &why, region r, aspect a, ms timeout) {
    bool ok = waituntil(
        [&] {
            // why is overwritten at each poll, so it ends up empty on success and holds the latest
            // difference on a timeout.
            why = diff(want, capture(), r, a);
            return why.empty();
        },
        timeout);
    return ok;
}

bool session::waittext(const std::string &utf8text, ms timeout) {
    return waituntil(
        [&] {
            screen s = capture();
            for (int r = 1; r <= s.rows; r++)
                if (s.has(r, utf8text)) return true;
            return false;
        },
        timeout);
}

int session::pid(ms timeout) {
    // The pid is remembered once found, so later calls do not wait. After a timeout progpid is
    // still -1, and the next call waits again.
    if (progpid > 0) return progpid;
    waituntil([&] { return exists(path("pid")); }, timeout);
    std::string s = read("pid");
    if (!s.empty()) progpid = atoi(s.c_str());
    return progpid;
}

void session::signal(int sig) {
    int p = pid();
    if (p > 0) kill(p, sig);
}

bool session::running() { return alive(pid()); }

std::optional<int> session::waitexit(ms timeout) {
    // rc is written when the program has ended, so its existence is the signal; a timeout gives
    // nullopt rather than a made-up status.
    if (!waituntil([&] { return exists(path("rc")); }, timeout)) return std::nullopt;
    return atoi(read("rc").c_str());
}

std::string session::sttyafter() {
    // The result of the wait is not needed: if after does not appear in time, read returns an
    // empty string, which differs from a recorded sttybefore.
    waituntil([&] { return exists(path("after")); });
    return read("after");
}

std::string session::read(const std::string &name) const { return readfile(path(name)); }

} // namespace e2e
