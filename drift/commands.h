// drift's commands and what they all share: exit codes, messages and the
// one way a file is written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace drift {

enum exitcode { DONE = 0, FOUND = 1, USAGE = 2, IOFAIL = 3 };

// Each takes the words after its name.
int cmdnew(const std::vector<std::string> &args);
int cmdimport(const std::vector<std::string> &args);
int cmdcheck(const std::vector<std::string> &args);
int cmdexport(const std::vector<std::string> &args);
int cmdweb(const std::vector<std::string> &args);
int cmdslides(const std::vector<std::string> &args);
int cmdrecord(const std::vector<std::string> &args);
int cmdrelay(const std::vector<std::string> &args);

// A command's words split into its patterns (every word that is no
// option, and all after a lone "--") and the options given, in order,
// with their values ("--name value" or "--name=value"; --output is -o).
// Empty, or the message when a word is an unknown option, a flag has a
// value, a value is missing or an option comes twice.
struct givenoption {
    std::string name, value;
};
std::string splitwords(const std::vector<std::string> &args, std::initializer_list<std::string_view> valued,
                       std::initializer_list<std::string_view> flags, std::vector<std::string> &patterns,
                       std::vector<givenoption> &given);
// An option's whole number: digits only, no sign, within low and high.
bool wholenumber(std::string_view text, int64_t low, int64_t high, int64_t &value);
inline bool wholenumber(std::string_view text, int low, int high, int &value) {
    int64_t v = 0;
    if (!wholenumber(text, low, high, v)) return false;
    value = static_cast<int>(v);
    return true;
}

// "drift: " and the message, on standard error.
void say(std::string_view message);

// One file a command writes.
struct target {
    std::string path, bytes;
};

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
