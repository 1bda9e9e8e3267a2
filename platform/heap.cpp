// The far heap: one heap on Linux.
#include "console.h"

void farfree(void *block) { free(block); }
