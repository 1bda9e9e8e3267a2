#pragma once

int vespinmain(int argc, char **argv);
void restorescreen(void);
// The closing banner, for tests.
const char *vespinbanner();
