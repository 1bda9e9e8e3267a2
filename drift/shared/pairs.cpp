/*
 * Builds the two files of a picture pair, the .DEB with the screen cells and the .DET with a line
 * of numbers and the text, and writes both through writefiles, so they appear together or not at
 * all. It also reads window settings from a word and checks or repairs pair names that the viewers
 * would misread.
 */
#include "shared/pairs.h"

#include <charconv>
#include <strings.h>

#include "shared/files.h"
#include "shared/options.h"

namespace drift {

std::string debfile(const page &p) {
    // The length is given because the header holds null bytes; without it the string would end
    // after the first byte.
    std::string out("\xFD\x00\xB8\x00\x00\xA0\x0F", 7);
    out.append(reinterpret_cast<const char *>(p.data()), p.size());
    return out;
}

std::string detfile(const layout &l, std::string_view text) {
    std::string out;
    for (int v : {l.rows, l.cols, l.top, l.left, l.attr, l.blinkflag, l.spare}) {
        if (!out.empty()) out += ',';
        out += std::to_string(v);
    }
    out += "\r\n";
    out += text;
    return out;
}

bool parsewindow(std::string_view words, layout &l) {
    int v[5];
    for (int i = 0; i < 5; i++) {
        size_t comma = words.find(',');
        std::string_view w = words.substr(0, comma);
        // The comma must be missing on the fifth number and only there, so four or six numbers are
        // refused, as is an empty one.
        if ((comma == std::string_view::npos) != (i == 4) || w.empty()) return false;
        int base = 10;
        // Only the attribute may be hexadecimal: "25,80,0,0,0x1F" gives it 31.
        if (i == 4 && (w.starts_with("0x") || w.starts_with("0X"))) {
            w.remove_prefix(2);
            base = 16;
        }
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v[i], base);
        if (ec != std::errc() || end != w.data() + w.size()) return false;
        if (i < 4 ? v[i] < 0 || v[i] > 32767 : v[i] < 0 || v[i] > 255) return false;
        words.remove_prefix(comma == std::string_view::npos ? words.size() : comma + 1);
    }
    // Copied only once all five have passed, so a refused word leaves the layout as it was.
    l.rows = v[0];
    l.cols = v[1];
    l.top = v[2];
    l.left = v[3];
    l.attr = v[4];
    return true;
}

std::string pairbase(const std::string &name) {
    // A name that is nothing but ".DEB" is kept, as it would leave an empty base.
    if (name.size() > 4) {
        const char *ext = name.c_str() + name.size() - 4;
        if (strcasecmp(ext, ".DEB") == 0 || strcasecmp(ext, ".DET") == 0) return name.substr(0, name.size() - 4);
    }
    return name;
}

std::vector<target> pairfiles(const std::string &name, const std::string &deb, const std::string &det) {
    std::string base = pairbase(name);
    return {{base + ".DEB", deb}, {base + ".DET", det}};
}

std::string writepair(const std::string &name, const std::string &deb, const std::string &det, bool force) {
    return writefiles(pairfiles(name, deb, det), force);
}

namespace {

// Where the pair's own name starts: after its folder.
size_t namestart(const std::string &name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// A backslash or colon anywhere, since the viewers read the whole path;
// a dot only in the name itself.
bool unreachablechar(const std::string &name, size_t i) {
    char c = name[i];
    return c == '\\' || c == ':' || (c == '.' && i >= namestart(name));
}

} // namespace

// Gives the first character that is in the way, or 0 when there is none.
char unreachable(const std::string &name) {
    for (size_t i = 0; i < name.size(); i++)
        if (unreachablechar(name, i)) return name[i];
    return 0;
}

// "my.dir/a:b.c" becomes "my.dir/a_b_c". No slash is added or removed, so the name's start stays
// put during the loop.
std::string reachable(std::string name) {
    for (size_t i = 0; i < name.size(); i++)
        if (unreachablechar(name, i)) name[i] = '_';
    return name;
}

// Expects the name without its extension, whose dot would count as a fault; pairbase takes it off.
std::string namefault(const std::string &name) {
    char c = unreachable(name);
    if (!c) return "";
    const char *why = c == '.'   ? "the viewers take it for the start of the extension"
                      : c == ':' ? "the viewers take it for the end of a drive letter"
                                 : "the viewers take it for a folder separator";
    return name + ": a pair's name cannot hold '" + std::string(1, c) + "': " + why;
}

} // namespace drift
