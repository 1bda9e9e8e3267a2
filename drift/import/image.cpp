// Decoding through libvips: it reads every format here, applies the EXIF
// orientation, shrinks a JPEG while decoding it and resamples in linear
// light, streaming the rows so that a large image is never whole in memory.
// JPEG and PNG, the commonest, come through their own libraries' rows
// (import/rows.h) and meet the pipeline for its last resize.
#include "import/image.h"

#include <gmodule.h>
#include <vips/vips.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "import/choose.h"
#include "import/rows.h"
#include "opened.h"

namespace drift {

namespace {

bool startswith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

uint32_t le32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 4; i-- > 0;) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

// A BMP's width and height, or false when its header is not one: the
// header sizes Windows and OS/2 wrote.
bool bmpsize(std::string_view b, int64_t &w, int64_t &h) {
    if (b.size() < 26 || !startswith(b, "BM")) return false;
    uint32_t dib = le32(b, 14);
    if (dib == 12) {
        w = le32(b, 18) & 0xFFFF;
        h = le32(b, 18) >> 16;
        return true;
    }
    if (dib != 40 && dib != 52 && dib != 56 && dib != 64 && dib != 108 && dib != 124) return false;
    w = static_cast<int32_t>(le32(b, 18));
    h = static_cast<int32_t>(le32(b, 22));
    if (h < 0) h = -h;
    return true;
}

} // namespace

std::optional<imagekind> imagekindof(std::string_view b) {
    if (startswith(b, "\x89PNG\r\n\x1a\n")) return imagekind::png;
    if (startswith(b, "\xFF\xD8\xFF")) return imagekind::jpeg;
    if (startswith(b, "GIF87a") || startswith(b, "GIF89a")) return imagekind::gif;
    if (b.size() >= 12 && startswith(b, "RIFF") && b.substr(8, 4) == "WEBP") return imagekind::webp;
    int64_t w, h;
    if (bmpsize(b, w, h)) return imagekind::bmp;
    // SVG: XML (after a byte order mark and blanks) with an svg element
    std::string_view t = b;
    if (startswith(t, "\xEF\xBB\xBF")) t.remove_prefix(3);
    while (!t.empty() && (t[0] == ' ' || t[0] == '\t' || t[0] == '\r' || t[0] == '\n')) t.remove_prefix(1);
    if (startswith(t, "<svg") || ((startswith(t, "<?xml") || startswith(t, "<!")) && t.find("<svg") != std::string_view::npos))
        return imagekind::svg;
    return std::nullopt;
}

namespace {

struct named {
    imagekind kind;
    const char *name, *title;
};
const named kinds[] = {
    {imagekind::png, "png", "PNG"},    {imagekind::jpeg, "jpeg", "JPEG"}, {imagekind::gif, "gif", "GIF"},
    {imagekind::webp, "webp", "WebP"}, {imagekind::bmp, "bmp", "BMP"},    {imagekind::svg, "svg", "SVG"},
};

const char *titleof(imagekind k) {
    for (const named &n : kinds)
        if (n.kind == k) return n.title;
    return "image";
}

} // namespace

std::optional<imagekind> imagekindnamed(std::string_view name) {
    if (name == "jpg") return imagekind::jpeg;
    for (const named &n : kinds)
        if (name == n.name) return n.kind;
    return std::nullopt;
}

const char *imagekindname(imagekind k) {
    for (const named &n : kinds)
        if (n.kind == k) return n.name;
    return "image";
}

namespace {

// libvips and the hundred libraries under it take longer to load than a
// whole JPEG import and a third of its memory: drift opens it when an
// image needs it (GIF, WebP, BMP, SVG, CMYK JPEG, interlaced PNG), and
// every other command and image never pays for it.
#define VIPSCALLS(X) X(g_free) X(g_log_set_handler) X(g_module_open) X(g_object_unref) X(vips_cache_set_max) X(vips_cast) X(vips_colourspace) X(vips_concurrency_set) X(vips_error_buffer) X(vips_error_clear) X(vips_extract_band) X(vips_gifload) X(vips_image_get_n_pages) X(vips_image_get_orientation) X(vips_image_new_from_memory_copy) X(vips_image_write_to_memory) X(vips_init) X(vips_jpegload) X(vips_magickload) X(vips_maplut) X(vips_pngload) X(vips_premultiply) X(vips_shrink) X(vips_svgload) X(vips_type_find) X(vips_webpload)

struct vipslib {
    openedlib so{VIPS_SONAME};
#define VIPSCALL(f) decltype(&::f) f = nullptr;
    VIPSCALLS(VIPSCALL)
#undef VIPSCALL
    vipslib() {
#define VIPSCALL(f) so.find(f, #f);
        VIPSCALLS(VIPSCALL)
#undef VIPSCALL
    }
};
const vipslib &lib() {
    static const vipslib l;
    return l;
}

// What the library warned of while reading, kept instead of printed; its
// worker threads warn too, so one list for all under a lock.
std::mutex heardlock;
std::vector<std::string> heard;

void onwarning(const gchar *, GLogLevelFlags, const gchar *message, gpointer) {
    std::lock_guard<std::mutex> hold(heardlock);
    if (message && heard.size() < 16) heard.push_back(message);
}

std::vector<std::string> warningsheard() {
    std::lock_guard<std::mutex> hold(heardlock);
    return heard;
}

// The library loads its plug-in modules (ImageMagick, poppler, HEIF and
// more) as it starts, which costs a third of a small import's time and
// memory; none of them is needed but ImageMagick's, for BMP, so they are
// kept out (the library looks for them under VIPSHOME) and that one is
// opened when a BMP comes.
bool startvips() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        if (!lib().so.ok()) return;
        bool own = !getenv("VIPSHOME");
        if (own) setenv("VIPSHOME", "/nonexistent/drift-no-vips-modules", 1);
        started = lib().vips_init("drift") == 0;
        if (own) unsetenv("VIPSHOME");
        if (!started) return;
        // a --watch reads the same name again after it changed: nothing
        // may come from a cache
        lib().vips_cache_set_max(0);
        // two threads of the library's: more take memory and gain nothing
        // on a picture this small
        lib().vips_concurrency_set(2);
        lib().g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), onwarning,
                          nullptr);
    });
    return started;
}

// ImageMagick's module, for BMP; false when it cannot be had.
bool magickmodule() {
    static std::once_flag once;
    static bool have = false;
    std::call_once(once, [] {
        have = lib().vips_type_find("VipsOperation", "magickload") != 0;
        if (have) return;
        GModule *m = lib().g_module_open(VIPS_MODULEDIR "/vips-magick.so", G_MODULE_BIND_LAZY);
        have = m && lib().vips_type_find("VipsOperation", "magickload") != 0;
    });
    return have;
}

using vimage = std::unique_ptr<VipsImage, decltype([](VipsImage *i) { lib().g_object_unref(i); })>;

// The library's last complaint, one line, without its class's name.
std::string vipserror() {
    std::string all = lib().vips_error_buffer();
    lib().vips_error_clear();
    std::string first;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? all.size() : end + 1;
        size_t colon = line.find(": ");
        if (colon != std::string::npos && startswith(line, "Vips")) line.erase(0, colon + 2);
        if (colon != std::string::npos && (startswith(line, "gifload") || startswith(line, "webpload"))) line.erase(0, line.find(": ") + 2);
        if (!line.empty()) {
            first = line;
            break;
        }
    }
    while (!first.empty() && (first.back() == '.' || first.back() == ' ')) first.pop_back();
    return first.empty() ? "the library could not read it" : first;
}

// The file opened with the loader of its kind, reading its header only.
// shrink: a JPEG's decoding scale (1, 2, 4, 8); scale: WebP's and SVG's.
VipsImage *open(const std::string &path, imagekind kind, int shrink, double scale) {
    const char *p = path.c_str();
    VipsImage *out = nullptr;
    int r = -1;
    VipsAccess seq = VIPS_ACCESS_SEQUENTIAL;
    VipsFailOn fail = VIPS_FAIL_ON_TRUNCATED;
    switch (kind) {
    case imagekind::png: r = lib().vips_pngload(p, &out, "access", seq, "fail_on", fail, nullptr); break;
    case imagekind::jpeg: r = lib().vips_jpegload(p, &out, "access", seq, "fail_on", fail, "shrink", shrink, nullptr); break;
    case imagekind::gif: r = lib().vips_gifload(p, &out, "access", seq, "fail_on", fail, nullptr); break;
    case imagekind::webp: r = lib().vips_webpload(p, &out, "access", seq, "fail_on", fail, "scale", scale, nullptr); break;
    case imagekind::bmp: r = lib().vips_magickload(p, &out, "access", seq, "fail_on", fail, nullptr); break;
    case imagekind::svg: r = lib().vips_svgload(p, &out, "access", seq, "fail_on", fail, "scale", scale, nullptr); break;
    }
    return r == 0 ? out : nullptr;
}

// Display pixel (x, y) of an image stored w x h under EXIF orientation o.
inline void stored(int o, int x, int y, int w, int h, int &sx, int &sy) {
    switch (o) {
    case 2: sx = w - 1 - x, sy = y; break;
    case 3: sx = w - 1 - x, sy = h - 1 - y; break;
    case 4: sx = x, sy = h - 1 - y; break;
    case 5: sx = y, sy = x; break;
    case 6: sx = y, sy = h - 1 - x; break;
    case 7: sx = w - 1 - y, sy = h - 1 - x; break;
    case 8: sx = w - 1 - y, sy = x; break;
    default: sx = x, sy = y; break;
    }
}

// Why the library gave up, as drift says it: a file cut short is damaged.
bool cutshort(const std::string &why) {
    std::string lower;
    for (char c : why) lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (const char *cut : {"premature", "truncat", "end of", "out of order", "unexpected end", "not enough data"})
        if (lower.find(cut) != std::string::npos) return true;
    return false;
}

// Why the library gave up, as drift says it: a file cut short is damaged.
std::string unreadable(const std::string &title, const std::string &why) {
    if (cutshort(why)) return "damaged: " + why + " (the " + title + " file is cut short)";
    for (const std::string &w : warningsheard())
        if (cutshort(w)) return "damaged: " + w + " (the " + title + " file is cut short)";
    return "cannot be read as " + title + ": " + why;
}

std::string sizeword(int64_t w, int64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

std::string toobig(int64_t w, int64_t h) {
    if (w > MAXSIDE || h > MAXSIDE || static_cast<double>(w) * static_cast<double>(h) > MAXPIXELS)
        return "its header says " + sizeword(w, h) +
               " pixels: more than drift reads (100 million pixels, 30000 a side)";
    if (w < 1 || h < 1) return "its header says " + sizeword(w, h) + " pixels: an image with no pixels";
    return "";
}

// Runs one step of the pipeline; false with the library's complaint.
template <typename F> bool step(vimage &im, std::string &error, F f) {
    VipsImage *next = nullptr;
    if (f(im.get(), &next) != 0) {
        error = vipserror();
        return false;
    }
    im.reset(next);
    return true;
}

// An image opened to be drawn: its header checked, decoded no larger
// than the picture needs, where it lands on the screen.
struct opened {
    vimage im;
    int orient = 1;     // EXIF orientation
    bool swap = false;  // turned a quarter: stored width is shown height
    placement p;
    int tw = 0, th = 0; // the size to resize to, as stored
};

// Where an image stored w x h under EXIF orientation orient lands.
void aim(opened &out, int w, int h, int orient, const imageoptions &o) {
    out.orient = orient;
    out.swap = orient >= 5 && orient <= 8;
    out.p = place(out.swap ? h : w, out.swap ? w : h, o.fit, o.aspect);
    out.tw = out.swap ? out.p.height : out.p.width;
    out.th = out.swap ? out.p.width : out.p.height;
}

std::string openbounded(const std::string &path, imagekind kind, const imageoptions &o, opened &out,
                        std::vector<loss> &losses) {
    std::string title = titleof(kind);
    if (kind == imagekind::bmp) {
        // ImageMagick reads BMP for the library and may take the pixels'
        // memory as it reads the header: the header is checked here first
        char head[64] = {};
        FILE *f = fopen(path.c_str(), "rb");
        size_t n = f ? fread(head, 1, sizeof head, f) : 0;
        if (f) fclose(f);
        int64_t w = 0, h = 0;
        if (!bmpsize(std::string_view(head, n), w, h)) return "not a BMP file: its header is not one";
        if (std::string big = toobig(w, h); !big.empty()) return big;
        if (!magickmodule()) return "cannot be read as BMP: ImageMagick's module for libvips is missing (libvips-dev brings it)";
    }
    vimage &im = out.im;
    im.reset(open(path, kind, 1, 1.0));
    if (!im) return unreadable(title, vipserror());
    int w = im->Xsize, h = im->Ysize;
    if (kind != imagekind::svg)
        if (std::string big = toobig(w, h); !big.empty()) return big;
    aim(out, w, h, lib().vips_image_get_orientation(im.get()), o);
    if (int pages = lib().vips_image_get_n_pages(im.get()); pages > 1)
        losses.push_back({"frame{s} after the first not shown", static_cast<uint64_t>(pages - 1), ""});
    // decode no more pixels than the picture needs
    if (kind == imagekind::jpeg) {
        int shrink = 8;
        while (shrink > 1 && (w / shrink < out.tw || h / shrink < out.th)) shrink /= 2;
        if (shrink > 1) im.reset(open(path, kind, shrink, 1.0));
    } else if (kind == imagekind::webp || kind == imagekind::svg) {
        double scale = std::max(double(out.tw) / w, double(out.th) / h);
        if (kind == imagekind::webp) scale = std::min(scale * 2, 1.0);
        else scale *= 2; // drawn at twice the size, then averaged: smooth edges
        if (scale != 1.0) im.reset(open(path, kind, 1, scale));
        if (im && kind == imagekind::svg)
            if (std::string big = toobig(im->Xsize, im->Ysize); !big.empty()) return big;
    }
    return im ? "" : unreadable(title, vipserror());
}

// The opened image as light, shrunk by whole factors to no less than
// tw x th, in out: empty, or the reason.
std::string tolight(vimage &im, int tw, int th, shrunk &out) {
    std::string error;
    // sRGB first (grey, CMYK, 16 bits a channel all arrive there), then
    // light as 16-bit numbers through a table: half the memory of floats
    // while the large image is averaged down
    if (!step(im, error, [](VipsImage *i, VipsImage **n) { return lib().vips_colourspace(i, n, VIPS_INTERPRETATION_sRGB, nullptr); }) ||
        !step(im, error, [](VipsImage *i, VipsImage **n) { return lib().vips_cast(i, n, VIPS_FORMAT_UCHAR, nullptr); }))
        return error;
    bool alpha = im->Bands >= 4;
    int bands = alpha ? 4 : 3;
    if (im->Bands != bands &&
        !step(im, error, [&](VipsImage *i, VipsImage **n) { return lib().vips_extract_band(i, n, 0, "n", bands, nullptr); }))
        return error;
    uint16_t table[256 * 4];
    for (int v = 0; v < 256; v++)
        for (int b = 0; b < bands; b++)
            table[v * bands + b] = static_cast<uint16_t>(b == 3 ? v * 257 : std::lround(tolinear(static_cast<uint8_t>(v)) * 65535));
    vimage lut(lib().vips_image_new_from_memory_copy(table, sizeof(uint16_t) * 256 * static_cast<size_t>(bands), 256, 1, bands,
                                               VIPS_FORMAT_USHORT));
    if (!lut) return vipserror();
    if (!step(im, error, [&](VipsImage *i, VipsImage **n) { return lib().vips_maplut(i, n, lut.get(), nullptr); })) return error;
    int hshrink = std::max(1, im->Xsize / std::max(1, tw)), vshrink = std::max(1, im->Ysize / std::max(1, th));
    if ((hshrink > 1 || vshrink > 1) &&
        !step(im, error, [&](VipsImage *i, VipsImage **n) { return lib().vips_shrink(i, n, double(hshrink), double(vshrink), nullptr); }))
        return error;
    if (alpha) {
        // over black: each colour weighted by its opacity before the rest
        // of the averaging, so transparent pixels give their neighbours no
        // colour
        if (!step(im, error, [](VipsImage *i, VipsImage **n) { return lib().vips_premultiply(i, n, "max_alpha", 65535.0, nullptr); }) ||
            !step(im, error, [](VipsImage *i, VipsImage **n) { return lib().vips_extract_band(i, n, 0, "n", 3, nullptr); }) ||
            !step(im, error, [](VipsImage *i, VipsImage **n) { return lib().vips_cast(i, n, VIPS_FORMAT_USHORT, nullptr); }))
            return error;
    }
    if (!step(im, error, [](VipsImage *i, VipsImage **n) { return lib().vips_cast(i, n, VIPS_FORMAT_USHORT, nullptr); }))
        return error;
    size_t bytes = 0;
    std::unique_ptr<uint16_t, void (*)(void *)> px(static_cast<uint16_t *>(lib().vips_image_write_to_memory(im.get(), &bytes)),
                                                    lib().g_free);
    if (!px) return vipserror();
    out.width = im->Xsize, out.height = im->Ysize;
    size_t n = static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3;
    if (bytes < n * sizeof(uint16_t)) return "short of pixels";
    out.px.assign(px.get(), px.get() + n);
    return "";
}

// The resized pixels (stored rw x rh, 16-bit light) turned upright and
// put where the placement says, cut at the screen's edges.
void placeon(lightscreen &out, const uint16_t *px, int rw, int rh, const opened &o) {
    int shownw = o.swap ? rh : rw, shownh = o.swap ? rw : rh;
    for (int y = 0; y < std::min(o.p.height, shownh); y++) {
        int sy0 = o.p.y + y;
        if (sy0 < 0 || sy0 >= SCREENH) continue;
        for (int x = 0; x < std::min(o.p.width, shownw); x++) {
            int sx0 = o.p.x + x;
            if (sx0 < 0 || sx0 >= SCREENW) continue;
            int sx, sy;
            stored(o.orient, x, y, rw, rh, sx, sy);
            const uint16_t *src = px + (static_cast<size_t>(sy) * static_cast<size_t>(rw) + static_cast<size_t>(sx)) * 3;
            float *dst = out.at(sx0, sy0);
            for (int k = 0; k < 3; k++) dst[k] = static_cast<float>(src[k]) / 65535.0f;
        }
    }
}

std::string decode(const std::string &path, imagekind kind, const imageoptions &o, lightscreen &out,
                   std::vector<loss> &losses) {
    std::string title = titleof(kind);
    {
        // what the library said of an image read before is not this one's
        std::lock_guard<std::mutex> hold(heardlock);
        heard.clear();
    }
    opened im;
    shrunk rows;
    std::string why;
    auto target = [&](const imagehead &h, int &tw, int &th) {
        if (std::string big = toobig(h.width, h.height); !big.empty()) return big;
        aim(im, h.width, h.height, h.orient, o);
        tw = im.tw, th = im.th;
        return std::string();
    };
    switch (readrows(path, kind, target, rows, why)) {
    case rowsread::refused: return why;
    case rowsread::failed: return unreadable(title, why);
    case rowsread::done: break;
    case rowsread::elsewhere:
        if (!startvips()) return "cannot be read as " + title + ": libvips (the libvips42 package) is missing or would not start";
        if (std::string error = openbounded(path, kind, o, im, losses); !error.empty()) return error;
        if (std::string error = tolight(im.im, im.tw, im.th, rows); !error.empty()) return unreadable(title, error);
        break;
    }
    std::vector<uint16_t> px = resize(rows.px, rows.width, rows.height, im.tw, im.th);
    placeon(out, px.data(), im.tw, im.th, im);
    for (const std::string &wn : warningsheard())
        if (cutshort(wn)) {
            losses.push_back({"damaged: " + wn + "; the picture shows what could be read", 0, ""});
            break;
        }
    return "";
}

} // namespace

std::string imagelight(const std::string &path, imagekind kind, const imageoptions &o, lightscreen &out,
                       std::vector<loss> &losses) {
    return decode(path, kind, o, out, losses);
}

std::string readimage(const std::string &path, imagekind kind, const imageoptions &o, canvas &out) {
    font f;
    std::string error;
    if (!loadfont(fontface::vga9, f, error)) return error;
    auto screen = std::make_unique<lightscreen>();
    std::vector<loss> losses;
    error = decode(path, kind, o, *screen, losses);
    if (!error.empty()) return error;
    glyphset g = glyphshapes(f, o.glyphs);
    chooseoptions co;
    co.ice = o.ice;
    page cells = choosecells(*screen, g, co);
    canvas c;
    for (int y = 0; y < PAGEROWS; y++)
        for (int x = 0; x < PAGECOLS; x++) {
            size_t at = static_cast<size_t>((y * PAGECOLS + x) * 2);
            c.put(x, y, {cells[at], cells[at + 1]});
        }
    c.ice = o.ice;
    c.losses = losses;
    out = std::move(c);
    return "";
}

} // namespace drift
