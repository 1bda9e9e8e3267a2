// The WebP sink: an animated WebP written frame by frame as the show
// goes (libwebp's animation encoder keeps the whole file until the end),
// each frame the rectangle that changed, encoded lossless by libwebp both
// whole and with its unchanged pixels transparent over the one before,
// the smaller kept. Frames the show replaces within 20 ms are left out
// (browsers play 10 ms or less as 100 ms); a hold longer than a frame's
// 24 bits of milliseconds goes on in frames that change nothing.
#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "record/record.h"
#include "shared/render.h"

namespace drift {

namespace {

constexpr int64_t LONGEST = 0xFFFFFF; // ms

void le(std::string &out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string chunk(const char *tag, const std::string &payload) {
    std::string out(tag, 4);
    le(out, payload.size(), 4);
    out += payload;
    if (payload.size() % 2) out += '\0';
    return out;
}

const char *encodererror(WebPEncodingError e) {
    switch (e) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY: return "out of memory";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory for the bytes";
    case VP8_ENC_ERROR_NULL_PARAMETER: return "a missing parameter";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION: return "an invalid configuration";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "a picture too large (at most 16383 pixels a side)";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "a partition too large";
    case VP8_ENC_ERROR_BAD_WRITE: return "a failed write";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "a frame larger than 4 GB";
    case VP8_ENC_ERROR_USER_ABORT: return "cancelled";
    default: return "an unknown error";
    }
}

class webp : public picturesink {
public:
    webp(const pictureinfo &i, output &o) : picturesink(i, o, 1000, 20) {
        WebPConfigInit(&config);
        // lossless at img2webp's method; half its quality (effort) costs
        // 1% in size and saves an eighth of the time
        config.lossless = 1;
        config.method = 4;
        config.quality = 50;
        for (int c = 0; c < 16; c++)
            argb[c] = 0xFF000000u | static_cast<uint32_t>(vgapalette[c][0]) << 16 |
                      static_cast<uint32_t>(vgapalette[c][1]) << 8 | vgapalette[c][2];
    }

protected:
    bool put(const bitmap &b, const bitmap &before, int64_t ms, std::string &error) override {
        if (out.size() == 0) start(b.width, b.height);
        // a blinking screen goes between the same two pictures: their
        // frames are made once
        uint64_t key[2] = {fingerprint(before), fingerprint(b)};
        auto known = std::find_if(made.begin(), made.end(),
                                  [&](const kept &k) { return k.before == key[0] && k.now == key[1]; });
        if (known == made.end()) {
            kept k{key[0], key[1], {}};
            if (!choose(b, before, k.frame, error)) return false;
            if (made.size() == 4) made.erase(made.begin());
            made.push_back(std::move(k));
            known = made.end() - 1;
        }
        const drawn &f = known->frame;
        if (f.blend) alpha = true;
        int64_t first = std::min(ms, LONGEST);
        frame(f.x0, f.y0, f.w, f.h, first, f.blend, f.chunks);
        for (ms -= first; ms > 0; ms -= std::min(ms, LONGEST)) {
            // a transparent pixel over what is there
            if (nothing.empty() && !encode(b, b, 0, 0, 1, 1, true, nothing, error)) return false;
            alpha = true;
            frame(0, 0, 1, 1, std::min(ms, LONGEST), true, nothing);
        }
        return out.good(error);
    }

    struct drawn {
        int x0 = 0, y0 = 0, w = 0, h = 0;
        bool blend = false;
        std::string chunks;
    };
    struct kept {
        uint64_t before, now;
        drawn frame;
    };
    std::vector<kept> made;

    // The frame that draws b over before.
    bool choose(const bitmap &b, const bitmap &before, drawn &f, std::string &error) {
        auto [x0, y0, x1, y1] = changedbox(b, before);
        if (!before.pixels.empty()) {
            // a frame's offset is stored halved
            x0 &= ~1;
            y0 &= ~1;
        }
        // Unchanged pixels left transparent pay where few pixels changed,
        // and cost where many did (they break up the picture the encoder
        // predicts from): each alone where the share of changed pixels
        // says which, both tried and the smaller kept in between.
        int w = x1 - x0 + 1, h = y1 - y0 + 1;
        double share = 1;
        if (!before.pixels.empty()) {
            size_t changed = 0;
            for (int y = y0; y <= y1; y++) {
                const uint8_t *now = &b.pixels[static_cast<size_t>(y * b.width + x0)];
                const uint8_t *was = &before.pixels[static_cast<size_t>(y * b.width + x0)];
                for (int x = 0; x < w; x++) changed += now[x] != was[x];
            }
            share = static_cast<double>(changed) / (static_cast<double>(w) * h);
        }
        std::string whole, over;
        if (share >= 0.12 && !encode(b, before, x0, y0, w, h, false, whole, error)) return false;
        if (share < 0.25 && !encode(b, before, x0, y0, w, h, true, over, error)) return false;
        f.blend = !over.empty() && (whole.empty() || over.size() < whole.size());
        f.chunks = std::move(f.blend ? over : whole);
        f.x0 = x0;
        f.y0 = y0;
        f.w = w;
        f.h = h;
        return true;
    }
    bool close(std::string &error) override {
        // the sizes and flags known only now
        std::string riff;
        le(riff, out.size() - 8, 4);
        out.writeat(4, riff);
        if (alpha) out.writeat(20, std::string(1, 0x12));
        if (out.size() > 0xFFFFFFFFull) {
            error = "a WebP file holds at most 4 GB";
            return false;
        }
        return out.good(error);
    }

private:
    WebPConfig config;
    uint32_t argb[16];
    bool alpha = false;
    std::string nothing;

    void start(int width, int height) {
        std::string vp8x;
        le(vp8x, 0x02, 1); // animation; alpha set at the end when used
        le(vp8x, 0, 3);
        le(vp8x, static_cast<uint64_t>(width - 1), 3);
        le(vp8x, static_cast<uint64_t>(height - 1), 3);
        std::string anim;
        le(anim, 0xFF000000u, 4); // black, opaque; the first frame covers it
        le(anim, 0, 2);           // loop for ever
        out.write(std::string("RIFF\0\0\0\0WEBP", 12) + chunk("VP8X", vp8x) + chunk("ANIM", anim));
    }

    void frame(int x, int y, int w, int h, int64_t ms, bool blend, const std::string &image) {
        std::string head;
        le(head, static_cast<uint64_t>(x / 2), 3);
        le(head, static_cast<uint64_t>(y / 2), 3);
        le(head, static_cast<uint64_t>(w - 1), 3);
        le(head, static_cast<uint64_t>(h - 1), 3);
        le(head, static_cast<uint64_t>(ms), 3);
        le(head, blend ? 0u : 2u, 1); // bit 1: do not blend; bit 0 clear: do not dispose
        out.write(chunk("ANMF", head + image));
    }

    // The rectangle of b as a WebP's image chunks; with over, the pixels
    // as before left transparent.
    bool encode(const bitmap &b, const bitmap &before, int x0, int y0, int w, int h, bool over, std::string &chunks,
                std::string &error) {
        WebPPicture pic;
        if (!WebPPictureInit(&pic)) {
            error = "the WebP encoder failed: a library of another version";
            return false;
        }
        pic.use_argb = 1;
        pic.width = w;
        pic.height = h;
        if (!WebPPictureAlloc(&pic)) {
            error = std::string("the WebP encoder failed: ") + encodererror(pic.error_code);
            return false;
        }
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint8_t c = b.at(x0 + x, y0 + y);
                bool same = over && before.at(x0 + x, y0 + y) == c;
                pic.argb[y * pic.argb_stride + x] = same ? 0 : argb[c];
            }
        WebPMemoryWriter writer;
        WebPMemoryWriterInit(&writer);
        pic.writer = WebPMemoryWrite;
        pic.custom_ptr = &writer;
        bool ok = WebPEncode(&config, &pic) != 0;
        if (!ok) error = std::string("the WebP encoder failed: ") + encodererror(pic.error_code);
        WebPPictureFree(&pic);
        // what follows the file's 12-byte RIFF header: the image's chunks
        if (ok && writer.size > 12) chunks.assign(reinterpret_cast<const char *>(writer.mem) + 12, writer.size - 12);
        else if (ok) {
            error = "the WebP encoder failed: it wrote no image";
            ok = false;
        }
        WebPMemoryWriterClear(&writer);
        return ok;
    }
};

} // namespace

std::unique_ptr<sink> webpsink(const pictureinfo &info, output &out) { return std::make_unique<webp>(info, out); }

} // namespace drift
