// libFuzzer's entry for a binary that holds several targets: each is run
// by a link to it named fuzz_TARGET, and that name picks the target.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzzsupport.h"

namespace {
const fz::target *chosen;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***argv) {
    const char *self = (*argv)[0];
    const char *slash = strrchr(self, '/');
    const char *name = slash ? slash + 1 : self;
    if (strncmp(name, "fuzz_", 5) == 0) chosen = fz::findtarget(name + 5);
    if (!chosen) {
        fprintf(stderr, "%s: run this as fuzz_TARGET (a link to it); the targets:", self);
        for (size_t i = 0; i < fz::ntargets; i++) fprintf(stderr, " %s", fz::targets[i].name);
        fprintf(stderr, "\n");
        exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return chosen->run(data, size); }
