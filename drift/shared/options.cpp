// The words every command takes: patterns and options, one way.
#include "shared/options.h"

#include <charconv>
#include <cstdio>

namespace drift {

// The line is put together first and written in one call, so another thread's message cannot land
// in the middle of it.
void say(std::string_view message) {
    std::string line = "drift: ";
    line += message;
    line += '\n';
    fwrite(line.data(), 1, line.size(), stderr);
}

std::string splitwords(const std::vector<std::string> &args, std::initializer_list<std::string_view> valued,
                       std::initializer_list<std::string_view> flags, std::vector<std::string> &patterns,
                       std::vector<givenoption> &given) {
    bool words = false;
    for (size_t i = 0; i < args.size(); i++) {
        std::string a = args[i];
        // An empty word and a lone "-" are patterns, not options.
        if (words || a.empty() || a[0] != '-' || a == "-") {
            patterns.push_back(a);
            continue;
        }
        if (a == "--") {
            words = true;
            continue;
        }
        std::string value;
        bool inlined = false;
        // Only the first "=" splits, so "--name=a=b" has the value "a=b". A short option is not
        // split: "-o=x" is looked up whole.
        size_t eq = a.find('=');
        if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            inlined = true;
        }
        // -q is --quiet wherever a command takes that
        if (a == "-q")
            for (std::string_view f : flags)
                if (f == "--quiet") a = "--quiet";
        bool isflag = false, isvalued = false;
        for (std::string_view f : flags) isflag |= a == f;
        for (std::string_view v : valued) isvalued |= a == v;
        // This comes after the lookup, so a command's list must itself hold "--output" for that
        // spelling to pass. From here on both spellings share one name, and giving each once
        // counts as twice.
        if (a == "--output") a = "-o";
        if (!isflag && !isvalued) return "unknown option " + a;
        if (isflag && inlined) return a + " takes no value";
        if (isvalued && !inlined) {
            if (i + 1 >= args.size()) return a + " needs a value";
            // The next word is taken whatever it looks like, even when it starts with a dash.
            value = args[++i];
        }
        for (const givenoption &g : given)
            if (g.name == a) return a + " given twice";
        given.push_back({a, value});
    }
    return "";
}

bool wholenumber(std::string_view text, int64_t low, int64_t high, int64_t &value) {
    // from_chars would accept a minus sign, so the first character must be a digit.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // "12x" stops before the end, and a number too big for 64 bits sets ec; both are refused, and
    // value keeps what it held.
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
    value = v;
    return true;
}

} // namespace drift
