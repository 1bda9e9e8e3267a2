// Arbitrary terminal bytes through the key decoder, then through the
// console's key buffer and mouse driver as lumora reads them. The first
// four bytes seed how the rest is cut into reads and how far apart in time
// they arrive (0 to 60 ms, so the lone-Esc wait is crossed both ways).
//
// Checks: only known codes and in-range mouse reports come out, never more
// events than bytes, a pending sequence always resolves by its deadline,
// and how the reads were cut does not change what is decoded.
#include <cstring>
#include <vector>

#include "engine.h"
#include "fuzzsupport.h"
#include "headless.h"
#include "host.h"
#include "tty.h"

using con::tty::event;
using con::tty::keydecoder;

namespace {

struct read {
    size_t at, len;
    int64_t when;
};

uint32_t next(uint32_t &s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Feeds the reads, resolving waits the way the host does: whenever the
// decoder's deadline falls before the next read.
std::vector<event> decode(const uint8_t *bytes, const std::vector<read> &reads, bool bytewise) {
    keydecoder d;
    std::vector<event> all;
    auto take = [&] {
        for (const event &e : d.take()) all.push_back(e);
    };
    for (const read &r : reads) {
        for (int guard = 0; d.deadline() >= 0 && d.deadline() <= r.when; guard++) {
            FZ_CHECK(guard < 4, "decoder deadline %lld does not move on expire", static_cast<long long>(d.deadline()));
            d.expire(d.deadline());
            take();
        }
        if (bytewise)
            for (size_t i = 0; i < r.len; i++) d.feed(bytes + r.at + i, 1, r.when);
        else
            d.feed(bytes + r.at, r.len, r.when);
        take();
    }
    for (int guard = 0; d.deadline() >= 0; guard++) {
        FZ_CHECK(guard < 4, "decoder never settles: deadline %lld", static_cast<long long>(d.deadline()));
        d.expire(d.deadline());
        take();
    }
    return all;
}

void check(const event &e) {
    switch (e.type) {
    case event::KEY: FZ_CHECK(e.a > 0 && e.a <= 0xFFFF, "key code %x", e.a); break;
    case event::MOUSE:
        FZ_CHECK(e.a >= 1 && e.a <= 80 && e.b >= 1 && e.b <= 25, "mouse at %d,%d", e.a, e.b);
        break;
    case event::BUTTON: FZ_CHECK(e.a >= 0 && e.a <= 2 && (e.b == 0 || e.b == 1), "button %d %d", e.a, e.b); break;
    case event::WHEEL: FZ_CHECK(e.a == 1 || e.a == -1, "wheel %d", e.a); break;
    default: fz::fail("event type %d", e.type);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    uint32_t seed;
    memcpy(&seed, data, 4);
    seed |= 1;
    const uint8_t *bytes = data + 4;
    size_t n = size - 4;

    std::vector<read> reads;
    int64_t when = 1000000;
    for (size_t at = 0; at < n;) {
        size_t len = 1 + next(seed) % 16;
        if (len > n - at) len = n - at;
        uint32_t gap = next(seed) % 4;
        when += gap == 0 ? 0 : gap == 1 ? 2000 : gap == 2 ? 30000 : 60000;
        reads.push_back({at, len, when});
        at += len;
    }

    std::vector<event> whole = decode(bytes, reads, false);
    FZ_CHECK(whole.size() <= n, "%zu events from %zu bytes", whole.size(), n);
    for (const event &e : whole) check(e);
    std::vector<event> single = decode(bytes, reads, true);
    FZ_CHECK(single == whole, "byte by byte gives %zu events, whole reads %zu", single.size(), whole.size());

    // lumora reads them: mouse first, then keys; a flood is cut at the
    // buffer, and every read ends
    fz::console();
    con::headless::setmouse(true);
    prog = LUMORA;
    mousepresent = static_cast<unsigned char>(mousereset() & 0xFF);
    mouseratio(8, 4);
    size_t codes = 0;
    auto drain = [&] {
        for (int guard = 0; getinput() != 0; guard++) {
            FZ_CHECK(guard < 64, "getinput keeps giving codes");
            codes++;
        }
    };
    for (const event &e : whole) {
        con::feed(e);
        if (e.type != event::KEY) drain();
    }
    drain();
    FZ_CHECK(codes <= 2 * whole.size() + 2, "%zu codes from %zu events", codes, whole.size());
    mousepresent = 0;
    fz::done();
    return 0;
}
