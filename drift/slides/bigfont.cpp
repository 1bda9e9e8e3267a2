// Which reader a font name goes to, and the FIGlet fonts folder.
#include "slides/bigfont.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "shared/files.h"
#include "shared/options.h"

namespace drift {
namespace {

// No font file is near this (FIGlet's are at most a few hundred KB, a
// TheDraw file of dozens of fonts a few MB); a bigger one is a mistake or
// a trap, not a font.
constexpr size_t MAXFONTBYTES = 4u << 20;

// Only s is folded to lower case, so tail must be given in lower case. Just A to Z are folded,
// whatever the locale.
bool endswith(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); i++) {
        char c = s[s.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

std::string unknown(const std::string &fontname) {
    return "unknown font \"" + fontname + "\": neither a FIGlet font name (--list-fonts lists them) nor a .flf or .tdf file";
}

} // namespace

std::string figletdir() {
    const char *dir = std::getenv("DRIFT_FIGLETDIR");
    // A variable that is set but empty counts as not set.
    if (dir && *dir) return dir;
    return "/usr/share/figlet";
}

std::vector<std::string> figletfonts() {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms do not throw on a folder that is missing or unreadable; the list is
    // then simply empty.
    for (std::filesystem::directory_iterator it(figletdir(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string file = it->path().filename().string();
        // The length test leaves out a file called just ".flf", which would give an empty name.
        // Unlike endswith, the comparison minds case.
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".flf") == 0 && it->is_regular_file(ec)) names.push_back(file.substr(0, file.size() - 4));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The ending decides first: .flf and .tdf names are paths to files, and only what is left is
// looked up in the fonts folder.
std::unique_ptr<bigfont> loadbigfont(const std::string &fontname, std::string &error) {
    std::string bytes;
    if (fontname.empty()) {
        error = "no font named (--list-fonts lists them)";
        return nullptr;
    }
    if (endswith(fontname, ".flf")) {
        if (!readfile(fontname, bytes, error, MAXFONTBYTES)) return nullptr;
        return readfiglet(bytes, fontname, error);
    }
    // FILE.tdf or FILE.tdf:N
    size_t colon = fontname.rfind(':');
    std::string path = fontname;
    int which = 1;
    // "a.tdf:3" is split into a.tdf and font 3. The part after the last colon counts as a number
    // only if it is all digits and .tdf stands before it, so other colons stay part of the path.
    if (colon != std::string::npos && colon + 1 < fontname.size() &&
        fontname.find_first_not_of("0123456789", colon + 1) == std::string::npos && endswith(fontname.substr(0, colon), ".tdf")) {
        path = fontname.substr(0, colon);
        std::string digits = fontname.substr(colon + 1);
        // std::stoi throws on a number too big for int, so more than six digits become 0, which is
        // no font's number as they count from 1.
        which = digits.size() > 6 ? 0 : std::stoi(digits);
    }
    if (endswith(path, ".tdf")) {
        if (!readfile(path, bytes, error, MAXFONTBYTES)) return nullptr;
        return readthedraw(bytes, which, fontname, error);
    }
    // A slash or a leading dot marks a path, so a looked-up name stays within the fonts folder.
    // The first character exists because an empty name was turned away above.
    if (fontname.find('/') == std::string::npos && fontname[0] != '.') {
        path = figletdir() + "/" + fontname + ".flf";
        std::error_code ec;
        // Tested before reading, so that a mistyped name gets the message that points to
        // --list-fonts.
        if (!std::filesystem::exists(path, ec)) {
            error = unknown(fontname);
            return nullptr;
        }
        if (!readfile(path, bytes, error, MAXFONTBYTES)) return nullptr;
        return readfiglet(bytes, fontname, error);
    }
    error = unknown(fontname);
    return nullptr;
}

} // namespace drift
