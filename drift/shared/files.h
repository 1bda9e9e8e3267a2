// The one way a command reads and writes files: nothing a user owns is
// overwritten unasked or left half-written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace drift {

// One file a command writes.
struct target {
    std::string path, bytes;
};

// A new file beside path for writing it whole before it takes path's
// name: hidden, named after path, its mode what a plain create gives.
// Its descriptor and in made its name, or -1 with errno.
int besidefile(const std::string &path, std::string &made);

// Whether every path can be written: none taken unless force, none
// anything but a regular file, none named twice. Empty when all can,
// else the message for the first that cannot ("FILE: reason").
std::string checktargets(const std::vector<std::string> &paths, bool force);
// All the files or none: the paths checked as above before anything is
// written, each file written to a temporary file in its directory, and
// only then all renamed into place; a rename that fails undoes those
// before it, so a failed run leaves every old file whole. Empty on
// success, else the message.
std::string writefiles(const std::vector<target> &files, bool force);
std::string writefile(const std::string &path, std::string_view bytes, bool force);
// Each file's path on standard output, one a line, unless quiet: what
// every command that writes files says of them.
void listwritten(const std::vector<target> &files, bool quiet);

// Reads a whole file, at most limit bytes; false with a message on failure.
bool readfile(const std::string &path, std::string &bytes, std::string &error,
              size_t limit = 64u << 20);

} // namespace drift
