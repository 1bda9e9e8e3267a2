// The BIOS tick count and waiting.
#include "console.h"
#include "internal.h"

namespace con {

namespace {
int32_t tickof(int64_t midnightus) {
    return static_cast<int32_t>(midnightus * TICKSPERDAY / DAYUS);
}

// A run of delays keeps one deadline, so that each step's drawing and
// wake-up latency does not add up over an effect's steps. A delay that
// starts this soon after the last one ended continues its run: room for a
// step's copying and drawing on a slow machine.
constexpr int64_t RUNGAP = 5000;
// A run that has fallen this far behind starts again rather than rushing.
constexpr int64_t BEHIND = 50000;
} // namespace

// An idle poll waits for input, but never past the next tick when the
// program reads the clock or waits on it: the viewer loops keep their
// shape and timing, and one that does neither sleeps until a key comes.
void idlepoll() {
    present();
    host *h = hostp();
    // A report taken in by the polls since the last wait may have come
    // after the program asked the driver: return so that the loop asks
    // again, rather than sleep on it until the next input.
    if (takeunseenmouse()) return;
    // only a loop that watches the clock needs to wake when it changes
    if (!st.clockread) {
        h->idle(FOREVER);
        return;
    }
    st.clockread = false;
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
    using namespace con;
    present();
    flushprinter(true);
    host *h = hostp();
    int64_t now = h->monous();
    int64_t us = static_cast<int64_t>(ms) * 1000;
    bool run = st.delaydeadline >= 0 && now >= st.delayend && now - st.delayend <= RUNGAP &&
               now - st.delaydeadline <= BEHIND;
    int64_t until = (run ? st.delaydeadline : now) + us;
    if (until > now) h->sleep(until - now);
    st.delaydeadline = until;
    st.delayend = h->monous();
    // a loop paced by delay polls for keys between its steps, and must
    // not be held in the poll until one comes
    st.clockread = true;
}

long biostime(int cmd, long newtime) {
    (void)newtime; // the host's clock is not ours to set
    if (cmd != 0) return 0;
    con::st.clockread = true;
    int64_t mid = con::hostp()->midnightus() % con::DAYUS;
    return con::tickof(mid);
}
