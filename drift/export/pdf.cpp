// PDF through cairo: the cells' backgrounds as filled rectangles and the
// text in a font made of the VGA glyphs' pixels as rectangles, all on the
// pixel grid, so a page is sharp at any zoom and its words can be searched
// and copied.
#include <cairo-pdf.h>
#include <map>

#include "export/exports.h"
#include "tty.h"

namespace drift {

namespace {

cairo_status_t append(void *closure, const unsigned char *data, unsigned int len) {
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), len);
    return CAIRO_STATUS_SUCCESS;
}

struct rect {
    int x, y, w, h;
};

// A bitmap as rectangles of one colour each: runs along each row, a run
// the row above had in the same place and colour grown downwards.
std::vector<rect> rectangles(const bitmap &b, std::vector<uint8_t> &colour) {
    std::vector<rect> out;
    std::map<std::pair<int, int>, size_t> open, next;
    for (int y = 0; y < b.height; y++) {
        next.clear();
        int x = 0;
        while (x < b.width) {
            uint8_t c = b.at(x, y);
            int end = x + 1;
            while (end < b.width && b.at(end, y) == c) end++;
            auto it = open.find({x, end});
            if (it != open.end() && colour[it->second] == c) {
                out[it->second].h++;
                next[{x, end}] = it->second;
            } else {
                out.push_back({x, y, end - x, 1});
                colour.push_back(c);
                next[{x, end}] = out.size() - 1;
            }
            x = end;
        }
        open.swap(next);
    }
    return out;
}

const cairo_user_data_key_t fontkey = {};

// The glyph for code page 437 code index: its ink as rectangles in an em
// of 16 pixels, the origin on the baseline, 12 pixels down.
cairo_status_t drawglyph(cairo_scaled_font_t *scaled, unsigned long index, cairo_t *cr,
                         cairo_text_extents_t *extents) {
    const font *f = static_cast<const font *>(
        cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(scaled), &fontkey));
    if (!f || index > 255) return CAIRO_STATUS_USER_FONT_ERROR;
    unsigned char ch = static_cast<unsigned char>(index);
    int cw = f->cellwidth();
    bitmap ink;
    ink.width = cw;
    ink.height = 16;
    ink.pixels.resize(static_cast<size_t>(cw * 16));
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < cw; x++) ink.pixels[static_cast<size_t>(y * cw + x)] = f->pixel(ch, x, y) ? 1 : 0;
    std::vector<uint8_t> colour;
    std::vector<rect> rects = rectangles(ink, colour);
    for (size_t i = 0; i < rects.size(); i++) {
        const rect &r = rects[i];
        if (colour[i]) cairo_rectangle(cr, r.x / 16.0, (r.y - 12) / 16.0, r.w / 16.0, r.h / 16.0);
    }
    cairo_fill(cr);
    extents->x_advance = cw / 16.0;
    return CAIRO_STATUS_SUCCESS;
}

// The glyphs, cells of one colour in a row in one run, so a reader's
// search and copy find the words.
void glyphs(cairo_t *cr, const screen &s, int cw, bool blinkon) {
    for (int row = 0; row < 25; row++) {
        int col = 0;
        while (col < 80) {
            auto fgat = [&](int c) {
                cellcolours cc = colours(s.cells[static_cast<size_t>((row * 80 + c) * 2 + 1)], s.ice);
                return cc.blinking && !blinkon ? -1 : cc.fg;
            };
            int fg = fgat(col), end = col + 1;
            while (end < 80 && fgat(end) == fg) end++;
            if (fg >= 0) {
                std::string utf;
                std::vector<cairo_glyph_t> run;
                std::vector<cairo_text_cluster_t> clusters;
                for (int c = col; c < end; c++) {
                    unsigned char ch = s.cells[static_cast<size_t>((row * 80 + c) * 2)];
                    const con::tty::glyph &one = con::tty::utf8(ch);
                    utf.append(one.bytes, one.len);
                    run.push_back({ch, static_cast<double>(c * cw),
                                   static_cast<double>(row * 16 + 12)});
                    clusters.push_back({one.len, 1});
                }
                const uint8_t *rgb = vgapalette[fg];
                cairo_set_source_rgb(cr, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
                cairo_show_text_glyphs(cr, utf.data(), static_cast<int>(utf.size()), run.data(),
                                       static_cast<int>(run.size()), clusters.data(),
                                       static_cast<int>(clusters.size()), cairo_text_cluster_flags_t(0));
            }
            col = end;
        }
    }
}

// The cells' backgrounds as a bitmap of one pixel a cell.
bitmap backgrounds(const screen &s) {
    bitmap b;
    b.width = 80;
    b.height = 25;
    b.pixels.resize(2000);
    for (size_t i = 0; i < 2000; i++) b.pixels[i] = colours(s.cells[2 * i + 1], s.ice).bg;
    return b;
}

} // namespace

bool pdffile(const std::vector<screen> &screens, const font &f, const exportinfo &info,
             std::string &bytes, std::string &error) {
    int cw = f.cellwidth();
    double width = 80.0 * cw, height = info.shape.aspectvga ? width * 3 / 4 : 400.0;
    double sx = info.shape.scale, sy = info.shape.scale * height / 400.0;

    // the glyphs as a font of their own: each drawn once, as shapes, with
    // the cell's exact advance
    cairo_font_face_t *face = cairo_user_font_face_create();
    cairo_user_font_face_set_render_glyph_func(face, drawglyph);
    cairo_font_face_set_user_data(face, &fontkey, const_cast<font *>(&f), nullptr);

    bytes.clear();
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(append, &bytes, width * sx, 400.0 * sy);
    if (!info.title.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, info.title.c_str());
    if (!info.author.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, info.author.c_str());
    if (!info.group.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT, info.group.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "drift");
    cairo_t *cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);

    for (const screen &s : screens) {
        cairo_save(cr);
        cairo_scale(cr, sx, sy);
        cairo_set_font_face(cr, face);
        cairo_set_font_size(cr, 16);
        bitmap b = backgrounds(s);
        std::vector<uint8_t> colour;
        std::vector<rect> rects = rectangles(b, colour);
        for (uint8_t c = 0; c < 16; c++) {
            bool any = false;
            for (size_t i = 0; i < rects.size(); i++) {
                if (colour[i] != c) continue;
                cairo_rectangle(cr, rects[i].x * cw, rects[i].y * 16, rects[i].w * cw, rects[i].h * 16);
                any = true;
            }
            if (!any) continue;
            cairo_set_source_rgb(cr, vgapalette[c][0] / 255.0, vgapalette[c][1] / 255.0, vgapalette[c][2] / 255.0);
            cairo_fill(cr);
        }
        glyphs(cr, s, cw, info.shape.blinkon);
        cairo_restore(cr);
        cairo_show_page(cr);
    }

    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // cairo may keep the face in its caches: it must not keep f
    cairo_font_face_set_user_data(face, &fontkey, nullptr, nullptr);
    cairo_font_face_destroy(face);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("the PDF writer failed: ") + cairo_status_to_string(status);
        return false;
    }
    return true;
}

} // namespace drift
