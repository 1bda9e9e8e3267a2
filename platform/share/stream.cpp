// The stream's messages and the rules that need no socket.
#include "stream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/random.h>

#include "keys.h"

namespace con::share {

namespace {

// Little-endian by shifts, so the bytes come out the same whatever the host's byte order: 0x1234
// is written as 34 12. Bits above the low 16 are lost, so callers keep v within 65535.
void put16(std::string &m, unsigned v) {
    m += static_cast<char>(v & 0xFF);
    m += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string &m, uint32_t v) {
    for (int i = 0; i < 4; i++) m += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The casts to unsigned char matter where char is signed: a byte such as 0x90 would otherwise
// widen to a negative number and spoil the high bits. No bounds are checked here; apply() makes
// sure the bytes are there first.
unsigned get16(std::string_view m, size_t at) {
    return static_cast<unsigned char>(m[at]) | static_cast<unsigned>(static_cast<unsigned char>(m[at + 1])) << 8;
}

uint32_t get32(std::string_view m, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(m[at + static_cast<size_t>(i)]);
    return v;
}

// Written the same for both kinds, so a delta too carries the whole flags, top line and name, not
// just what changed in them. top is clamped to fit its two bytes, and the name is cut at NAMEMAX
// bytes because its length must fit in one.
void header(std::string &m, unsigned char kind, uint32_t seq, const screenstate &s) {
    m += static_cast<char>(kind);
    m += static_cast<char>(VERSION);
    put32(m, seq);
    m += static_cast<char>((s.blink ? 1 : 0) | (s.mono ? 2 : 0));
    put16(m, static_cast<unsigned>(std::clamp(s.top, 0, 0xFFFF)));
    size_t n = std::min(s.name.size(), NAMEMAX);
    m += static_cast<char>(n);
    m.append(s.name, 0, n);
}

// A run is worth ending at a gap of unchanged bytes longer than its
// 4-byte head.
constexpr size_t GAP = 4;

} // namespace

std::string encodefull(uint32_t seq, const screenstate &s) {
    std::string m;
    m.reserve(HEADER + s.name.size() + VIDBYTES);
    header(m, FULL, seq, s);
    m.append(reinterpret_cast<const char *>(s.cells), VIDBYTES);
    return m;
}

// Finds the runs by comparing the two cell arrays in one pass. Equal screens give a bare header,
// which still has to be sent because it moves the sequence number on.
std::string encodedelta(uint32_t seq, const screenstate &before, const screenstate &after) {
    std::string m;
    header(m, DELTA, seq, after);
    const unsigned char *a = before.cells, *b = after.cells;
    size_t i = 0, n = VIDBYTES;
    while (i < n) {
        if (a[i] == b[i]) {
            i++;
            continue;
        }
        size_t start = i, end = i + 1, same = 0;
        // Looks ahead until five equal bytes in a row. Changes at 10 and 15 share one run of 4 + 6
        // bytes, no more than two runs would take; changes at 10 and 16 become two runs, 10 bytes
        // instead of 11. end moves only on a difference, so no run trails unchanged bytes.
        for (size_t j = i + 1; j < n && same <= GAP; j++) {
            if (a[j] == b[j]) {
                same++;
            } else {
                same = 0;
                end = j + 1;
            }
        }
        put16(m, static_cast<unsigned>(start));
        put16(m, static_cast<unsigned>(end - start));
        m.append(reinterpret_cast<const char *>(b + start), end - start);
        i = end;
    }
    return m;
}

bool apply(std::string_view msg, screenstate &s, uint32_t &seq, bool &have) {
    if (msg.size() < HEADER || static_cast<unsigned char>(msg[1]) != VERSION) return false;
    unsigned char kind = static_cast<unsigned char>(msg[0]);
    uint32_t n = get32(msg, 2);
    size_t namelen = static_cast<unsigned char>(msg[9]);
    size_t body = HEADER + namelen;
    if (msg.size() < body) return false;
    // All the work is done on a copy, so a message found bad halfway through its runs leaves s,
    // seq and have as they were.
    screenstate next = s;
    unsigned flags = static_cast<unsigned char>(msg[6]);
    next.blink = flags & 1;
    next.mono = flags & 2;
    next.top = static_cast<int>(get16(msg, 7));
    next.name.assign(msg.substr(HEADER, namelen));
    if (kind == FULL) {
        if (msg.size() != body + VIDBYTES) return false;
        memcpy(next.cells, msg.data() + body, VIDBYTES);
    } else if (kind == DELTA) {
        // A full frame is taken whatever its number, a delta only right after the one held. The
        // sum is 32 bits wide, so 0 follows 0xFFFFFFFF.
        if (!have || n != seq + 1) return false;
        for (size_t at = body; at < msg.size();) {
            if (msg.size() - at < 4) return false;
            size_t off = get16(msg, at), len = get16(msg, at + 2);
            at += 4;
            // The check above keeps at within the message after the run's head, so the subtraction
            // cannot wrap; off and len are at most 65535 each, so neither can their sum.
            if (off + len > VIDBYTES || msg.size() - at < len) return false;
            memcpy(next.cells + off, msg.data() + at, len);
            at += len;
        }
    } else {
        return false;
    }
    s = std::move(next);
    seq = n;
    have = true;
    return true;
}

bool sametoken(std::string_view a, std::string_view b) {
    // every byte of the longer is looked at whatever the others hold
    size_t n = std::max(a.size(), b.size());
    // Missing bytes count as 0 below, so without this a string would equal itself with a zero byte
    // added.
    unsigned diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < n; i++) {
        unsigned x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= x ^ y;
    }
    return diff == 0;
}

std::string newtoken() {
    unsigned char raw[16];
    size_t got = 0;
    while (got < sizeof raw) {
        // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from what it has. Any other failure gives the empty string, which callers must
        // check for.
        ssize_t k = getrandom(raw + got, sizeof raw - got, 0);
        if (k <= 0) {
            if (k < 0 && errno == EINTR) continue;
            return "";
        }
        got += static_cast<size_t>(k);
    }
    static const char hex[] = "0123456789abcdef";
    std::string t;
    for (unsigned char c : raw) {
        t += hex[c >> 4];
        t += hex[c & 15];
    }
    return t;
}

bool validtoken(std::string_view t) {
    if (t.size() < TOKENMIN || t.size() > 128) return false;
    for (char c : t)
        if (!isalnum(static_cast<unsigned char>(c)) && !strchr("-._~", c)) return false;
    return true;
}

std::string validutf8(std::string_view s, bool cut) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0, n = s.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += s[i++];
            continue;
        }
        // the sequence's length and the range its second byte must lie in
        size_t len = 0;
        // The narrower second-byte ranges keep out overlong forms (after E0 and F0), surrogates
        // (after ED) and values above U+10FFFF (after F4). len stays 0 for a byte that can start
        // nothing.
        unsigned lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b >= 0xE0 && b <= 0xEF) len = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        else if (b >= 0xF0 && b <= 0xF4) len = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        size_t good = 1;
        while (len && good < len && i + good < n) {
            auto c = static_cast<unsigned char>(s[i + good]);
            if (c < (good == 1 ? lo : 0x80) || c > (good == 1 ? hi : 0xBF)) break;
            good++;
        }
        if (len && good == len) {
            out.append(s, i, len);
            i += len;
            continue;
        }
        // Reaching the end with every byte so far fitting means the text stopped inside a
        // character. Without cut, that tail becomes a single U+FFFD.
        if (len && i + good == n && cut) break;
        out += "\xEF\xBF\xBD";
        // Skips only the bytes that fitted, at least one, so the byte that broke the sequence is
        // read afresh: E2 82 41 gives U+FFFD and then A.
        i += good;
    }
    return out;
}

// port is set only on success, but address may already have been overwritten when this returns
// false.
bool parseaddress(std::string_view text, std::string &address, uint16_t &port, std::string &error) {
    std::string_view portpart = text;
    address = "127.0.0.1";
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "an IPv6 address is written [ADDR]:PORT";
            return false;
        }
        address = std::string(text.substr(1, close - 1));
        portpart = text.substr(close + 2);
    } else if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // First and last colon differ, so there are several: a bare IPv6 address, whose last group
        // could be mistaken for a port.
        if (text.find(':') != colon) {
            error = "an IPv6 address is written in brackets, [ADDR]:PORT";
            return false;
        }
        address = std::string(text.substr(0, colon));
        portpart = text.substr(colon + 1);
    }
    if (address.empty()) {
        error = "no address before the port";
        return false;
    }
    unsigned long v = 0;
    // 0x10000 marks a bad port and sticks, since digits are added only below it: "8a0" stays bad
    // after its last 0. The limit of five characters refuses longer numbers even when they are
    // padded with zeros.
    if (portpart.empty() || portpart.size() > 5) v = 0x10000;
    for (char c : portpart) {
        if (!isdigit(static_cast<unsigned char>(c))) v = 0x10000;
        else if (v < 0x10000) v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    if (v == 0 || v > 0xFFFF) {
        error = "the port is a number from 1 to 65535";
        return false;
    }
    port = static_cast<uint16_t>(v);
    return true;
}

std::string urlhost(const std::string &address, uint16_t port) {
    // A colon in the address is what tells IPv6 here: "::1" with 8080 gives "[::1]:8080".
    bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

uint16_t remotekey(std::string_view button) {
    static const struct {
        const char *name;
        uint16_t code;
    } keys[] = {{"next", KF6}, {"prev", KF5}, {"pgdn", KPGDN}, {"pgup", KPGUP}, {"blank", KF7}};
    // Names must match exactly, case included, so "Next" gives 0 like an unknown button.
    for (const auto &k : keys)
        if (button == k.name) return k.code;
    return 0;
}

} // namespace con::share
