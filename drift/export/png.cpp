// PNG through libpng: four bits a pixel over the 16 VGA colours.
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <png.h>
#include <thread>

#include "export/exports.h"

namespace drift {

namespace {

void append(png_structp png, png_bytep data, png_size_t len) {
    auto *out = static_cast<std::string *>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char *>(data), len);
}

void flush(png_structp) {}

bool ascii(const std::string &s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// libpng reports failures by longjmp: nothing here owns memory that a
// jump past it would leak, the callers hold the strings and rows.
bool encode(png_structp png, png_infop info, const bitmap &b, std::vector<png_text> &texts,
            std::vector<png_bytep> &rows, std::string *out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, append, flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(b.width), static_cast<png_uint_32>(b.height), 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; i++) palette[i] = {vgapalette[i][0], vgapalette[i][1], vgapalette[i][2]};
    png_set_PLTE(png, info, palette, 16);
    if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    // level 9 spends four times level 7's time on text-mode pictures to
    // make them 7% smaller; the filter stays none, which compresses these
    // best (libpng's own choice for paletted images)
    png_set_compression_level(png, 7);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return true;
}

} // namespace

bool pngfile(const screen &s, const font &f, const exportinfo &meta, std::string &bytes,
             std::string &error) {
    bitmap b = render(s, f, meta.shape);
    // two pixels a byte, the left one high
    size_t stride = static_cast<size_t>((b.width + 1) / 2);
    std::vector<unsigned char> packed(stride * static_cast<size_t>(b.height));
    std::vector<png_bytep> rows(static_cast<size_t>(b.height));
    size_t width = static_cast<size_t>(b.width);
    for (size_t y = 0; y < rows.size(); y++) {
        unsigned char *row = &packed[y * stride];
        rows[y] = row;
        const uint8_t *px = &b.pixels[y * width];
        for (size_t x = 0; x + 1 < width; x += 2)
            row[x / 2] = static_cast<unsigned char>(px[x] << 4 | px[x + 1]);
        if (width % 2) row[width / 2] = static_cast<unsigned char>(px[width - 1] << 4);
    }
    std::vector<std::string> keys, values;
    auto add = [&](const char *key, const std::string &value) {
        if (value.empty()) return;
        keys.emplace_back(key);
        values.push_back(value);
    };
    add("Title", meta.title);
    add("Author", meta.author);
    add("Group", meta.group);
    add("Software", "drift");
    std::vector<png_text> texts(keys.size());
    for (size_t i = 0; i < keys.size(); i++) {
        texts[i] = png_text{};
        // Latin-1 text chunks cannot hold UTF-8: those go in iTXt
        texts[i].compression = ascii(values[i]) ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
        texts[i].key = keys[i].data();
        texts[i].text = values[i].data();
        texts[i].text_length = values[i].size();
        texts[i].lang = nullptr;
        texts[i].lang_key = nullptr;
    }

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bytes.clear();
    bool ok = info && encode(png, info, b, texts, rows, &bytes);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) error = "the PNG encoder failed";
    return ok;
}

bool pngfiles(const std::vector<screen> &screens, const font &f, const exportinfo &meta,
              std::vector<std::string> &bytes, std::string &error) {
    bytes.assign(screens.size(), std::string());
    std::vector<std::string> errors(screens.size());
    std::vector<char> ok(screens.size(), 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < screens.size();)
            ok[i] = pngfile(screens[i], f, meta, bytes[i], errors[i]);
    };
    // deflate is nearly all of a picture's time, and the pictures are
    // independent; a few threads, for the machine is shared
    size_t n = std::min<size_t>({screens.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
    std::vector<std::thread> threads;
    for (size_t t = 1; t < n; t++) threads.emplace_back(work);
    work();
    for (std::thread &t : threads) t.join();
    for (size_t i = 0; i < screens.size(); i++)
        if (!ok[i]) {
            error = errors[i];
            return false;
        }
    return true;
}

} // namespace drift
