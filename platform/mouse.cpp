// A mouse driver (INT 33h) fed by the host's mouse reports.
#include "console.h"
#include "internal.h"

namespace con {

namespace {
// The host's feed functions write this state and int33 reads it. Position and button status hold
// the latest value, while mickeys and press counts add up until a query takes them.
struct mousedriver {
    bool found = false;     // a reset found the mouse
    int x = 320, y = 100;   // driver position, 8 per cell
    int col = 0, row = 0;   // last reported cell; 0 before the first report
    int32_t mickh = 0, mickv = 0;
    int ratioh = 8, ratiov = 16;
    int presses[3] = {0, 0, 0};
    int pressx[3] = {0, 0, 0}, pressy[3] = {0, 0, 0};
    int status = 0;
    bool shown = false;
};
mousedriver md;
// a report came in since the last idle poll
bool unseen = false;

// Reading empties the counter, so each caller gets only the motion since the previous read.
int16_t take16(int32_t &counter) {
    int32_t v = std::clamp<int32_t>(counter, INT16_MIN, INT16_MAX);
    counter = 0;
    return static_cast<int16_t>(v);
}

// Saturates at the signed 16-bit range, so a long unread motion sticks at the limit instead of
// wrapping to the opposite direction.
void addclamped(int32_t &counter, int64_t delta) {
    counter = static_cast<int32_t>(std::clamp<int64_t>(counter + delta, INT16_MIN, INT16_MAX));
}

} // namespace

void int33(union REGS *r) {
    switch (r->x.ax) {
    case 0x00: {
        host *h = hostp();
        bool yes = h->mousecapable();
        const char *off = getenv("LUMORA_NOMOUSE");
        if (off && *off) yes = false;
        // The last reported cell outlives the reset, so the next report counts as motion from
        // there and not as a first report, which gives none.
        int keepcol = md.col, keeprow = md.row;
        md = mousedriver();
        md.col = keepcol;
        md.row = keeprow;
        md.found = yes;
        if (yes && st.viewing) h->mousereport(true);
        r->x.ax = yes ? 0xFFFF : 0;
        r->x.bx = yes ? 3 : 0;
        break;
    }
    case 0x01: md.shown = true; break;
    case 0x02: md.shown = false; break;
    case 0x03:
        pollinput();
        r->x.bx = static_cast<uint16_t>(md.status);
        r->x.cx = static_cast<uint16_t>(md.x);
        r->x.dx = static_cast<uint16_t>(md.y);
        break;
    case 0x04:
        // The register is taken as signed, so FFFFh means -1 and ends at 0, not at the right edge.
        // The reported cell stays as it was, so this move adds no mickeys.
        md.x = std::clamp<int>(static_cast<int16_t>(r->x.cx), 0, COLS * 8 - 1);
        md.y = std::clamp<int>(static_cast<int16_t>(r->x.dx), 0, ROWS * 8 - 1);
        break;
    case 0x05: {
        pollinput();
        int b = r->x.bx;
        r->x.ax = static_cast<uint16_t>(md.status);
        if (b < 0 || b > 2) {
            r->x.bx = r->x.cx = r->x.dx = 0;
            break;
        }
        r->x.bx = static_cast<uint16_t>(md.presses[b]);
        r->x.cx = static_cast<uint16_t>(md.pressx[b]);
        r->x.dx = static_cast<uint16_t>(md.pressy[b]);
        // Only the count is cleared; the place of the last press can be read again.
        md.presses[b] = 0;
        break;
    }
    case 0x0B:
        pollinput();
        r->x.cx = static_cast<uint16_t>(take16(md.mickh));
        r->x.dx = static_cast<uint16_t>(take16(md.mickv));
        break;
    case 0x0F:
        md.ratioh = std::clamp<int>(static_cast<int16_t>(r->x.cx), 1, 32767);
        md.ratiov = std::clamp<int>(static_cast<int16_t>(r->x.dx), 1, 32767);
        break;
    default: break;
    }
}

void resetmouse() {
    md = mousedriver();
    unseen = false;
}

bool takeunseenmouse() {
    bool was = unseen;
    unseen = false;
    return was;
}

// Motion first, then the buttons in order, each query clearing what it
// read: the order of INT 33h calls in lumora's getinput.
bool takemouseaction() {
    if (!md.found) return false;
    take16(md.mickh);
    int16_t v = take16(md.mickv);
    if (v > 1 || v < -1) return true;
    // One button's presses are taken per call; those of a later button wait for the next.
    for (int &n : md.presses)
        if (n) {
            n = 0;
            return true;
        }
    return false;
}

void feedmouse(int col, int row) {
    col = std::clamp(col, 1, 10000);
    row = std::clamp(row, 1, 10000);
    // A first report has no earlier cell to measure from, so it only sets the position. After
    // that, going from column 10 to 12 at ratio 8 adds 16 mickeys.
    if (md.found && md.col > 0) {
        addclamped(md.mickh, static_cast<int64_t>(col - md.col) * md.ratioh);
        addclamped(md.mickv, static_cast<int64_t>(row - md.row) * md.ratiov);
    }
    md.col = col;
    md.row = row;
    if (md.found) unseen = true;
    // The position stops at the last cell (column 80 gives 632), though the mickeys above still
    // count motion beyond it.
    md.x = (std::min(col, COLS) - 1) * 8;
    md.y = (std::min(row, ROWS) - 1) * 8;
}

void feedbutton(int button, bool down) {
    if (button < 0 || button > 2 || !md.found) return;
    int bit = button == 0 ? 1 : button == 1 ? 2 : 4;
    // A repeated down without a release between is not a new press.
    if (down && !(md.status & bit)) {
        if (md.presses[button] < 32767) md.presses[button]++;
        md.pressx[button] = md.x;
        md.pressy[button] = md.y;
    }
    md.status = down ? (md.status | bit) : (md.status & ~bit);
    unseen = true;
}

// A wheel notch counts as 4 mickeys, whatever the ratio.
void feedwheel(int notches) {
    if (!md.found) return;
    addclamped(md.mickv, static_cast<int64_t>(notches) * 4);
    unseen = true;
}

} // namespace con
