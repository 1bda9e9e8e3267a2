/*
 * Declares the call that runs lumora and returns its exit status.
 */
#pragma once

int lumoramain(int argc, char **argv);
