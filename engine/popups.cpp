// PLACEHOLDER until the pop-ups land.
#include "engine.h"

void showhelp(void) {}
void nofunction(void) {}
