// The key decoder: terminal bytes to BIOS key codes and mouse reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tty.h"

using con::tty::event;
using con::tty::keydecoder;

namespace {

// A BIOS key code has the scan code in the high byte and the character in the low one: 0x1E61 is
// scan code 1E with 'a', 61 hex. Keys without a character have a low byte of 0, as Up does with
// 0x4800, and characters from UTF-8 beyond ASCII have a high byte of 0, as e acute does with
// 0x0082.
event K(int code) { return {event::KEY, code, 0}; }
// Column and row count from 1 and are held to the 80 by 25 screen: a report of 200;100 gives M(80,
// 25) and 0;0 gives M(1, 1). A second report of the same cell gives no event, so two alike yield
// one M(5, 5).
event M(int col, int row) { return {event::MOUSE, col, row}; }
// Buttons are 0 left, 1 right, 2 middle, while the terminal sends 1 for middle and 2 for right, so
// the decoder swaps them. An X10 release does not say which button: '#' is 35, less 32 gives 3,
// and so the three go up together.
event B(int button, int down) { return {event::BUTTON, button, down}; }
// One notch up is -1 and one down is 1, from terminal buttons 64 and 65. The position comes first,
// as its own event.
event W(int notches) { return {event::WHEEL, notches, 0}; }

// Turns events into text so that a failed comparison prints both lists readably, and so that order
// and number count as well as the values.
std::string show(const std::vector<event> &ev) {
    std::string s;
    char t[40];
    for (const event &e : ev) {
        switch (e.type) {
        case event::KEY: snprintf(t, sizeof t, "K%04X ", e.a); break;
        case event::MOUSE: snprintf(t, sizeof t, "M%d,%d ", e.a, e.b); break;
        case event::BUTTON: snprintf(t, sizeof t, "B%d%s ", e.a, e.b ? "down" : "up"); break;
        case event::WHEEL: snprintf(t, sizeof t, "W%d ", e.a); break;
        }
        s += t;
    }
    return s;
}

// All bytes in one read, then long enough for any wait to end.
std::vector<event> decode(const std::string &bytes) {
    keydecoder d;
    d.feed(bytes.data(), bytes.size(), 0);
    // The two waits are added because an unfinished paste and a lone Esc each hold bytes back for
    // a time of their own; a single late expire then has to flush either.
    d.expire(keydecoder::PASTEWAIT + keydecoder::ESCWAIT);
    return d.take();
}

// One byte a read, a millisecond apart: a sequence split by the reads.
std::vector<event> bytewise(const std::string &bytes) {
    keydecoder d;
    int64_t t = 0;
    std::vector<event> all;
    for (char c : bytes) {
        d.feed(&c, 1, t);
        // Times are in microseconds, so 1000 is the millisecond between reads. expire runs after
        // each byte and must leave a started sequence alone.
        t += 1000;
        d.expire(t);
        // take hands over the events so far and empties the decoder, so they are gathered here in
        // order.
        for (const event &e : d.take()) all.push_back(e);
    }
    d.expire(t + keydecoder::PASTEWAIT + keydecoder::ESCWAIT);
    for (const event &e : d.take()) all.push_back(e);
    return all;
}

// bytes is a std::string since one row holds a NUL, which needs its length spelled out. Some
// literals are split after \x1b because a following letter b or digit would otherwise be read as
// part of the hex escape.
struct row {
    const char *what;
    std::string bytes;
    std::vector<event> want;
};

// The number after the semicolon in a key sequence is 1 plus Shift 1, Alt 2, Ctrl 4 and Meta 8. In
// ESC [1;5A, 5 - 1 = 4 is Ctrl, so Up becomes 0x8D00; 8 - 1 = 7 is the first three together and
// Alt wins, giving 0x9800. SGR mouse buttons add flags likewise: 20 is 4 for Shift plus 16 for
// Ctrl, leaving 0, the left button, and 35 is 32 for motion plus 3 for no button. An empty want
// means that the bytes give no event.
const std::vector<row> table = {
    // plain keys: the character with its US-keyboard scan code
    {"a", "a", {K(0x1E61)}},
    {"A", "A", {K(0x1E41)}},
    {"8", "8", {K(0x0938)}},
    {"*", "*", {K(0x092A)}},
    {"=", "=", {K(0x0D3D)}},
    {"+", "+", {K(0x0D2B)}},
    {"-", "-", {K(0x0C2D)}},
    {"_", "_", {K(0x0C5F)}},
    {"space", " ", {K(0x3920)}},
    {"/ and ?", "/?", {K(0x352F), K(0x353F)}},
    {"backslash, backquote, tilde", "\\`~", {K(0x2B5C), K(0x2960), K(0x297E)}},
    {"Ctrl-C", "\x03", {K(0x2E03)}},
    {"Ctrl-Z", "\x1a", {K(0x2C1A)}},
    {"Ctrl-A", "\x01", {K(0x1E01)}},
    {"Backspace as DEL", "\x7f", {K(0x0E08)}},
    {"Backspace as BS", "\x08", {K(0x0E08)}},
    {"Tab", "\t", {K(0x0F09)}},
    {"Enter", "\r", {K(0x1C0D)}},
    {"Ctrl-Enter (LF)", "\n", {K(0x1C0A)}},
    {"NUL (Ctrl-Space)", std::string("\0", 1), {K(0x0300)}},
    {"word", "hi!", {K(0x2368), K(0x1769), K(0x0221)}},

    // Esc and Alt
    {"lone Esc", "\x1b", {K(0x011B)}},
    {"two Escs", "\x1b\x1b", {K(0x011B), K(0x011B)}},
    {"Alt-x", "\x1bx", {K(0x2D00)}},
    {"Alt-X", "\x1bX", {K(0x2D00)}},
    {"Alt-1", "\x1b" "1", {K(0x7800)}},
    {"Alt-0", "\x1b" "0", {K(0x8100)}},
    {"Alt--", "\x1b-", {K(0x8200)}},
    {"Alt-=", "\x1b=", {K(0x8300)}},
    {"Alt-Enter", "\x1b\r", {K(0x1C00)}},
    {"Alt-Backspace", "\x1b\x7f", {K(0x0E00)}},
    {"Alt-[ alone", "\x1b[", {K(0x1A00)}},
    {"Alt-O alone", "\x1bO", {K(0x1800)}},
    {"Esc Esc [ B is Alt-Down", "\x1b\x1b[B", {K(0xA000)}},

    // xterm function keys
    {"F1 SS3", "\x1bOP", {K(0x3B00)}},
    {"F2 SS3", "\x1bOQ", {K(0x3C00)}},
    {"F3 SS3", "\x1bOR", {K(0x3D00)}},
    {"F4 SS3", "\x1bOS", {K(0x3E00)}},
    {"F1 CSI 11~", "\x1b[11~", {K(0x3B00)}},
    {"F4 CSI 14~", "\x1b[14~", {K(0x3E00)}},
    {"F5", "\x1b[15~", {K(0x3F00)}},
    {"F6", "\x1b[17~", {K(0x4000)}},
    {"F7", "\x1b[18~", {K(0x4100)}},
    {"F8", "\x1b[19~", {K(0x4200)}},
    {"F9", "\x1b[20~", {K(0x4300)}},
    {"F10", "\x1b[21~", {K(0x4400)}},
    {"F11", "\x1b[23~", {K(0x8500)}},
    {"F12", "\x1b[24~", {K(0x8600)}},
    // Linux console
    {"F1 console", "\x1b[[A", {K(0x3B00)}},
    {"F3 console", "\x1b[[C", {K(0x3D00)}},
    {"F5 console", "\x1b[[E", {K(0x3F00)}},

    // cursor keys
    {"Up", "\x1b[A", {K(0x4800)}},
    {"Down", "\x1b[B", {K(0x5000)}},
    {"Right", "\x1b[C", {K(0x4D00)}},
    {"Left", "\x1b[D", {K(0x4B00)}},
    {"Up, cursor mode", "\x1bOA", {K(0x4800)}},
    {"Left, cursor mode", "\x1bOD", {K(0x4B00)}},
    {"Home xterm", "\x1b[H", {K(0x4700)}},
    {"End xterm", "\x1b[F", {K(0x4F00)}},
    {"Home SS3", "\x1bOH", {K(0x4700)}},
    {"End SS3", "\x1bOF", {K(0x4F00)}},
    {"Home VT220", "\x1b[1~", {K(0x4700)}},
    {"End VT220", "\x1b[4~", {K(0x4F00)}},
    {"Home rxvt", "\x1b[7~", {K(0x4700)}},
    {"End rxvt", "\x1b[8~", {K(0x4F00)}},
    {"Insert", "\x1b[2~", {K(0x5200)}},
    {"Delete", "\x1b[3~", {K(0x5300)}},
    {"PgUp", "\x1b[5~", {K(0x4900)}},
    {"PgDn", "\x1b[6~", {K(0x5100)}},
    {"Shift-Tab", "\x1b[Z", {K(0x0F00)}},

    // application keypad
    {"keypad +", "\x1bOk", {K(0x4E2B)}},
    {"keypad -", "\x1bOm", {K(0x4A2D)}},
    {"keypad *", "\x1bOj", {K(0x372A)}},
    {"keypad /", "\x1bOo", {K(0xE02F)}},
    {"keypad Enter", "\x1bOM", {K(0xE00D)}},
    {"keypad 8", "\x1bOx", {K(0x4838)}},
    {"keypad 0", "\x1bOp", {K(0x5230)}},

    // xterm modifiers
    {"Ctrl-Up", "\x1b[1;5A", {K(0x8D00)}},
    {"Ctrl-Left", "\x1b[1;5D", {K(0x7300)}},
    {"Ctrl-Right", "\x1b[1;5C", {K(0x7400)}},
    {"Alt-Down", "\x1b[1;3B", {K(0xA000)}},
    {"Shift-Up has no code of its own", "\x1b[1;2A", {K(0x4800)}},
    {"Ctrl-Alt-Shift-Up: Alt wins", "\x1b[1;8A", {K(0x9800)}},
    {"Ctrl-Home", "\x1b[1;5H", {K(0x7700)}},
    {"Ctrl-End", "\x1b[1;5F", {K(0x7500)}},
    {"Ctrl-PgDn", "\x1b[6;5~", {K(0x7600)}},
    {"Ctrl-PgUp", "\x1b[5;5~", {K(0x8400)}},
    {"Shift-F1", "\x1b[1;2P", {K(0x5400)}},
    {"Ctrl-F1", "\x1b[1;5P", {K(0x5E00)}},
    {"Alt-F1", "\x1b[1;3P", {K(0x6800)}},
    {"Shift-F5", "\x1b[15;2~", {K(0x5800)}},
    {"Ctrl-F10", "\x1b[21;5~", {K(0x6700)}},
    {"Alt-F10", "\x1b[21;3~", {K(0x7100)}},
    {"Ctrl-F12", "\x1b[24;5~", {K(0x8A00)}},
    {"Meta counts as Alt", "\x1b[1;9B", {K(0xA000)}},
    {"old xterm Ctrl-Up", "\x1b[5A", {K(0x8D00)}},
    {"Ctrl-F1 SS3 with modifier", "\x1bO5P", {K(0x5E00)}},

    // rxvt
    {"rxvt Shift-Home", "\x1b[7$", {K(0x4700)}},
    {"rxvt Ctrl-Home", "\x1b[7^", {K(0x7700)}},
    {"rxvt Ctrl-F1", "\x1b[11^", {K(0x5E00)}},
    {"rxvt Ctrl-Shift-F2", "\x1b[12@", {K(0x5F00)}},
    {"rxvt Shift-F3", "\x1b[25~", {K(0x5600)}},
    {"rxvt Shift-F10", "\x1b[34~", {K(0x5D00)}},
    {"rxvt Shift-Up", "\x1b[a", {K(0x4800)}},
    {"rxvt Ctrl-Left", "\x1bOd", {K(0x7300)}},
    {"rxvt Alt-Up", "\x1b\x1b[A", {K(0x9800)}},
    {"rxvt Alt-F1", "\x1b\x1bOP", {K(0x6800)}},

    // keys in other reports
    {"modifyOtherKeys Ctrl-a", "\x1b[27;5;97~", {K(0x1E01)}},
    {"CSI u Alt-b", "\x1b[98;3u", {K(0x3000)}},
    {"CSI u Shift-1", "\x1b[49;2u", {K(0x0221)}},
    {"CSI u Esc", "\x1b[27u", {K(0x011B)}},

    // UTF-8 to code page 437
    {"e acute", "\xc3\xa9", {K(0x0082)}},
    {"light shade", "\xe2\x96\x91", {K(0x00B0)}},
    {"pound sign", "\xc2\xa3", {K(0x009C)}},
    {"no-break space", "\xc2\xa0", {K(0x00FF)}},
    {"euro: not in the code page", "\xe2\x82\xac", {}},
    {"left arrow glyph does not type Esc", "\xe2\x86\x90", {}},
    {"emoji dropped", "\xf0\x9f\x98\x80" "a", {K(0x1E61)}},
    {"lead byte cut short", "\xc3(", {K(0x0A28)}},
    {"lone lead byte", "\xc3", {}},
    {"stray continuation", "\x80" "a", {K(0x1E61)}},
    {"invalid byte", "\xff" "a", {K(0x1E61)}},
    {"overlong slash", "\xc0\xaf" "a", {K(0x1E61)}},
    {"surrogate", "\xed\xa0\x80", {}},
    {"Alt with a non-ASCII letter", "\x1b\xc3\xa9", {K(0x0082)}},

    // mouse, SGR encoding
    {"left press", "\x1b[<0;10;5M", {M(10, 5), B(0, 1)}},
    {"left release", "\x1b[<0;10;5m", {M(10, 5), B(0, 0)}},
    {"right press is button 1", "\x1b[<2;3;4M", {M(3, 4), B(1, 1)}},
    {"middle press is button 2", "\x1b[<1;3;4M", {M(3, 4), B(2, 1)}},
    {"motion", "\x1b[<35;20;7M", {M(20, 7)}},
    {"drag", "\x1b[<32;21;7M", {M(21, 7)}},
    {"wheel up", "\x1b[<64;1;1M", {M(1, 1), W(-1)}},
    {"wheel down", "\x1b[<65;1;1M", {M(1, 1), W(1)}},
    {"wheel sideways", "\x1b[<66;1;1M", {M(1, 1)}},
    {"with Ctrl and Shift", "\x1b[<20;2;2M", {M(2, 2), B(0, 1)}},
    {"beyond the screen", "\x1b[<35;200;100M", {M(80, 25)}},
    {"huge numbers", "\x1b[<0;99999999999999999999;99999999999999999999M", {M(80, 25), B(0, 1)}},
    {"zero coordinates", "\x1b[<35;0;0M", {M(1, 1)}},
    {"same cell twice", "\x1b[<35;5;5M\x1b[<35;5;5M", {M(5, 5)}},
    {"too few fields", "\x1b[<0;5Mx", {K(0x2D78)}},
    {"extra buttons", "\x1b[<128;5;5M", {M(5, 5)}},
    // X10 encoding, for terminals without SGR reports
    {"X10 press and release", "\x1b[M *%\x1b[M#*%", {M(10, 5), B(0, 1), B(0, 0), B(1, 0), B(2, 0)}},

    // bracketed paste: text only, never an Esc
    {"paste", "\x1b[200~ab\x1b[201~", {K(0x1E61), K(0x3062)}},
    {"paste with Esc inside", "\x1b[200~a\x1b" "b\x1b[201~", {K(0x1E61), K(0x3062)}},
    {"paste line breaks", "\x1b[200~a\r\nb\nc\rd\x1b[201~",
     {K(0x1E61), K(0x1C0D), K(0x3062), K(0x1C0D), K(0x2E63), K(0x1C0D), K(0x2064)}},
    {"paste UTF-8", "\x1b[200~\xc3\xa9\x1b[201~", {K(0x0082)}},
    {"keys after a paste", "\x1b[200~a\x1b[201~\x1b[A", {K(0x1E61), K(0x4800)}},
    {"paste end alone", "\x1b[201~a", {K(0x1E61)}},

    // what is not understood is dropped
    {"device attributes reply", "\x1b[?1;2cx", {K(0x2D78)}},
    {"unknown final", "\x1b[1;5Xx", {K(0x2D78)}},
    {"unknown tilde", "\x1b[99~x", {K(0x2D78)}},
    {"huge tilde number", "\x1b[99999999999999999999~x", {K(0x2D78)}},
    {"focus in", "\x1b[Ix", {K(0x2D78)}},
    {"intermediate byte", "\x1b[1 qx", {K(0x2D78)}},
    {"unknown SS3", "\x1bO~x", {K(0x2D78)}},
    {"console F-key out of range", "\x1b[[Zx", {K(0x2D78)}},
    {"control byte inside a sequence", "\x1b[1\x01" "A", {K(0x1E01), K(0x1E41)}},
    {"Esc inside a sequence", "\x1b[1\x1b[B", {K(0x5000)}},
    {"sequence cut short", "\x1b[1;5", {}},
    {"SS3 cut short", "\x1bO5", {}},
    {"many parameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12Ax", {K(0x2D78)}},
};

TEST(TtyKeys, TableInOneRead) {
    for (const row &r : table) EXPECT_EQ(show(decode(r.bytes)), show(r.want)) << r.what;
}

// A sequence that arrives one byte a read, well within the wait, means
// the same as one that arrives whole.
TEST(TtyKeys, TableByteByByte) {
    for (const row &r : table) EXPECT_EQ(show(bytewise(r.bytes)), show(r.want)) << r.what;
}

TEST(TtyKeys, LoneEscWaitsItsTime) {
    keydecoder d;
    d.feed("\x1b", 1, 1000);
    EXPECT_EQ(d.deadline(), 1000 + keydecoder::ESCWAIT);
    // One microsecond early nothing may come out; at the deadline itself the Esc does, so the
    // limit is inclusive.
    d.expire(1000 + keydecoder::ESCWAIT - 1);
    EXPECT_TRUE(d.take().empty());
    d.expire(1000 + keydecoder::ESCWAIT);
    EXPECT_EQ(show(d.take()), show({K(0x011B)}));
    EXPECT_EQ(d.deadline(), -1);
}

TEST(TtyKeys, EscThenLateBytesAreKeys) {
    // Esc pressed, then '[' and 'A' typed after the wait: three keys
    keydecoder d;
    d.feed("\x1b", 1, 0);
    // The Esc is given up as a key here, so the '[' fed next starts afresh. Fed within the wait,
    // the same three bytes would be the Up key, 0x4800.
    d.expire(keydecoder::ESCWAIT + 5000);
    d.feed("[A", 2, keydecoder::ESCWAIT + 5000);
    EXPECT_EQ(show(d.take()), show({K(0x011B), K(0x1A5B), K(0x1E41)}));
}

TEST(TtyKeys, SequenceCompletedInTime) {
    keydecoder d;
    d.feed("\x1b[1;", 4, 0);
    // 10 ms in, the unfinished sequence must be neither dropped nor turned into keys, or the 5A
    // that follows would type two characters instead of ending Ctrl-Up.
    d.expire(10000);
    EXPECT_TRUE(d.take().empty());
    d.feed("5A", 2, 20000);
    EXPECT_EQ(show(d.take()), show({K(0x8D00)}));
}

TEST(TtyKeys, OverlongSequenceIsSkippedToItsEnd) {
    keydecoder d;
    std::string s = "\x1b[" + std::string(5000, '7');
    // 5002 bytes go in as 50 pieces of 100 and a last one of 2, so the sequence has to be skipped
    // across many reads; min keeps the last piece inside the string.
    for (size_t i = 0; i < s.size(); i += 100) d.feed(s.data() + i, std::min<size_t>(100, s.size() - i), 0);
    // A is the final byte that ends the sequence and is lost with it; x is the first key after it.
    d.feed("Ax", 2, 0);
    EXPECT_EQ(show(d.take()), show({K(0x2D78)}));
}

TEST(TtyKeys, PasteWithoutItsEndGivesKeysBack) {
    keydecoder d;
    d.feed("\x1b[200~a", 7, 0);
    // An open paste waits for its end mark, counted from the read at 0. The a is already text and
    // survives the timeout.
    EXPECT_EQ(d.deadline(), keydecoder::PASTEWAIT);
    d.expire(keydecoder::PASTEWAIT);
    // Inside a paste an Esc gives no key, so getting 0x011B here proves that the paste mode was
    // left.
    d.feed("\x1b", 1, keydecoder::PASTEWAIT);
    d.expire(keydecoder::PASTEWAIT + keydecoder::ESCWAIT);
    EXPECT_EQ(show(d.take()), show({K(0x1E61), K(0x011B)}));
}

// Any bytes at all, in any split: no crash, no hang, only sane events, and
// nothing left waiting once the time is up.
TEST(TtyKeys, GarbageIsSafe) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(12345);
    const std::string pieces[] = {"\x1b", "[", "O", "<", ";", "~", "M", "m", "1", "9", "200~", "201~",
                                  "\xc3", "\xe2\x96", "\x80", "$", "^", "@", "[", "\x1b[<"};
    for (int round = 0; round < 200; round++) {
        keydecoder d;
        int64_t t = 0;
        std::string s;
        for (int i = 0; i < 400; i++) {
            // About a third of the steps add a random byte and the rest a fragment of real
            // sequences, so that the decoder gets deep into its states, which random bytes alone
            // would seldom do.
            if (rng() % 3 == 0)
                s += static_cast<char>(rng() % 256);
            else
                s += pieces[rng() % std::size(pieces)];
        }
        size_t at = 0;
        while (at < s.size()) {
            size_t n = std::min<size_t>(1 + rng() % 16, s.size() - at);
            d.feed(s.data() + at, n, t);
            at += n;
            t += static_cast<int64_t>(rng() % 40000);
            d.expire(t);
        }
        d.expire(t + keydecoder::PASTEWAIT + keydecoder::ESCWAIT);
        // A second expire, a full wait later, lets go of anything that would begin to wait only
        // when the first one ran.
        d.expire(t + 2 * (keydecoder::PASTEWAIT + keydecoder::ESCWAIT));
        EXPECT_EQ(d.deadline(), -1);
        for (const event &e : d.take()) {
            switch (e.type) {
            case event::KEY: EXPECT_TRUE(e.a > 0 && e.a <= 0xFFFF); break;
            case event::MOUSE:
                EXPECT_TRUE(e.a >= 1 && e.a <= 80 && e.b >= 1 && e.b <= 25) << e.a << "," << e.b;
                break;
            case event::BUTTON: EXPECT_TRUE(e.a >= 0 && e.a <= 2); break;
            case event::WHEEL: EXPECT_TRUE(e.a == 1 || e.a == -1); break;
            }
        }
    }
}

TEST(TtyKeys, ResetDropsAHalfSequence) {
    keydecoder d;
    d.feed("\x1b[1;", 4, 0);
    d.reset();
    // Had the four bytes been kept, A would end them as a cursor key; at 1 ms their wait is not
    // yet over, so only reset can have cleared them.
    d.feed("A", 1, 1000);
    EXPECT_EQ(show(d.take()), show({K(0x1E41)}));
}

} // namespace
