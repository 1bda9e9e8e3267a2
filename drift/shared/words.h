// Counted nouns in drift's messages: "1 byte", "2 bytes", never "1 bytes".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace drift {

// The phrase as it reads for n. A phrase is written for the plural with
// the singular beside it in braces where the two differ: "line{s} broken
// to keep {its|their} colour": {a|b} is a for one and b otherwise, {s} is
// {|s}.
std::string agreed(uint64_t n, std::string_view phrase);
// n, a space and the phrase as it reads for n: counted(1, "byte{s}") is
// "1 byte".
std::string counted(uint64_t n, std::string_view phrase);

} // namespace drift
