// The C library's random generator as DOS programs had it: 15 bits out of
// a 32-bit linear congruence.
#include "console.h"

namespace {
uint32_t randseed = 1;
}

void dossrand(unsigned seed) { randseed = seed; }

int dosrand(void) {
    randseed = randseed * 22695477u + 1u;
    return static_cast<int>((randseed >> 16) & 0x7FFF);
}
