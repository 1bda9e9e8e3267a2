// PLACEHOLDER until vespin's entry lands.
#include "main.h"

#include "engine.h"

int vespinmain(int, char **) {
    prog = VESPIN;
    return 0;
}
