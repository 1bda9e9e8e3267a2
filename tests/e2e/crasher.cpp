// Takes the terminal into the viewing state, shows a line, and after a key
// faults for real (a write to a page it may not touch), so that the path a
// true crash takes is tried, not only a sent signal.
#include <sys/mman.h>

#include "console.h"

int main() {
    textmode(C80);
    _setcursortype(_NOCURSOR);
    textattr(0x1F);
    clrscr();
    cprintf("about to fault");
    while (!kbhit()) delay(10);
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 99;
    *static_cast<volatile int *>(page) = 1;
    return 98;
}
