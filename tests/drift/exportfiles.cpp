/*
 * Runs drift commands inside the test process and turns what they leave behind into values a test
 * can compare. run() captures both output streams around a command, readpng() hands an open file
 * to decode() and gets back plain RGB pixels with the file's own header facts, and demo() builds
 * the sample screens directly, as the reference for exported files. Failures to read show up as
 * empty results, while demo() also records a test failure.
 */
#include "exportfiles.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include "commands.h"
#include "export/exports.h"
#include "shared/render.h"

namespace exporttest {

result run(int (*command)(const std::vector<std::string> &), const std::vector<std::string> &args) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int code = command(args);
    fflush(stdout);
    // Braced values are evaluated in order, matching the code, err, out order of the struct.
    result r{code, testing::internal::GetCapturedStderr(), testing::internal::GetCapturedStdout()};
    return r;
}

result run(const std::vector<std::string> &args) { return run(drift::cmdexport, args); }

namespace {

// Leaves f open for the caller, and on failure may leave p half filled.
bool decode(FILE *f, picture &p) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    std::vector<unsigned char> data;
    // libpng reports errors by jumping back here. The vectors are declared above so that the jump
    // does not skip their destructors.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    p.width = static_cast<int>(png_get_image_width(png, info));
    p.height = static_cast<int>(png_get_image_height(png, info));
    // Depth and colour type are taken before the conversions below, so they describe the file and
    // not the decoded pixels.
    p.depth = png_get_bit_depth(png, info);
    p.colortype = png_get_color_type(png, info);
    png_colorp pal;
    int count = 0;
    if (png_get_PLTE(png, info, &pal, &count))
        for (int i = 0; i < count; i++)
            p.palette.push_back(static_cast<uint32_t>(pal[i].red << 16 | pal[i].green << 8 | pal[i].blue));
    png_textp texts;
    int ntext = 0;
    png_get_text(png, info, &texts, &ntext);
    for (int i = 0; i < ntext; i++) p.text[texts[i].key] = texts[i].text;
    // everything as 8-bit RGB
    png_set_palette_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_strip_16(png);
    // Must follow the conversions and precede the row size, which then is three bytes a pixel.
    png_read_update_info(png, info);
    size_t stride = png_get_rowbytes(png, info);
    data.resize(stride * static_cast<size_t>(p.height));
    // The buffer has its final size by now; growing it later would leave these pointers dangling.
    for (int y = 0; y < p.height; y++) rows.push_back(&data[static_cast<size_t>(y) * stride]);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    p.rgb.resize(static_cast<size_t>(p.width * p.height));
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            const unsigned char *px = rows[static_cast<size_t>(y)] + x * 3;
            // Bytes FFh, 80h, 00h become 0xFF8000.
            p.rgb[static_cast<size_t>(y * p.width + x)] = static_cast<uint32_t>(px[0] << 16 | px[1] << 8 | px[2]);
        }
    return true;
}

} // namespace

picture readpng(const std::string &path) {
    picture p;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return p;
    // Drops whatever was filled in before the error, so the width is 0 again.
    if (!decode(f, p)) p = picture();
    fclose(f);
    return p;
}

uint32_t vga(int n) {
    const uint8_t *c = drift::vgapalette[n];
    return static_cast<uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
}

std::vector<drift::screen> demo(drift::which pick) {
    drift::screenrequest r;
    r.pick = pick;
    std::vector<std::string> pairs;
    std::vector<drift::screen> out;
    std::string error;
    EXPECT_TRUE(drift::findpairs({SAMPLES_DIR "/*"}, pairs, error)) << error;
    EXPECT_TRUE(drift::makescreens(pairs, r, out, error)) << error;
    return out;
}

bool exists(const std::string &path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> names(const std::string &dir) {
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent *e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
    // readdir promises no order, so sorting makes lists comparable.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace exporttest
