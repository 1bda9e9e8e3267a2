// Running the outside programs the export tests check files with:
// Chromium, pdftoppm, pdfinfo, pdftotext.
#pragma once

#include <string>
#include <vector>

namespace exporttest {

// Whether an executable is at path.
bool installed(const std::string &path);
// Runs the program with these words (no shell), its output to outfile (or
// discarded); its exit code, or -1 when it could not run or ran past the
// seconds given and was ended.
int runprogram(const std::vector<std::string> &argv, const std::string &outfile = "", int seconds = 120);
// Headless Chromium's flags for a fresh profile in dir. Cases that take a
// screenshot or print give it --virtual-time-budget too, so that the page
// and its font have loaded however busy the machine is.
std::vector<std::string> chromium(const std::string &profile);

} // namespace exporttest
