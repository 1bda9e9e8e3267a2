/*
 * Passes the command line to vespinmain and returns its result as the exit status.
 */
#include "main.h"

int main(int argc, char **argv) { return vespinmain(argc, argv); }
