/*
 * Builds counted phrases by copying the text between braces and putting in the singular or plural
 * choice for each pair of them.
 */
#include "shared/words.h"

namespace drift {

std::string agreed(uint64_t n, std::string_view phrase) {
    std::string out;
    for (size_t i = 0; i < phrase.size();) {
        size_t open = phrase.find('{', i);
        size_t close = open == std::string_view::npos ? open : phrase.find('}', open);
        // With no further complete pair of braces, the rest is copied as it stands, a lone brace
        // included.
        if (close == std::string_view::npos) {
            out += phrase.substr(i);
            break;
        }
        out += phrase.substr(i, open - i);
        std::string_view choice = phrase.substr(open + 1, close - open - 1);
        size_t bar = choice.find('|');
        // Without a bar the singular is empty: "byte{s}" gives "byte" for 1 and "bytes" for any
        // other number, 0 included.
        std::string_view one = bar == std::string_view::npos ? std::string_view() : choice.substr(0, bar);
        std::string_view many = bar == std::string_view::npos ? choice : choice.substr(bar + 1);
        out += n == 1 ? one : many;
        i = close + 1;
    }
    return out;
}

std::string counted(uint64_t n, std::string_view phrase) { return std::to_string(n) + " " + agreed(n, phrase); }

} // namespace drift
