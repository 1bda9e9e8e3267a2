// The engine and the programs are written with the DOS names of these
// functions; in their sources, which include this header last, the names
// mean the console's. Nothing else includes it: tests, benchmarks and the
// console itself call dosprintf, dosfopen... by their own names.
#pragma once

#include "console.h"

#define printf dosprintf
#define fopen dosfopen
#define system dossystem
#define srand dossrand
#define rand dosrand
