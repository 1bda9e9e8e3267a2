// The pieces of a shared show that need no network: the stream's messages,
// the token, the address on the command line. The server
// (server.cpp) joins them to sockets; the tests take them one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host.h"

namespace con::share {

// ---- the stream ------------------------------------------------------------
//
// Every message is binary and starts with the same header (little-endian):
//   0  1  kind: 'F' a full frame, 'D' the bytes changed since the message
//         numbered one less
//   1  1  format version, 1
//   2  4  sequence number, one more for each frame of the stream
//   6  1  flags: bit 0 set: attribute bit 7 blinks, clear: bright
//         background; bit 1: monochrome adapter
//   7  2  the window's top line
//   9  1  n, the length of the pair's name
//  10  n  the pair's name (file name without its folder)
// then for 'F' the 4000 bytes of video memory (character, attribute, row by
// row), and for 'D' runs to the end of the message, each a 2-byte offset, a
// 2-byte length and that many bytes. A client applies a 'D' only when it
// holds the frame numbered one less, and otherwise waits for the next 'F';
// the server sends a client that skipped frames an 'F' of the latest.

enum : unsigned char { FULL = 'F', DELTA = 'D', VERSION = 1 };
constexpr size_t HEADER = 10;
constexpr size_t NAMEMAX = 255;

struct screenstate {
    unsigned char cells[VIDBYTES] = {};
    bool blink = true, mono = false;
    int top = 0;
    std::string name;
};

std::string encodefull(uint32_t seq, const screenstate &s);
// The changes from before to after; only ever sent after a message that
// left a client at before.
std::string encodedelta(uint32_t seq, const screenstate &before, const screenstate &after);

// A client's side: applies a message to s; false (s untouched) for a
// message that is malformed or a delta that does not follow seq.
bool apply(std::string_view msg, screenstate &s, uint32_t &seq, bool &have);

// ---- keys ------------------------------------------------------------------

// Equal strings, in time that depends on the lengths alone.
bool sametoken(std::string_view a, std::string_view b);
// 32 hexadecimal digits of 128 bits from getrandom; empty when it fails.
std::string newtoken();
// What --token takes: TOKENMIN to 128 characters that stand for
// themselves in a URL's fragment.
constexpr size_t TOKENMIN = 16;
bool validtoken(std::string_view t);

// ---- text for the pages --------------------------------------------------------

// s as valid UTF-8, what a WebSocket text frame must hold: a byte that
// starts no well-formed sequence (Latin-1's \xE9, a stray continuation)
// becomes U+FFFD; when cut, an incomplete sequence at the very end (the
// text was cut inside a character) is left out.
std::string validutf8(std::string_view s, bool cut);

// ---- the address -------------------------------------------------------------

// [ADDR:]PORT, with an IPv6 ADDR in brackets; the address defaults to
// 127.0.0.1. False with the reason.
bool parseaddress(std::string_view text, std::string &address, uint16_t &port, std::string &error);
// The address as a URL writes it: IPv6 in brackets.
std::string urlhost(const std::string &address, uint16_t port);

// ---- what the remote sends -----------------------------------------------------

// The BIOS key code a remote's button names ("next", "prev", "pgdn",
// "pgup", "blank"); 0 for anything else.
uint16_t remotekey(std::string_view button);

} // namespace con::share
