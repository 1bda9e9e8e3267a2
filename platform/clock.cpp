// The BIOS tick count and waiting.
#include "console.h"
#include "internal.h"

namespace con {

namespace {
int32_t tickof(int64_t midnightus) {
    return static_cast<int32_t>(midnightus * TICKSPERDAY / DAYUS);
}
} // namespace

// An idle poll waits for input, but never past the next tick: the viewer
// loops keep their shape and timing and an idle viewer costs no CPU.
void idlepoll() {
    present();
    host *h = hostp();
    int64_t mid = h->midnightus();
    int64_t t = tickof(mid);
    // first microsecond at which the count differs
    int64_t next = ((t + 1) * DAYUS + TICKSPERDAY - 1) / TICKSPERDAY;
    if (next > DAYUS) next = DAYUS;
    int64_t wait = next - mid;
    if (wait < 1) wait = 1;
    h->idle(h->monous() + wait);
}

} // namespace con

void delay(unsigned ms) {
    con::present();
    con::flushprinter(true);
    con::hostp()->sleep(static_cast<int64_t>(ms) * 1000);
}

long biostime(int cmd, long newtime) {
    (void)newtime; // the host's clock is not ours to set
    if (cmd != 0) return 0;
    int64_t mid = con::hostp()->midnightus() % con::DAYUS;
    return con::tickof(mid);
}
