// drift's commands and what they all share: exit codes, messages and the
// one way a file is written.
#pragma once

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
int cmdrecord(const std::vector<std::string> &args);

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

// "drift: " and the message, on standard error.
void say(std::string_view message);

// Writes bytes to path through a temporary file in the same directory
// renamed into place, so a failed run leaves an old file whole. An
// existing path is refused unless force. Empty on success, else the
// message to show ("FILE: reason").
std::string writefile(const std::string &path, std::string_view bytes, bool force);

// Reads a whole file, at most limit bytes; false with a message on failure.
bool readfile(const std::string &path, std::string &bytes, std::string &error,
              size_t limit = 64u << 20);

} // namespace drift
