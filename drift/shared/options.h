// What every command shares: its exit codes, its words split into
// patterns and options, and its messages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace drift {

enum exitcode { DONE = 0, FOUND = 1, USAGE = 2, IOFAIL = 3 };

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

} // namespace drift
