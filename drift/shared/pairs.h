// Writing presentation pairs: the .DEB picture, the .DET layout line and
// text, both files or neither.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shared/files.h"
#include "shared/page.h"

namespace drift {

// The seven values of a layout line.
struct layout {
    int rows = 0, cols = 0, top = 1, left = 1, attr = 7, blinkflag = 0, spare = 0;
};

// The BSAVE header FD 00 B8 00 00 A0 0F, then the cells.
std::string debfile(const page &p);
// The layout line, CR LF, then text (DOS text already, CR LF ends).
std::string detfile(const layout &l, std::string_view text);
// A layout from "ROWS,COLS,TOP,LEFT,ATTR" (decimal, or 0x hex for ATTR);
// false when the words do not fit.
bool parsewindow(std::string_view words, layout &l);

// NAME.DEB and NAME.DET as the files to write; NAME may end in .DEB or
// .DET, either case.
std::vector<target> pairfiles(const std::string &name, const std::string &deb, const std::string &det);
// Both files or neither, through writefiles. Empty on success, else the
// message.
std::string writepair(const std::string &name, const std::string &deb, const std::string &det, bool force);
// The first character of a pair's path that the viewers' patterns cannot
// reach: a backslash or colon, which they take for a folder or drive, or
// a dot in the name itself (not its folder), which they take for the
// extension's start; 0 when there is none.
char unreachable(const std::string &name);
// Why the name cannot be a pair's ("NAME: a pair's name cannot hold
// '.': ..."), or empty.
std::string namefault(const std::string &name);
// The name with each of those characters made '_'.
std::string reachable(std::string name);
// NAME without a .DEB or .DET ending.
std::string pairbase(const std::string &name);

} // namespace drift
