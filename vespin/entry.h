/*
 * Declares the call that runs the whole program and returns its exit status.
 */
#pragma once

int vespinmain(int argc, char **argv);
