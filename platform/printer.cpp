// The printer: stdprn, flushing it to the file PRN names, and the notice
// when that fails.
#include "console.h"
#include "internal.h"

#include <cerrno>
#include <fcntl.h>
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

bool writeall(int fd, const std::string &s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The notice, in the colours of the no-function message, until a key.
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
        int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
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
