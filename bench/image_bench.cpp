// drift import's pictures of ordinary images against chafa's, under the
// same rules: code page 437 glyphs of the VGA font, the 16 VGA colours,
// 80x25 cells. Both are drawn at 720x400 with the VGA glyphs and palette,
// the image is resized to 720x400, all three are averaged 4x4 (in light,
// as an eye a few steps back averages them) to 180x100 and compared by
// colour SSIM and RMSE. The plain yardstick: each cell's glyph and two
// colours of least squared error at full size, nothing carried.
// Then the time and peak memory of a 4096x2275 JPEG and PNG, each tool's
// best of three runs, the two tools alternating. Every run is ended after
// a minute. IMAGE_BENCH_QUICK=1 skips the timing, IMAGE_BENCH_GLYPHS=blocks
// scores drift's --glyphs blocks, IMAGE_BENCH_DUMP=DIR writes each image's
// four pictures there as PPM.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "summary.h"

#include "shared/font.h"
#include "import/choose.h"
#include "import/image.h"
#include "shared/render.h"
#include "shared/screens.h"
#include "tty.h"

using namespace drift;

namespace {

const char *SK = "/usr/lib/python3/dist-packages/skimage/data/";
// An image that is not installed is reported and skipped by main, so the list may name more than a
// machine has.
const std::vector<std::string> images = {
    std::string(SK) + "astronaut.png",   std::string(SK) + "chelsea.png",     std::string(SK) + "coffee.png",
    std::string(SK) + "rocket.jpg",      std::string(SK) + "retina.jpg",      std::string(SK) + "motorcycle_left.png",
    std::string(SK) + "hubble_deep_field.jpg", std::string(SK) + "camera.png", std::string(SK) + "coins.png",
    std::string(SK) + "ihc.png",         std::string(SK) + "logo.png",        std::string(SK) + "text.png",
    std::string(SK) + "page.png",        "/usr/share/backgrounds/gnome/adwaita-d.webp",
    "/usr/share/backgrounds/gnome/wood-d.webp", "/usr/share/desktop-base/emerald-theme/grub/grub-16x9.png",
    "/usr/share/desktop-base/debian-logos/logo-256.png",
};

// A program run to its end, at most a minute: its wall time and peak memory.
struct run {
    // Stays false unless the program exited by itself with status 0; the other figures count only
    // when it is true.
    bool ok = false;
    double seconds = 0;
    long peakkb = 0;
    std::string out;
};

// Starts the program, drains its output if asked, then polls for its end. With a peak file named,
// GNU time is put in front of the command and its figure read back afterwards.
run execute(std::vector<std::string> argv, bool capture, const std::string &peakfile = "") {
    run r;
    // peak memory through GNU time: a child spawned from here would count
    // this program's pages too, one spawned from time only its own
    if (!peakfile.empty()) argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakfile});
    int pipefd[2] = {-1, -1};
    if (capture && pipe(pipefd) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (capture) {
        posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
        posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> a;
    // The pointers lead into argv's strings, so argv must stay unchanged until the spawn has
    // returned.
    for (const std::string &s : argv) a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    // Taken before the spawn, so the time includes the program's start-up.
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must give up its write end, or the read below would never see the end of the
    // output.
    if (capture) close(pipefd[1]);
    if (spawned != 0) {
        if (capture) close(pipefd[0]);
        return r;
    }
    auto deadline = start + std::chrono::seconds(60);
    if (capture) {
        // The pipe is emptied before the wait: a child with more output than the pipe holds would
        // otherwise block in its write and not exit.
        char buf[65536];
        ssize_t n;
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
        close(pipefd[0]);
    }
    int status = 0;
    struct rusage ru {};
    for (;;) {
        // Polled without blocking so that the deadline can be checked between looks; the 200 us
        // sleep bounds how finely the end is timed.
        pid_t w = wait4(pid, &status, WNOHANG, &ru);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed child is still reaped. The result goes back with ok false and no time, so
            // callers drop it.
            wait4(pid, &status, 0, &ru);
            return r;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!peakfile.empty()) {
        // GNU time's %M is the peak resident size in kilobytes.
        std::ifstream in(peakfile);
        in >> r.peakkb;
    }
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// sRGB pixels, 3 bytes each
struct rgb {
    int w = 0, h = 0;
    // Red, green and blue in turn, row by row: pixel x, y starts at (y * w + x) * 3.
    std::vector<float> px; // linear light
};

// Expects an 8-bit image of three bands, as cut makes it. The buffer libvips returns belongs to
// the caller, hence the g_free.
rgb fromvips(VipsImage *im) {
    rgb r;
    size_t n = 0;
    uint8_t *m = static_cast<uint8_t *>(vips_image_write_to_memory(im, &n));
    r.w = im->Xsize;
    r.h = im->Ysize;
    for (size_t i = 0; i < n; i++) r.px.push_back(tolinear(m[i]));
    g_free(m);
    return r;
}

// The cut image: the middle of the image in the screen's 9:5 shape, over
// black, written as PNG for both tools.
bool cut(const std::string &src, const std::string &dst, rgb &reference) {
    // All start null, so that the release loop at the end can pass over the steps a failure kept
    // from running.
    VipsImage *in = nullptr, *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    if (!(in = vips_image_new_from_file(src.c_str(), nullptr))) return false;
    int w = in->Xsize, h = in->Ysize, cw = w, ch = h;
    // Compares w/h with 9/5 in whole numbers. 1600x800 is wider (8000 > 7200) and becomes
    // 1440x800; 4096x2304 is not (20480 < 20736) and becomes 4096x2275. The crop then takes the
    // middle.
    if (w * 5 > h * 9) cw = h * 9 / 5;
    else ch = w * 5 / 9;
    // Each step needs the one before, and && stops at the first failure. Flattening comes ahead of
    // the crop and the save, so neither tool gets an alpha channel to treat in its own way.
    bool good = vips_colourspace(in, &a, VIPS_INTERPRETATION_sRGB, nullptr) == 0 &&
                // transparent pixels over black, as drift shows them
                (vips_image_hasalpha(a) ? vips_flatten(a, &b, nullptr) : vips_copy(a, &b, nullptr)) == 0 &&
                vips_crop(b, &c, (w - cw) / 2, (h - ch) / 2, cw, ch, nullptr) == 0 &&
                vips_cast(c, &d, VIPS_FORMAT_UCHAR, nullptr) == 0 && vips_pngsave(d, dst.c_str(), nullptr) == 0;
    if (good) {
        VipsImage *l = nullptr, *s = nullptr, *t = nullptr, *u = nullptr;
        // The reference is shrunk in scRGB, which is linear light, then brought back to 8 bits.
        // The two scales are given apart because a crop in whole pixels is rarely exactly 9:5.
        good = vips_colourspace(d, &l, VIPS_INTERPRETATION_scRGB, nullptr) == 0 &&
               vips_resize(l, &s, 720.0 / cw, "vscale", 400.0 / ch, nullptr) == 0 &&
               vips_colourspace(s, &t, VIPS_INTERPRETATION_sRGB, nullptr) == 0 &&
               vips_cast(t, &u, VIPS_FORMAT_UCHAR, nullptr) == 0;
        if (good) reference = fromvips(u);
        for (VipsImage *x : {l, s, t, u})
            if (x) g_object_unref(x);
    }
    for (VipsImage *x : {in, a, b, c, d})
        if (x) g_object_unref(x);
    // The exact size is required because reduce walks a fixed 720x400 grid.
    return good && reference.w == 720 && reference.h == 400;
}

// Turns cells into a picture of the same form as the reference, so that all candidates pass
// through one font, one palette and one scoring.
rgb drawn(const page &cells, bool ice, const font &f) {
    screen s;
    std::memcpy(s.cells.data(), cells.data(), cells.size());
    s.ice = ice;
    bitmap b = draw(s, f, true);
    rgb r;
    r.w = b.width;
    r.h = b.height;
    // Each pixel is a palette index, expanded here to three linear values.
    for (uint8_t i : b.pixels)
        for (int k = 0; k < 3; k++) r.px.push_back(tolinear(vgapalette[i][k]));
    return r;
}

// 4x4 means in light, back to sRGB numbers, one plane a channel
std::vector<std::vector<double>> reduce(const rgb &im) {
    std::vector<std::vector<double>> planes(3, std::vector<double>(180 * 100));
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 180; x++)
            for (int k = 0; k < 3; k++) {
                // Averaging before the sRGB curve is applied matters: half white and half black
                // come out near 188, as the eye would blend them, where averaging the sRGB numbers
                // would give about 128.
                double sum = 0;
                for (int dy = 0; dy < 4; dy++)
                    for (int dx = 0; dx < 4; dx++)
                        sum += im.px[static_cast<size_t>(((y * 4 + dy) * im.w + x * 4 + dx) * 3 + k)];
                planes[static_cast<size_t>(k)][static_cast<size_t>(y * 180 + x)] = tosrgb(static_cast<float>(sum / 16));
            }
    return planes;
}

// SSIM of one plane: 11x11 Gaussian window (sigma 1.5), the usual constants.
double ssim(const std::vector<double> &a, const std::vector<double> &b) {
    double win[11];
    double total = 0;
    // The sum is gathered while the weights are filled in, then divided out so that they add up to
    // 1. The square window's weight is the product of two of these, so it adds up to 1 as well.
    for (int i = 0; i < 11; i++) total += win[i] = std::exp(-(i - 5) * (i - 5) / (2 * 1.5 * 1.5));
    for (double &v : win) v /= total;
    // Both are above zero, which keeps the quotient defined where the two windows are flat or
    // black.
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double sum = 0;
    int n = 0;
    // Centres stay 5 pixels from the edge so that the window never leaves the plane: 170 x 90 =
    // 15300 windows are averaged.
    for (int y = 5; y < 100 - 5; y++)
        for (int x = 5; x < 180 - 5; x++) {
            double ma = 0, mb = 0, aa = 0, bb = 0, ab = 0;
            for (int dy = -5; dy <= 5; dy++)
                for (int dx = -5; dx <= 5; dx++) {
                    double w = win[dy + 5] * win[dx + 5];
                    size_t i = static_cast<size_t>((y + dy) * 180 + x + dx);
                    ma += w * a[i];
                    mb += w * b[i];
                    aa += w * a[i] * a[i];
                    bb += w * b[i] * b[i];
                    ab += w * a[i] * b[i];
                }
            // Variance as the mean of squares less the square of the mean, and the covariance
            // likewise; one pass over the window is enough.
            double va = aa - ma * ma, vb = bb - mb * mb, cov = ab - ma * mb;
            // For equal planes the numerator and denominator are the same, giving 1, the best
            // score.
            sum += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            n++;
        }
    return sum / n;
}

struct score {
    double ssim = 0, rmse = 0;
};

// SSIM is the mean of the three channels' scores, higher being better. RMSE pools all three
// channels, 3 x 18000 differences, in sRGB steps, lower being better.
score scored(const rgb &ref, const rgb &pic) {
    auto a = reduce(ref), b = reduce(pic);
    score s;
    double se = 0;
    for (int k = 0; k < 3; k++) {
        s.ssim += ssim(a[static_cast<size_t>(k)], b[static_cast<size_t>(k)]) / 3;
        for (size_t i = 0; i < a[0].size(); i++) {
            double d = a[static_cast<size_t>(k)][i] - b[static_cast<size_t>(k)][i];
            se += d * d;
        }
    }
    s.rmse = std::sqrt(se / (3.0 * static_cast<double>(a[0].size())));
    return s;
}

// chafa's symbols: every code page 437 glyph's code point
std::string symbolsarg() {
    // Starts from an empty set and adds one code point at a time, so chafa may draw with these
    // glyphs and no others.
    std::string s = "none";
    std::vector<char32_t> seen;
    for (int c = 0; c < 256; c++) {
        char32_t u = con::tty::cp437[c];
        // Control codes are left out, and a code point that stands twice in the table is named
        // once.
        if (u < 0x20 || std::find(seen.begin(), seen.end(), u) != seen.end()) continue;
        seen.push_back(u);
        char buf[16];
        // The full block, U+2588, becomes "+u2588".
        snprintf(buf, sizeof buf, "+u%04X", static_cast<unsigned>(u));
        s += buf;
    }
    return s;
}

// chafa's SGR output read into cells; ANSI's colour order is not the PC's.
page fromsgr(const std::string &out) {
    // Indexed by ANSI colour, giving the PC's: ANSI 1, red, is 4 on the PC, and ANSI 4, blue, is
    // 1.
    static const uint8_t pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    page p{};
    // Cells the output never reaches stay blank, light grey on black.
    for (size_t i = 0; i < p.size(); i += 2) p[i] = ' ', p[i + 1] = 0x07;
    int x = 0, y = 0, fg = 7, bg = 0;
    bool inverse = false;
    uint8_t last = ' ';
    // Writes one cell and moves right. Past column 80 or row 25 nothing is stored, but x still
    // advances; there is no wrap, so only a newline starts the next row.
    auto put = [&](uint8_t ch) {
        if (x < 80 && y < 25) {
            size_t at = static_cast<size_t>((y * 80 + x) * 2);
            // Inverse is applied as the cell is written; fg and bg keep the colours last set, so
            // code 27 needs nothing restored.
            int f = inverse ? bg : fg, b = inverse ? fg : bg;
            p[at] = ch;
            // Background in the high four bits, foreground in the low: yellow 14 on blue 1 gives
            // 0x1E.
            p[at + 1] = static_cast<uint8_t>(b << 4 | f);
        }
        x++;
        last = ch;
    };
    for (size_t i = 0; i < out.size();) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // A control sequence: parameters up to the first other character, which says what it does.
        // One cut off by the end of the output gets a final of 0 and does nothing, and i then ends
        // the loop.
        if (c == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
            size_t j = i + 2;
            std::string params;
            while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';' || out[j] == '?')) params += out[j++];
            char final = j < out.size() ? out[j] : 0;
            i = j + 1;
            std::vector<int> nums;
            std::stringstream ss(params);
            // "0;31" gives 0 and 31. An empty part counts as 0, and so does one with a question
            // mark, which stoi could not read.
            std::string part;
            while (std::getline(ss, part, ';')) nums.push_back(part.empty() || part[0] == '?' ? 0 : std::stoi(part));
            // A bare ESC[m thus works as a reset, and nums[0] below always exists.
            if (nums.empty()) nums.push_back(0);
            if (final == 'm') {
                // Codes take effect in order: "0;7;91" resets, turns inverse on and sets the
                // foreground to 4 + 8 = 12. Codes not listed are passed over.
                for (int n : nums) {
                    if (n == 0) fg = 7, bg = 0, inverse = false;
                    else if (n == 7) inverse = true;
                    else if (n == 27) inverse = false;
                    else if (n >= 30 && n <= 37) fg = pc[n - 30];
                    else if (n >= 90 && n <= 97) fg = pc[n - 90] + 8;
                    else if (n >= 40 && n <= 47) bg = pc[n - 40];
                    else if (n >= 100 && n <= 107) bg = pc[n - 100] + 8;
                    else if (n == 39) fg = 7;
                    else if (n == 49) bg = 0;
                }
            } else if (final == 'b') {
                // Repeats the last character: "A" followed by ESC[5b makes six of them, the five
                // in the colours now set.
                for (int k = 0; k < nums[0]; k++) put(last);
            } else if (final == 'C') {
                // Moves right without writing, so the cells passed over keep what they held; zero
                // or no number counts as one.
                x += std::max(1, nums[0]);
            }
            continue;
        }
        // A newline also returns to column 0, as a terminal's output processing would have it.
        if (c == '\n') {
            x = 0;
            y++;
            i++;
            continue;
        }
        if (c == '\r') {
            x = 0;
            i++;
            continue;
        }
        // one UTF-8 character
        char32_t u = c;
        // The lead byte's high bits give the length: 0xE2 is 1110 0010, so three bytes.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        if (len > 1) {
            // Keeps the lead byte's payload bits, then six from each byte after it: E2 96 88 gives
            // 2, 0x96 and at last 0x2588. The bound on i + k guards against a character cut short
            // at the end.
            u = c & (0xFF >> (len + 1));
            for (size_t k = 1; k < len && i + k < out.size(); k++) u = u << 6 | (static_cast<unsigned char>(out[i + k]) & 0x3F);
        }
        i += len;
        int code = -1;
        // The lowest matching code wins where a code point stands twice. One outside the table
        // shows as a question mark, which then counts against the picture.
        for (int k = 0; k < 256; k++)
            if (con::tty::cp437[k] == u) {
                code = k;
                break;
            }
        put(static_cast<uint8_t>(code < 0 ? '?' : code));
    }
    return p;
}

// Takes the path without extension and reads both files of the pair. Only a .DEB that is too short
// makes it fail.
bool readpair(const std::string &name, page &p, bool &ice) {
    std::ifstream deb(name + ".DEB", std::ios::binary), det(name + ".DET", std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(deb)), {}), t((std::istreambuf_iterator<char>(det)), {});
    // Seven bytes stand ahead of the cells and are skipped; anything after the cells is ignored.
    if (d.size() < 7 + p.size()) return false;
    std::memcpy(p.data(), d.data() + 7, p.size());
    // the layout line's sixth value is the blinkflag
    int v[7] = {};
    // True only when six numbers could be read and the sixth is 1, so a missing or broken .DET
    // gives false.
    ice = sscanf(t.c_str(), "%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6 && v[5] == 1;
    return true;
}

// Puts chafa under drift's conditions: 16 colours, 80x25 cells, the same font file and glyph set.
// Stretching is right because the image already has the screen's shape, and -w 9 asks for its most
// thorough search.
std::vector<std::string> chafaargs(const std::string &file) {
    return {"chafa", "-f", "symbols", "--colors", "16", "--size", "80x25", "--stretch", "-w", "9",
            "--glyph-file", fontfile(fontface::vga9), "--symbols", symbolsarg(), file};
}

} // namespace

int main() {
    if (VIPS_INIT("image_bench") != 0) return 1;
    // the set's own files carry odd colour profiles the library warns of
    // while the benchmark cuts them; the warnings say nothing of drift
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
    const char *bin = DRIFT_BIN;
    // The process id in the name keeps two runs at once out of each other's files.
    std::string dir = "/tmp/drift-image-bench-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    font f;
    std::string error;
    // This one font draws all the candidates and also supplies the shapes for the plain choice.
    if (!loadfont(fontface::vga9, f, error)) {
        fprintf(stderr, "image_bench: %s\n", error.c_str());
        return 1;
    }
    // A trial run, so that a missing chafa ends the benchmark here and does not show as a failure
    // on each image.
    if (!execute({"chafa", "--version"}, true).ok) {
        fprintf(stderr, "image_bench: chafa is not installed (scripts/deps bench)\n");
        return 1;
    }
    // Cells of 9x16 make 80 x 9 = 720 by 25 x 16 = 400, the size the reference is cut to.
    glyphset plainglyphs = glyphshapes(f, glyphchoice::all, 9, 16);
    printf("%-22s %8s %8s %8s %6s %6s | %7s %7s %6s\n", "image", "ssim", "chafa", "plain", "x chafa", "x plain",
           "rmse", "chafa", "ratio");
    double sums[3] = {0, 0, 0};
    int n = 0;
    bool everyrmse = true, everyssim = true;
    // A worse RMSE ratio is a higher one and a worse SSIM ratio a lower one, so one starts at the
    // bottom and takes maxima, the other at the top and takes minima.
    double worstrmse = 0, worstssim = 1e9; // ours / chafa's, the worst image
    for (const std::string &src : images) {
        std::string base = src.substr(src.rfind('/') + 1);
        std::string file = dir + "/" + base + ".png";
        rgb ref;
        // Skipped images do not raise n, so the means cover only those that were scored.
        if (access(src.c_str(), R_OK) != 0 || !cut(src, file, ref)) {
            printf("%-22s missing (scripts/deps bench installs it)\n", base.c_str());
            continue;
        }
        page ours{}, theirs{}, plain{};
        bool ice = true;
        // Both tools read the same cut PNG. The output name is the same for each image, hence
        // --force.
        std::vector<std::string> args = {bin, "import", file, "-o", dir + "/ours", "--force", "--quiet"};
        if (getenv("IMAGE_BENCH_GLYPHS")) args.insert(args.end(), {"--glyphs", getenv("IMAGE_BENCH_GLYPHS")});
        run r = execute(args, false);
        run c = execute(chafaargs(file), true);
        if (!r.ok || !readpair(dir + "/ours", ours, ice) || !c.ok) {
            printf("%-22s failed (drift %d, chafa %d)\n", base.c_str(), r.ok, c.ok);
            continue;
        }
        theirs = fromsgr(c.out);
        lightscreen light;
        std::vector<loss> losses;
        // The plain choice starts from the same PNG, read through drift's own code, so it differs
        // from drift in the choosing of cells and not in the input.
        imagelight(file, imagekind::png, imageoptions{}, light, losses);
        chooseoptions po;
        po.plain = true;
        plain = choosecells(light, plainglyphs, po);
        if (getenv("IMAGE_BENCH_DUMP")) {
            auto dump = [&](const rgb &im, const std::string &name) {
                FILE *o = fopen((std::string(getenv("IMAGE_BENCH_DUMP")) + "/" + base + "." + name + ".ppm").c_str(), "wb");
                fprintf(o, "P6\n%d %d\n255\n", im.w, im.h);
                // PPM wants 8-bit sRGB, so the linear values are converted back on the way out.
                for (float v : im.px) fputc(tosrgb(v), o);
                fclose(o);
            };
            dump(ref, "ref");
            dump(drawn(ours, ice, f), "ours");
            dump(drawn(theirs, true, f), "chafa");
            dump(drawn(plain, true, f), "plain");
        }
        // Chafa's and the plain cells are drawn with ice set, as a background of 8 to 15 fills the
        // attribute's top bit; drift's own follow the flag in its .DET.
        score a = scored(ref, drawn(ours, ice, f)), b = scored(ref, drawn(theirs, true, f)),
              p = scored(ref, drawn(plain, true, f));
        printf("%-22s %8.4f %8.4f %8.4f %6.2fx %6.2fx | %7.2f %7.2f %6.2fx\n", base.c_str(), a.ssim, b.ssim, p.ssim,
               a.ssim / b.ssim, a.ssim / p.ssim, a.rmse, b.rmse, a.rmse / b.rmse);
        // Shows each row as it is done, even when the output goes to a file or pipe.
        fflush(stdout);
        sums[0] += a.ssim;
        sums[1] += b.ssim;
        sums[2] += p.ssim;
        n++;
        worstrmse = std::max(worstrmse, a.rmse / b.rmse);
        worstssim = std::min(worstssim, a.ssim / b.ssim);
        // One image over the limit makes this no for the whole run. With chafa at 20, drift may
        // have at most 12.
        everyrmse = everyrmse && a.rmse <= 0.6 * b.rmse;
        everyssim = everyssim && a.ssim >= 0.85 * b.ssim;
    }
    if (n > 0)
        printf("%-22s %8.4f %8.4f %8.4f %6.2fx %6.2fx   (%d images; RMSE <= 0.6x chafa's on each: %s; SSIM >= 0.85x "
               "chafa's on each: %s)\n",
               "mean", sums[0] / n, sums[1] / n, sums[2] / n, sums[0] / sums[1], sums[0] / sums[2], n,
               everyrmse ? "yes" : "no", everyssim ? "yes" : "no");
    if (n > 0) {
        summary::line("image SSIM, mean of " + std::to_string(n) + " images", sums[0] / n, "chafa", sums[1] / n, "");
        summary::line("image SSIM, mean, against the plain choice", sums[0] / n, "plain", sums[2] / n, "");
        summary::line("image SSIM, worst image's ratio to chafa's (at least 0.85)", worstssim, "target", 0.85, "");
        summary::line("image RMSE, worst image's ratio to chafa's (at most 0.6)", worstrmse, "target", 0.6, "");
    }

    // Being set is what counts, not the value.
    if (getenv("IMAGE_BENCH_QUICK")) return 0;
    // a large photograph, as JPEG and PNG
    std::string jpg = dir + "/large.jpg", png = dir + "/large.png";
    {
        VipsImage *in = nullptr, *c = nullptr;
        const char *src = "/usr/share/backgrounds/gnome/adwaita-d.webp";
        // Full width and the middle 2275 rows, since 4096 x 5 / 9 = 2275 already has the 9:5
        // shape. When the source is missing or smaller, no files are written and the loop below
        // says so.
        if ((in = vips_image_new_from_file(src, nullptr)) && in->Xsize >= 4096 && in->Ysize >= 2275 &&
            vips_crop(in, &c, 0, (in->Ysize - 2275) / 2, 4096, 2275, nullptr) == 0) {
            vips_jpegsave(c, jpg.c_str(), "Q", 90, nullptr);
            vips_pngsave(c, png.c_str(), nullptr);
        }
        if (c) g_object_unref(c);
        if (in) g_object_unref(in);
    }
    printf("\n%-10s %9s %9s %7s | %9s %9s %7s\n", "4096x2275", "drift s", "chafa s", "ratio", "drift MB", "chafa MB",
           "ratio");
    for (const std::string &file : {jpg, png}) {
        if (access(file.c_str(), R_OK) != 0) {
            printf("%-10s missing (gnome-backgrounds)\n", file.substr(file.rfind('.') + 1).c_str());
            continue;
        }
        // Index 0 is drift and 1 is chafa.
        run best[2];
        // The tools take turns within each round, so a slow spell of the machine is likelier to
        // touch both than one alone.
        for (int round = 0; round < 3; round++) {
            run r = execute({bin, "import", file, "-o", dir + "/large", "--force", "--quiet"}, false, dir + "/peak");
            run c = execute(chafaargs(file), true, dir + "/peak");
            // Time and peak are kept separately and may come from different rounds; a failed run
            // changes neither. A peak of 0 stands for none yet.
            if (r.ok && (!best[0].ok || r.seconds < best[0].seconds)) best[0].ok = true, best[0].seconds = r.seconds;
            if (r.ok && (best[0].peakkb == 0 || r.peakkb < best[0].peakkb)) best[0].peakkb = r.peakkb;
            if (c.ok && (!best[1].ok || c.seconds < best[1].seconds)) best[1].ok = true, best[1].seconds = c.seconds;
            if (c.ok && (best[1].peakkb == 0 || c.peakkb < best[1].peakkb)) best[1].peakkb = c.peakkb;
        }
        std::string kind = file.substr(file.rfind('.') + 1);
        summary::line("4096x2275 " + kind + " import, best of 3, s", best[0].seconds, "chafa", best[1].seconds, "s");
        // Kilobytes over 1024 give the megabytes shown.
        summary::line("4096x2275 " + kind + " import, peak memory, MB", best[0].peakkb / 1024.0, "chafa",
                      best[1].peakkb / 1024.0, "MB");
        printf("%-10s %9.3f %9.3f %6.2fx | %9.1f %9.1f %6.2fx\n", file.substr(file.rfind('.') + 1).c_str(),
               best[0].seconds, best[1].seconds, best[0].seconds / best[1].seconds, best[0].peakkb / 1024.0,
               best[1].peakkb / 1024.0, double(best[0].peakkb) / double(best[1].peakkb));
    }
    // Takes away the cut images, both tools' output and the peak file; its success decides the
    // exit status.
    std::string rm = "rm -rf '" + dir + "'";
    return system(rm.c_str()) == 0 ? 0 : 1;
}
