// The printer: stdprn, flushing it to the file PRN names, and the notice
// when that fails.
#include "console.h"
#include "internal.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The printer: bytes gather here and go to PRN whenever the program next
// waits, so one print is one write and a failure is told once.
std::string prnpending;

ssize_t prnwrite(void *, const char *data, size_t size) {
    // a runaway print must not take all memory
    if (prnpending.size() < (64u << 20)) prnpending.append(data, size);
    return static_cast<ssize_t>(size);
}

FILE *openprn() {
    cookie_io_functions_t io{};
    io.write = prnwrite;
    FILE *f = fopencookie(nullptr, "w", io);
    if (f) setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

// A printer that takes nothing for this long is not ready: the viewer
// must go on rather than hang on a FIFO nobody reads or a stuck device.
constexpr int STALLMS = 1000;

// The descriptor is not blocking: a destination that stops taking bytes
// is waited for, but no longer than STALLMS since the last it took.
bool writeall(int fd, const std::string &s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd pf{fd, POLLOUT, 0};
            int r = poll(&pf, 1, STALLMS);
            if (r == 0 || (r > 0 && (pf.revents & (POLLERR | POLLHUP | POLLNVAL)))) return false;
            if (r < 0 && errno != EINTR) return false;
        } else {
            return false;
        }
    }
    return true;
}

// PRN opened without waiting: a FIFO without a reader fails at once
// instead of blocking in the kernel. Our own terminal is refused: print
// bytes would land on the picture.
int openprinter(const char *path) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return -1;
    pid_t sid = getsid(0);
    if (isatty(fd) && sid > 0 && tcgetsid(fd) == sid) {
        close(fd);
        return -1;
    }
    return fd;
}

// The notice, in the colours of the no-function message, until a key or,
// in lumora, a mouse action.
void printernotice() {
    static const char text[] = " Printer not ready. ";
    const int w = static_cast<int>(sizeof text) - 1;
    const int left = (con::COLS - w) / 2 + 1;
    unsigned char saved[2 * con::COLS], cells[2 * con::COLS];
    for (int i = 0; i < w; i++) {
        cells[2 * i] = static_cast<unsigned char>(text[i]);
        cells[2 * i + 1] = (i == 0 || i == w - 1) ? 0xCF : 0xCE;
    }
    gettext(left, con::ROWS, left + w - 1, con::ROWS, saved);
    puttext(left, con::ROWS, left + w - 1, con::ROWS, cells);
    con::waitanykey();
    puttext(left, con::ROWS, left + w - 1, con::ROWS, saved);
}

} // namespace

namespace con {

void flushprinter(bool notify) {
    static bool busy = false;
    if (prnpending.empty() || busy) return;
    busy = true;
    std::string out;
    out.swap(prnpending);
    const char *path = getenv("PRN");
    bool ok = false;
    if (path && *path) {
        int fd = openprinter(path);
        if (fd >= 0) {
            ok = writeall(fd, out);
            if (close(fd) != 0) ok = false;
        }
    }
    if (!ok && notify && st.viewing) printernotice();
    busy = false;
}

} // namespace con

FILE *stdprn = openprn();
