// libjpeg-turbo decodes a JPEG at 1/2 to 1/8 of its size while reading it
// and libpng streams a PNG's rows: together with the averaging here they
// do in a fraction of the time what the general pipeline does, which for
// the two commonest formats is most of an import.
#include "import/rows.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>
#include <libexif/exif-data.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace drift {

namespace {

// Averages rows of 8-bit pixels (grey, grey and alpha, RGB, RGBA) down
// by whole factors into 16-bit light, weighting colour by opacity.
class boxer {
public:
    void start(int w, int h, int tw, int th, int channels, shrunk &out) {
        width = w;
        ch = channels;
        hs = std::max(1, w / std::max(1, tw));
        vs = std::max(1, h / std::max(1, th));
        out.width = (w + hs - 1) / hs;
        out.height = (h + vs - 1) / vs;
        out.px.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3, 0);
        acc.assign(static_cast<size_t>(out.width) * 3, 0);
        dst = &out;
        rows = 0;
        row = 0;
        for (int v = 0; v < 256; v++) light[v] = static_cast<uint32_t>(std::lround(tolinear(static_cast<uint8_t>(v)) * 65535));
    }
    void add(const uint8_t *p) {
        uint64_t *a = acc.data();
        if (ch == 3) {
            for (int x = 0, in = 0; x < width; x++, p += 3) {
                a[0] += light[p[0]], a[1] += light[p[1]], a[2] += light[p[2]];
                if (++in == hs) in = 0, a += 3;
            }
        } else {
            bool alpha = ch == 2 || ch == 4;
            int colours = ch >= 3 ? 3 : 1;
            for (int x = 0, in = 0; x < width; x++, p += ch) {
                uint32_t op = alpha ? p[colours] : 255;
                for (int k = 0; k < 3; k++) a[k] += (light[p[colours == 3 ? k : 0]] * op + 127) / 255;
                if (++in == hs) in = 0, a += 3;
            }
        }
        if (++rows == vs) flush();
    }
    // the last rows, fewer than a whole box
    void finish() {
        if (rows > 0) flush();
    }

private:
    void flush() {
        uint16_t *o = &dst->px[static_cast<size_t>(row) * static_cast<size_t>(dst->width) * 3];
        for (int x = 0; x < dst->width; x++) {
            uint64_t n = static_cast<uint64_t>(std::min(hs, width - x * hs)) * static_cast<uint64_t>(rows);
            for (int k = 0; k < 3; k++) {
                uint64_t &s = acc[static_cast<size_t>(x * 3 + k)];
                o[x * 3 + k] = static_cast<uint16_t>((s + n / 2) / n);
                s = 0;
            }
        }
        rows = 0;
        row++;
    }
    int width = 0, ch = 3, hs = 1, vs = 1, rows = 0, row = 0;
    uint32_t light[256] = {};
    std::vector<uint64_t> acc;
    shrunk *dst = nullptr;
};

// The orientation an EXIF block gives (1 when it gives none), the block
// as JPEG's APP1 carries it, "Exif\0\0" first.
int exiforientation(const uint8_t *data, size_t size) {
    if (size < 6 || size > 65535 || memcmp(data, "Exif\0\0", 6) != 0) return 1;
    ExifData *ed = exif_data_new_from_data(data, static_cast<unsigned int>(size));
    if (!ed) return 1;
    int orient = 1;
    if (ExifEntry *e = exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->size >= 2) {
        int v = exif_get_short(e->data, exif_data_get_byte_order(ed));
        if (v >= 1 && v <= 8) orient = v;
    }
    exif_data_unref(ed);
    return orient;
}

// libjpeg's complaints end the decoding through a jump (it is C and has no
// other way out); a file cut short is one too, not grey rows made up.
struct jpegfail {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};
[[noreturn]] void jpegerror(j_common_ptr c) {
    auto *f = reinterpret_cast<jpegfail *>(c->err);
    c->err->format_message(c, f->message);
    longjmp(f->jump, 1);
}
void jpegwarning(j_common_ptr c, int level) {
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) jpegerror(c);
}

// Nothing here may own memory across a jump: what lives on is the
// caller's (out, error, box) or libjpeg's pools.
rowsread jpegrows(FILE *file, const rowtarget &target, shrunk &out, std::string &error, boxer &box) {
    jpeg_decompress_struct c;
    jpegfail fail;
    c.err = jpeg_std_error(&fail.mgr);
    fail.mgr.error_exit = jpegerror;
    fail.mgr.emit_message = jpegwarning;
    if (setjmp(fail.jump)) {
        jpeg_destroy_decompress(&c);
        error = fail.message;
        return rowsread::failed;
    }
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, file);
    jpeg_save_markers(&c, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&c, TRUE);
    if (c.jpeg_color_space != JCS_GRAYSCALE && c.jpeg_color_space != JCS_YCbCr && c.jpeg_color_space != JCS_RGB) {
        jpeg_destroy_decompress(&c);
        return rowsread::elsewhere; // CMYK: ink to light wants a profile
    }
    out.head.width = static_cast<int>(c.image_width);
    out.head.height = static_cast<int>(c.image_height);
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1) {
            if (int o = exiforientation(m->data, m->data_length); o != 1) out.head.orient = o;
        }
    int tw = 0, th = 0;
    error = target(out.head, tw, th);
    if (!error.empty()) {
        jpeg_destroy_decompress(&c);
        return rowsread::refused;
    }
    // decode no more pixels than the picture needs
    unsigned shrink = 8;
    while (shrink > 1 && (out.head.width / static_cast<int>(shrink) < tw || out.head.height / static_cast<int>(shrink) < th))
        shrink /= 2;
    c.scale_num = 1;
    c.scale_denom = shrink;
    c.out_color_space = c.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&c);
    box.start(static_cast<int>(c.output_width), static_cast<int>(c.output_height), tw, th, c.output_components, out);
    JSAMPARRAY rows = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE,
                                             c.output_width * static_cast<unsigned>(c.output_components),
                                             static_cast<JDIMENSION>(c.rec_outbuf_height));
    while (c.output_scanline < c.output_height) {
        JDIMENSION n = jpeg_read_scanlines(&c, rows, static_cast<JDIMENSION>(c.rec_outbuf_height));
        for (JDIMENSION i = 0; i < n; i++) box.add(rows[i]);
    }
    box.finish();
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return rowsread::done;
}

// libpng's complaints, kept for the reason; its warnings are not the
// user's business.
struct pngsource {
    FILE *file;
    char message[256] = "";
};
void pngerror(png_structp p, png_const_charp msg) {
    auto *s = static_cast<pngsource *>(png_get_error_ptr(p));
    snprintf(s->message, sizeof s->message, "%s", msg);
}
void pngwarning(png_structp, png_const_charp) {}
void pngread(png_structp p, png_bytep data, size_t n) {
    auto *s = static_cast<pngsource *>(png_get_io_ptr(p));
    if (fread(data, 1, n, s->file) != n) png_error(p, ferror(s->file) ? "read error" : "unexpected end of file");
}

uint32_t be32(const uint8_t *b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }

// As jpegrows: nothing here owns memory across a jump.
rowsread pngrows(FILE *file, const rowtarget &target, shrunk &out, std::string &error, boxer &box,
                 std::vector<uint8_t> &row) {
    // the header first, by hand: a size is refused before libpng reads
    // on, whatever follows it
    uint8_t head[33];
    if (fread(head, 1, sizeof head, file) != sizeof head || memcmp(head + 12, "IHDR", 4) != 0) {
        error = "unexpected end of file in its header";
        return rowsread::failed;
    }
    out.head.width = static_cast<int>(std::min<uint32_t>(be32(head + 16), 0x7FFFFFFF));
    out.head.height = static_cast<int>(std::min<uint32_t>(be32(head + 20), 0x7FFFFFFF));
    int tw = 0, th = 0;
    error = target(out.head, tw, th);
    if (!error.empty()) return rowsread::refused;
    if (head[28] != 0) return rowsread::elsewhere; // interlaced: seven passes over the whole image
    rewind(file);
    pngsource src{file};
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, pngerror, pngwarning);
    png_infop info = p ? png_create_info_struct(p) : nullptr;
    if (!info) {
        png_destroy_read_struct(&p, nullptr, nullptr);
        error = "out of memory";
        return rowsread::failed;
    }
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, &info, nullptr);
        error = src.message;
        return rowsread::failed;
    }
    png_set_read_fn(p, &src, pngread);
    png_set_user_limits(p, MAXSIDE, MAXSIDE);
    png_read_info(p, info);
    png_uint_32 exifsize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(p, info, &exifsize, &exif) && exif && exifsize > 0 && exifsize < 65530) {
        uint8_t block[65536];
        memcpy(block, "Exif\0\0", 6);
        memcpy(block + 6, exif, exifsize);
        out.head.orient = exiforientation(block, exifsize + 6);
    }
    error = target(out.head, tw, th);
    if (!error.empty()) {
        png_destroy_read_struct(&p, &info, nullptr);
        return rowsread::refused;
    }
    png_set_expand(p); // palettes, small greys and tRNS to 8 bits and alpha
    png_set_scale_16(p);
    png_read_update_info(p, info);
    int channels = png_get_channels(p, info);
    row.resize(png_get_rowbytes(p, info));
    box.start(out.head.width, out.head.height, tw, th, channels, out);
    for (int y = 0; y < out.head.height; y++) {
        png_read_row(p, row.data(), nullptr);
        box.add(row.data());
    }
    box.finish();
    png_destroy_read_struct(&p, &info, nullptr);
    return rowsread::done;
}

} // namespace

rowsread readrows(const std::string &path, imagekind kind, const rowtarget &target, shrunk &out, std::string &error) {
    if (kind != imagekind::jpeg && kind != imagekind::png) return rowsread::elsewhere;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) {
        error = strerror(errno);
        return rowsread::failed;
    }
    boxer box;
    std::vector<uint8_t> row;
    rowsread r = kind == imagekind::jpeg ? jpegrows(file, target, out, error, box) : pngrows(file, target, out, error, box, row);
    fclose(file);
    return r;
}

} // namespace drift
