// The GIF sink through giflib: one global palette of the 16 VGA colours,
// each frame only the rectangle that changed, left in place, looping for
// ever. Delays are whole centiseconds, each frame's start rounded on its
// own so that the total keeps to the show's time; a frame that would last
// under 2 cs is merged into the next, for browsers play such delays as
// 10 cs.
#include <gif_lib.h>

#include "record/record.h"
#include "shared/render.h"

namespace drift {

namespace {

int64_t centis(int64_t us) { return (us + 5000) / 10000; }

int put(GifFileType *g, const GifByteType *data, int n) {
    static_cast<std::string *>(g->UserData)->append(reinterpret_cast<const char *>(data), static_cast<size_t>(n));
    return n;
}

class gif : public sink {
public:
    explicit gif(const pictureinfo &i) : info(i) {}

    void frame(const still &s, int64_t us) override {
        if (!started) {
            pending = s;
            startcs = centis(us);
            started = true;
            return;
        }
        if (s == pending) return;
        int64_t cs = centis(us);
        if (cs - startcs < 2) {
            pending = s;
            return;
        }
        write(cs - startcs);
        pending = s;
        startcs = cs;
    }
    void marker(int64_t, const std::string &) override {}
    bool finish(int64_t endus, std::string &bytes, std::string &error) override {
        if (!started) frame(still{}, 0);
        write(std::max<int64_t>(0, centis(endus) - startcs));
        int err = 0;
        if (g && EGifCloseFile(g, &err) != GIF_OK) failed = true;
        g = nullptr;
        if (failed) {
            error = "the GIF encoder failed";
            return false;
        }
        bytes = std::move(out);
        return true;
    }
    ~gif() override {
        int err = 0;
        if (g) EGifCloseFile(g, &err);
    }

private:
    pictureinfo info;
    GifFileType *g = nullptr;
    std::string out;
    bool started = false, failed = false;
    still pending;
    int64_t startcs = 0;
    bitmap shown; // what the decoder has drawn so far

    bool open(int width, int height) {
        int err = 0;
        g = EGifOpen(&out, put, &err);
        if (!g) return false;
        EGifSetGifVersion(g, true);
        GifColorType colours[16];
        for (int i = 0; i < 16; i++) colours[i] = {vgapalette[i][0], vgapalette[i][1], vgapalette[i][2]};
        ColorMapObject *map = GifMakeMapObject(16, colours);
        bool ok = map && EGifPutScreenDesc(g, width, height, 4, 0, map) == GIF_OK;
        GifFreeMapObject(map);
        // the Netscape block: a loop count of 0 plays for ever
        static const GifByteType loop[3] = {1, 0, 0};
        ok = ok && EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(g, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(g, 3, loop) == GIF_OK &&
             EGifPutExtensionTrailer(g) == GIF_OK;
        return ok;
    }

    bool image(const bitmap &b, int left, int top, int width, int height, int64_t cs) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = static_cast<int>(cs);
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        size_t n = EGifGCBToExtension(&gcb, ext);
        if (EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) != GIF_OK) return false;
        if (EGifPutImageDesc(g, left, top, width, height, false, nullptr) != GIF_OK) return false;
        for (int y = top; y < top + height; y++) {
            std::vector<GifPixelType> row(b.pixels.begin() + y * b.width + left,
                                          b.pixels.begin() + y * b.width + left + width);
            if (EGifPutLine(g, row.data(), width) != GIF_OK) return false;
        }
        return true;
    }

    // The pending frame, shown for cs centiseconds.
    void write(int64_t cs) {
        if (failed) return;
        bitmap b = pixels(pending, info);
        if (!g && !open(b.width, b.height)) {
            failed = true;
            return;
        }
        int x0 = b.width, y0 = b.height, x1 = -1, y1 = -1;
        if (shown.pixels.empty()) {
            x0 = y0 = 0;
            x1 = b.width - 1;
            y1 = b.height - 1;
        } else {
            for (int y = 0; y < b.height; y++)
                for (int x = 0; x < b.width; x++)
                    if (b.at(x, y) != shown.at(x, y)) {
                        x0 = std::min(x0, x);
                        x1 = std::max(x1, x);
                        y0 = std::min(y0, y);
                        y1 = std::max(y1, y);
                    }
            // nothing changed after all: one pixel as it is
            if (x1 < 0) x0 = y0 = x1 = y1 = 0;
        }
        // the delay field holds at most 65535 cs: a longer hold repeats a pixel
        int64_t first = std::min<int64_t>(cs, 65535);
        if (!image(b, x0, y0, x1 - x0 + 1, y1 - y0 + 1, first)) failed = true;
        for (cs -= first; cs > 0 && !failed; cs -= std::min<int64_t>(cs, 65535))
            if (!image(b, 0, 0, 1, 1, std::min<int64_t>(cs, 65535))) failed = true;
        shown = std::move(b);
    }
};

} // namespace

std::unique_ptr<sink> gifsink(const pictureinfo &info) { return std::make_unique<gif>(info); }

} // namespace drift
