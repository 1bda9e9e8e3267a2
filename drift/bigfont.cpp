// Which reader a font spec goes to, and the FIGlet fonts folder.
#include "bigfont.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "commands.h"

namespace drift {
namespace {

// No font file is near this; a bigger one is a mistake, not a font.
constexpr size_t MAXFONTBYTES = 16u << 20;

// Only s is folded to lower case, so tail has to be given in lower case: "A.FLF" ends with ".flf",
// while a tail of ".FLF" would match nothing.
bool endswith(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); i++) {
        char c = s[s.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

std::string unknown(const std::string &spec) {
    return "unknown font \"" + spec + "\": neither a FIGlet font name (--list-fonts lists them) nor a .flf or .tdf file";
}

} // namespace

// A variable that is set but empty counts as unset.
std::string figletdir() {
    const char *dir = std::getenv("DRIFT_FIGLETDIR");
    if (dir && *dir) return dir;
    return "/usr/share/figlet";
}

std::vector<std::string> figletfonts() {
    std::vector<std::string> names;
    std::error_code ec;
    // The error code form throws nothing: a folder that cannot be opened gives an empty list, and
    // an error on the way ends the list with the names found so far.
    for (std::filesystem::directory_iterator it(figletdir(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string file = it->path().filename().string();
        // The suffix is matched in lower case only, unlike in endswith, because loadbigfont adds
        // ".flf" to a listed name to find its file again. A file called just ".flf" has no name
        // left and is passed over.
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".flf") == 0 && it->is_regular_file(ec)) names.push_back(file.substr(0, file.size() - 4));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::unique_ptr<bigfont> loadbigfont(const std::string &spec, std::string &error) {
    std::string bytes;
    if (spec.empty()) {
        error = "no font named (--list-fonts lists them)";
        return nullptr;
    }
    if (endswith(spec, ".flf")) {
        if (!readfile(spec, bytes, error, MAXFONTBYTES)) return nullptr;
        return readfiglet(bytes, spec, error);
    }
    // FILE.tdf or FILE.tdf:N
    size_t colon = spec.rfind(':');
    std::string path = spec;
    int which = 1;
    // "x.tdf:12" becomes path "x.tdf" and font 12. With no .tdf before the colon, as in "a:3", the
    // spec stays whole.
    if (colon != std::string::npos && colon + 1 < spec.size() &&
        spec.find_first_not_of("0123456789", colon + 1) == std::string::npos && endswith(spec.substr(0, colon), ".tdf")) {
        path = spec.substr(0, colon);
        std::string digits = spec.substr(colon + 1);
        // Seven digits or more become 0 without a conversion, so stoi cannot overflow and throw.
        which = digits.size() > 6 ? 0 : std::stoi(digits);
    }
    if (endswith(path, ".tdf")) {
        if (!readfile(path, bytes, error, MAXFONTBYTES)) return nullptr;
        return readthedraw(bytes, which, spec, error);
    }
    // A slash or a leading dot marks a path, which is not looked up in the fonts folder.
    if (spec.find('/') == std::string::npos && spec[0] != '.') {
        path = figletdir() + "/" + spec + ".flf";
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            error = unknown(spec);
            return nullptr;
        }
        if (!readfile(path, bytes, error, MAXFONTBYTES)) return nullptr;
        return readfiglet(bytes, spec, error);
    }
    error = unknown(spec);
    return nullptr;
}

} // namespace drift
