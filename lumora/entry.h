#pragma once

int lumoramain(int argc, char **argv);
void restorescreen(void);
// The closing banner, for tests.
const char *lumorabanner();
