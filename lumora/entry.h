#pragma once

int lumoramain(int argc, char **argv);
void restorescreen(void);
