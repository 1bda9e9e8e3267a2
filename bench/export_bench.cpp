// PNG export beside ansilove, in the same run: drift export of 60 pairs
// (the samples, fifteen times over) to 60 PNGs, wall time of the whole
// command, against the sum of ansilove's own "Processed in" times for the
// same 60 screens (drift's .bin export of them, rendered 80 columns wide
// with the ninth column, 720x400 as ours). Best of five rounds each; also
// the bytes written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child.h"
#include "summary.h"

namespace fs = std::filesystem;

namespace {

// Four pairs times 15 copies make the 60 screens that the messages and summary lines name, so
// changing this means changing those texts too.
constexpr int COPIES = 15;
constexpr int ROUNDS = 5;
// per command: far beyond what either takes
constexpr double TIMEOUTMS = 60000;

const char *PAIRS[] = {"1WELCOME", "2KEYS", "3COLOURS", "4BRIGHT"};

// Looks at the directory itself, not below it; the extension is compared with its dot, as in
// ".png".
uintmax_t bytesin(const fs::path &dir, const std::string &ext) {
    uintmax_t n = 0;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().extension() == ext) n += e.file_size();
    return n;
}

// Width and height from a PNG's header, 0x0 when it is not one.
std::pair<unsigned, unsigned> pngsize(const fs::path &p) {
    // The first 24 bytes hold the 8-byte signature, the IHDR chunk's length and name, then width
    // at 16 and height at 20. A missing or shorter file fails the read and gives 0x0.
    std::ifstream f(p, std::ios::binary);
    unsigned char h[24] = {};
    f.read(reinterpret_cast<char *>(h), sizeof h);
    if (!f || memcmp(h + 1, "PNG", 3) != 0) return {0, 0};
    // PNG numbers are big-endian: 00 00 02 D0 gives 2 << 8 | 208 = 720. The bytes are made
    // unsigned before shifting, as a high byte shifted by 24 would not fit an int.
    auto be = [&](int at) { return unsigned(h[at]) << 24 | unsigned(h[at + 1]) << 16 | unsigned(h[at + 2]) << 8 | h[at + 3]; };
    return {be(16), be(20)};
}

// Returns the exit status, so that main can report and leave in one statement.
int fail(const std::string &why) {
    fprintf(stderr, "export_bench: %s\n", why.c_str());
    return 1;
}

} // namespace

// An argument names another drift to measure (an older build, say).
int main(int argc, char **argv) {
    summary::deadline(300);
    const std::string drift = argc > 1 ? argv[1] : DRIFT_BIN;
    char tmpl[] = "/tmp/export_bench.XXXXXX";
    if (!mkdtemp(tmpl)) return fail(std::string("no temporary directory: ") + strerror(errno));
    fs::path dir = tmpl;
    // Removes the whole working tree on each return from main, the failures included. The
    // error_code form is used because a destructor must not throw.
    struct cleanup {
        fs::path d;
        ~cleanup() {
            std::error_code ec;
            fs::remove_all(d, ec);
        }
    } gone{dir};
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "bin");
    for (int k = 0; k < COPIES; k++)
        for (const char *p : PAIRS) {
            char name[32];
            // The copy number in front keeps the names distinct: the first copy of 1WELCOME
            // becomes 011WELCOME, with the same stem for both its files.
            snprintf(name, sizeof name, "%02d%s", k + 1, p);
            for (const char *ext : {".DEB", ".DET"})
                fs::copy_file(fs::path(SAMPLES_DIR) / (std::string(p) + ext), dir / "in" / (std::string(name) + ext));
        }
    // The child is started without a shell, so the star reaches drift as it is written here.
    std::string pattern = (dir / "in" / "*").string();
    childbench::result r = childbench::run({drift, "export", pattern, "-o", (dir / "bin" / "s.bin").string(), "--quiet"}, TIMEOUTMS, true);
    if (r.status != 0) return fail("drift export to .bin failed: " + r.out);
    std::vector<fs::path> bins;
    for (const auto &e : fs::directory_iterator(dir / "bin")) bins.push_back(e.path());
    // Directory order is unspecified; sorting gives ansilove the screens in the same order in each
    // round.
    std::sort(bins.begin(), bins.end());
    // A different count would have ansilove's sum cover other screens than drift's command.
    if (bins.size() != std::size(PAIRS) * COPIES) return fail("expected 60 .bin files, found " + std::to_string(bins.size()));

    // Larger than any real time, so the first round replaces both.
    double ours = 1e300, theirs = 1e300;
    uintmax_t oursbytes = 0, theirbytes = 0;
    std::pair<unsigned, unsigned> oursize, theirsize;
    for (int round = 0; round < ROUNDS; round++) {
        // A fresh directory for each round, so that the bytes counted are that round's alone.
        fs::path out = dir / ("png" + std::to_string(round));
        fs::create_directories(out);
        r = childbench::run({drift, "export", pattern, "-o", (out / "s.png").string(), "--quiet"}, TIMEOUTMS, true);
        if (r.status != 0) return fail("drift export to .png failed: " + r.out);
        ours = std::min(ours, r.wallms);
        oursbytes = bytesin(out, ".png");
        oursize = pngsize(out / "s01.png");

        fs::path al = dir / ("ansilove" + std::to_string(round));
        fs::create_directories(al);
        double sum = 0;
        // One ansilove process for each screen. Its start-up is left out of the sum, since just
        // the time it reports itself is added.
        for (const fs::path &b : bins) {
            r = childbench::run({"ansilove", "-t", "bin", "-c", "80", "-b", "9", "-o",
                                 (al / b.filename().replace_extension(".png")).string(), b.string()},
                                TIMEOUTMS, true);
            double s = 0;
            const char *at = strstr(r.out.c_str(), "Processed in ");
            if (r.status != 0 || !at || sscanf(at, "Processed in %lf", &s) != 1)
                return fail("ansilove (from Debian's ansilove package) failed on " + b.string() + ": " + r.out);
            // The reported figure is in seconds, the sum in milliseconds.
            sum += s * 1000;
        }
        // The best round's whole sum is kept, not the best time of each screen.
        theirs = std::min(theirs, sum);
        theirbytes = bytesin(al, ".png");
        theirsize = pngsize(al / "s01.png");
    }
    // Times and bytes compare only when both draw the same number of pixels; the first picture
    // stands for the rest.
    if (oursize != theirsize)
        return fail("the pictures differ in size: " + std::to_string(oursize.first) + "x" + std::to_string(oursize.second) +
                    " against " + std::to_string(theirsize.first) + "x" + std::to_string(theirsize.second));

    printf("\nPNG export of %zu screens (%ux%u, 4 bits) beside ansilove, best of %d rounds\n", bins.size(),
           oursize.first, oursize.second, ROUNDS);
    printf("| measure | drift | ansilove | drift / ansilove |\n|---|---|---|---|\n");
    // A ratio below 1 means drift took less time, and in the next row that it wrote fewer bytes.
    printf("| time, ms (drift: wall of the command; ansilove: sum of its Processed in) | %.1f | %.1f | %.2f |\n", ours,
           theirs, ours / theirs);
    printf("| bytes written | %ju | %ju | %.3f |\n", oursbytes, theirbytes,
           static_cast<double>(oursbytes) / static_cast<double>(theirbytes));
    summary::line("PNG export of 60 screens, ms (ansilove: its Processed in, summed)", ours, "ansilove", theirs, "ms");
    // The byte counts are the last round's, while the times are the best round's.
    summary::line("PNG export of 60 screens, bytes", static_cast<double>(oursbytes), "ansilove",
                  static_cast<double>(theirbytes), "bytes");
    return 0;
}
