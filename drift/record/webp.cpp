// The WebP sink through libwebp's animation encoder: lossless frames,
// timestamps in milliseconds; the encoder itself finds what changed.
#include <webp/encode.h>
#include <webp/mux.h>

#include "record/record.h"
#include "shared/render.h"

namespace drift {

namespace {

int64_t millis(int64_t us) { return (us + 500) / 1000; }

class webp : public sink {
public:
    explicit webp(const pictureinfo &i) : info(i) {
        WebPConfigInit(&config);
        config.lossless = 1;
        // the fastest lossless effort: text-mode frames are flat colour
        // and small either way
        config.method = 0;
        config.quality = 25;
    }
    ~webp() override {
        if (enc) WebPAnimEncoderDelete(enc);
    }

    void frame(const still &s, int64_t us) override {
        int64_t ms = millis(us);
        if (started && s == pending) return;
        if (started && ms > startms) add();
        pending = s;
        if (!started || ms > startms) startms = ms;
        started = true;
    }
    void marker(int64_t, const std::string &) override {}
    bool finish(int64_t endus, std::string &bytes, std::string &error) override {
        if (!started) frame(still{}, 0);
        add();
        int64_t endms = std::max(millis(endus), startms + 1);
        WebPData data;
        WebPDataInit(&data);
        bool ok = !failed && WebPAnimEncoderAdd(enc, nullptr, static_cast<int>(endms), nullptr) &&
                  WebPAnimEncoderAssemble(enc, &data);
        if (ok) bytes.assign(reinterpret_cast<const char *>(data.bytes), data.size);
        WebPDataClear(&data);
        if (!ok) error = "the WebP encoder failed";
        return ok;
    }

private:
    pictureinfo info;
    WebPConfig config;
    WebPAnimEncoder *enc = nullptr;
    bool started = false, failed = false;
    still pending;
    int64_t startms = 0;

    void add() {
        if (failed) return;
        bitmap b = pixels(pending, info);
        if (!enc) {
            WebPAnimEncoderOptions options;
            if (!WebPAnimEncoderOptionsInit(&options)) {
                failed = true;
                return;
            }
            options.anim_params.loop_count = 0;
            options.allow_mixed = 0;
            enc = WebPAnimEncoderNew(b.width, b.height, &options);
            if (!enc) {
                failed = true;
                return;
            }
        }
        WebPPicture pic;
        if (!WebPPictureInit(&pic)) {
            failed = true;
            return;
        }
        pic.use_argb = 1;
        pic.width = b.width;
        pic.height = b.height;
        if (!WebPPictureAlloc(&pic)) {
            failed = true;
            return;
        }
        uint32_t argb[16];
        for (int i = 0; i < 16; i++)
            argb[i] = 0xFF000000u | static_cast<uint32_t>(vgapalette[i][0]) << 16 |
                      static_cast<uint32_t>(vgapalette[i][1]) << 8 | vgapalette[i][2];
        for (int y = 0; y < b.height; y++)
            for (int x = 0; x < b.width; x++) pic.argb[y * pic.argb_stride + x] = argb[b.at(x, y)];
        if (!WebPAnimEncoderAdd(enc, &pic, static_cast<int>(startms), &config)) failed = true;
        WebPPictureFree(&pic);
    }
};

} // namespace

std::unique_ptr<sink> webpsink(const pictureinfo &info) { return std::make_unique<webp>(info); }

} // namespace drift
