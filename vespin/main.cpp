// vespin's process entry; the program itself starts in entry.cpp.
#include "entry.h"

int main(int argc, char **argv) { return vespinmain(argc, argv); }
