// Which reader a font name goes to, and the folders fonts are found in by
// name: drift's own, then figlet's (where toilet's fonts live too).
#include "slides/bigfont.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "shared/files.h"
#include "shared/options.h"

namespace drift {
namespace {

// No font file is near this; a bigger one is a mistake, not a font.
constexpr size_t MAXFONTBYTES = 16u << 20;

// Where make install puts drift's own fonts, under the prefix.
const char *const OWNFONTS = "share/driftpager/fonts";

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
    return "unknown font \"" + fontname +
           "\": neither a font name (--list-fonts lists them) nor a .flf, .tlf or .tdf file";
}

std::string exedir() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return "";
    std::string p(buf, static_cast<size_t>(n));
    return p.substr(0, p.rfind('/'));
}

// The folders names are looked up in, ours first.
std::vector<std::string> fontdirs() {
    std::vector<std::string> dirs = {ownfontdir(), figletdir()};
    dirs.erase(std::remove(dirs.begin(), dirs.end(), std::string()), dirs.end());
    return dirs;
}

// NAME.flf or NAME.tlf in a folder, or "".
std::string fontfile(const std::string &dir, const std::string &name) {
    std::error_code ec;
    for (const char *ext : {".tlf", ".flf"}) {
        std::string p = dir + "/" + name + ext;
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    return "";
}

} // namespace

std::string figletdir() {
    const char *dir = std::getenv("DRIFT_FIGLETDIR");
    if (dir && *dir) return dir;
    return "/usr/share/figlet";
}

std::string ownfontdir() {
    const char *dir = std::getenv("DRIFT_FONTDIR");
    if (dir && *dir) return dir;
    std::vector<std::string> dirs;
    std::string here = exedir();
    if (!here.empty()) {
        dirs.push_back(here + "/fonts");
        dirs.push_back(here + "/../" + OWNFONTS);
    }
    dirs.push_back(std::string(DRIFT_PREFIX) + "/" + OWNFONTS);
    for (const std::string &d : dirs)
        if (!fontfile(d, "block").empty()) return d;
    return "";
}

std::vector<std::string> figletfonts() {
    std::vector<std::string> names;
    for (const std::string &dir : fontdirs()) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::string file = it->path().filename().string();
            // figlet and toilet add the extension to a name: only these are fonts by name
            if (file.size() > 4 && (file.ends_with(".flf") || file.ends_with(".tlf")) && it->is_regular_file(ec))
                names.push_back(file.substr(0, file.size() - 4));
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::unique_ptr<bigfont> loadbigfont(const std::string &fontname, std::string &error) {
    std::string bytes;
    if (fontname.empty()) {
        error = "no font named (--list-fonts lists them)";
        return nullptr;
    }
    if (endswith(fontname, ".flf") || endswith(fontname, ".tlf")) {
        if (!readfile(fontname, bytes, error, MAXFONTBYTES)) return nullptr;
        return readfiglet(bytes, fontname, error);
    }
    // FILE.tdf or FILE.tdf:N
    size_t colon = fontname.rfind(':');
    std::string path = fontname;
    int which = 1;
    if (colon != std::string::npos && colon + 1 < fontname.size() &&
        fontname.find_first_not_of("0123456789", colon + 1) == std::string::npos && endswith(fontname.substr(0, colon), ".tdf")) {
        path = fontname.substr(0, colon);
        std::string digits = fontname.substr(colon + 1);
        which = digits.size() > 6 ? 0 : std::stoi(digits);
    }
    if (endswith(path, ".tdf")) {
        if (!readfile(path, bytes, error, MAXFONTBYTES)) return nullptr;
        return readthedraw(bytes, which, fontname, error);
    }
    if (fontname.find('/') == std::string::npos && fontname[0] != '.') {
        for (const std::string &dir : fontdirs()) {
            path = fontfile(dir, fontname);
            if (path.empty()) continue;
            if (!readfile(path, bytes, error, MAXFONTBYTES)) return nullptr;
            return readfiglet(bytes, fontname, error);
        }
        error = unknown(fontname);
        return nullptr;
    }
    error = unknown(fontname);
    return nullptr;
}

} // namespace drift
