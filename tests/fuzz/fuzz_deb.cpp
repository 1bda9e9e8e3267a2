// Arbitrary .DEB bytes through loadimage and a transition. The seven header
// bytes are ignored by the format, so they steer the run here: which effect
// (or the random choice), the random seed, the previous effect and whether
// the adapter is monochrome. Whatever the bytes, a file of 4007 bytes or
// more loads exactly its bytes 7 to 4006, every effect ends with video
// memory equal to the image, takes no memory and a bounded time.
#include <cstring>

#include "engine.h"
#include "fuzzsupport.h"
#include "headless.h"

namespace {

void (*const effects[11])(const unsigned char *) = {
    fxcharattr, fxweave, fxpushleft, fxpushdown, fxscatter, fxvblinds,
    fxhblinds, fxdrop, fxrings, fxcomb, fxclock,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *file = fz::put("pic.deb", data, size);
    uint8_t h[7] = {0, 0, 0, 0, 0, 0, 0};
    memcpy(h, data, size < 7 ? size : 7);

    fz::console((h[4] & 1) != 0);
    static unsigned char image[4000];
    memset(image, 0xEE, sizeof image);
    int ok = loadimage(file, image);
    FZ_CHECK(ok == (size >= 4007 ? 1 : 0), "loadimage of %zu bytes gave %d", size, ok);
    if (!ok) {
        fz::done();
        return 0;
    }
    FZ_CHECK(memcmp(image, data + 7, 4000) == 0, "image differs from the file's bytes 7 to 4006");

    // what the screen showed before: the image turned round, so that every
    // cell the effect forgets shows
    for (int i = 0; i < 4000; i++) videobuf[i] = static_cast<unsigned char>(~image[3999 - i]);

    int which = h[0] % 12;
    long long heap = fz::heapinuse();
    int64_t start = con::headless::now();
    if (which == 11) {
        dossrand(static_cast<unsigned>(h[1] | h[2] << 8));
        lasteffect = static_cast<int16_t>(h[3] % 11);
        int16_t before = lasteffect;
        transition(image);
        FZ_CHECK(lasteffect >= 0 && lasteffect <= 10 && lasteffect != before,
                 "transition chose effect %d after %d", lasteffect, before);
    } else {
        effects[which](image);
    }
    int64_t took = con::headless::now() - start;
    FZ_CHECK(memcmp(videobuf, image, 4000) == 0, "effect %d left video memory unlike the image", which);
    FZ_CHECK(fz::heapinuse() == heap, "effect %d allocated %lld bytes", which, fz::heapinuse() - heap);
    // the longest effect waits 1.1 s
    FZ_CHECK(took > 0 && took <= 1200000, "effect %d waited %lld us", which, static_cast<long long>(took));
    fz::done();
    return 0;
}
