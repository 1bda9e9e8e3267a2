// Which reader a font name goes to, and the folders fonts are found in by
// name: drift's own, then figlet's (where toilet's fonts live too).
#include "slides/bigfont.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <zlib.h>

#include "shared/files.h"
#include "shared/options.h"

namespace drift {
namespace {

// No font file is near this (FIGlet's are at most a few hundred KB, a
// TheDraw file of dozens of fonts a few MB); a bigger one is a mistake or
// a trap, not a font.
constexpr size_t MAXFONTBYTES = 4u << 20;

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

unsigned le(std::string_view b, size_t at, int n) {
    unsigned v = 0;
    for (int k = n - 1; k >= 0; k--) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(k)]);
    return v;
}

// Fonts may come zipped, as figlet and toilet read them (Debian ships
// several toilet fonts so): the archive's first file, inflated. zlib's
// inflate, for a format no one should write again by hand.
bool unzipfont(std::string &bytes, const std::string &name, std::string &error) {
    if (!bytes.starts_with("PK\x03\x04")) return true;
    auto bad = [&](const std::string &why) {
        error = name + ": a zipped font " + why;
        return false;
    };
    if (bytes.size() < 30) return bad("cut short");
    unsigned flags = le(bytes, 6, 2), method = le(bytes, 8, 2), csize = le(bytes, 18, 4);
    size_t data = 30 + le(bytes, 26, 2) + le(bytes, 28, 2);
    if (method != 0 && method != 8) return bad("packed in a way other than deflate");
    if (data > bytes.size()) return bad("cut short");
    // sizes written after the data: the inflater finds the end itself
    if (flags & 8 || csize > bytes.size() - data) csize = static_cast<unsigned>(bytes.size() - data);
    std::string_view in(bytes.data() + data, csize);
    if (method == 0) {
        bytes = std::string(in);
        return true;
    }
    std::string out;
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return bad("that zlib cannot start on");
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
        if (out.size() > MAXFONTBYTES) rc = Z_MEM_ERROR;
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return bad(out.size() > MAXFONTBYTES ? "larger than a font can be" : "that does not inflate");
    bytes = std::move(out);
    return true;
}

// A FIGlet or toilet font file read, unzipped when zipped.
std::unique_ptr<bigfont> figletfile(const std::string &path, const std::string &name, std::string &error) {
    std::string bytes;
    if (!readfile(path, bytes, error, MAXFONTBYTES) || !unzipfont(bytes, name, error)) return nullptr;
    return readfiglet(bytes, name, error);
}

} // namespace

std::string figletdir() {
    const char *dir = std::getenv("DRIFT_FIGLETDIR");
    if (dir && *dir) return dir;
    return "/usr/share/figlet";
}

std::string ownfontdir() {
    const char *dir = std::getenv("DRIFT_TITLEFONTS");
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
    if (endswith(fontname, ".flf") || endswith(fontname, ".tlf")) return figletfile(fontname, fontname, error);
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
            if (!path.empty()) return figletfile(path, fontname, error);
        }
        error = unknown(fontname);
        return nullptr;
    }
    error = unknown(fontname);
    return nullptr;
}

} // namespace drift
