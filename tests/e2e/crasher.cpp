// Takes the terminal into the viewing state, shows a line, and after a key
// faults for real, so that the path a true crash takes is tried, not only a
// sent signal: a write to a page it may not touch, or with "overflow" a
// recursion that runs off the end of the stack.
#include <sys/mman.h>

#include <cstring>

#include "console.h"

namespace {

volatile int depth = 0;

// Each call keeps a frame of its own alive until the stack runs out.
int recurse(int n) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(n);
    depth = n;
    if (depth < 0) return pad[0];
    return recurse(n + 1) + pad[0];
}

} // namespace

int main(int argc, char **argv) {
    bool overflow = argc > 1 && strcmp(argv[1], "overflow") == 0;
    textmode(C80);
    _setcursortype(_NOCURSOR);
    textattr(0x1F);
    clrscr();
    cprintf("about to fault");
    while (!kbhit()) delay(10);
    if (overflow) return recurse(1);
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 99;
    *static_cast<volatile int *>(page) = 1;
    return 98;
}
