/*
 * Passes the command line to lumoramain and returns its result as the exit status.
 */
#include "main.h"

int main(int argc, char **argv) { return lumoramain(argc, argv); }
