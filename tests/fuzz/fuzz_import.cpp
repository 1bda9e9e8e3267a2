// Arbitrary bytes through one importer (FUZZ_FORMAT names it) and format
// detection. Whatever the bytes: a message or a canvas within its bounds
// whose every loss says something, a page and its losses from any corner;
// iCEDraw and ArtWorx always mean bright backgrounds; a BSAVE dump whose
// header fits gives its cells unchanged.
#include <cstring>
#include <string_view>

#include "import/formats/formats.h"
#include "fuzzsupport.h"

#define STRINGIFY2(x) #x
#define STRINGIFY(x) STRINGIFY2(x)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace drift;
    static const format f = *formatnamed(STRINGIFY(FUZZ_FORMAT));
    std::string_view bytes(reinterpret_cast<const char *>(data), size);

    format d = detect(bytes, "art");
    FZ_CHECK(formatnamed(formatname(d)).has_value(), "detect gave no format");

    canvas c;
    std::string error = importart(bytes, f, {}, c);
    if (!error.empty()) return 0;
    FZ_CHECK(c.width() >= 1 && c.width() <= MAXWIDTH, "canvas %d wide", c.width());
    FZ_CHECK(c.height() >= 0 && c.height() <= MAXHEIGHT, "canvas %d high", c.height());
    for (const loss &l : c.losses) FZ_CHECK(!l.what.empty(), "a loss without a text");
    if (f == format::adf || f == format::idf) FZ_CHECK(c.ice, "%s without iCE", formatname(f));

    int x = size > 0 ? data[0] % (c.width() + 1) : 0;
    int y = size > 1 ? data[1] % (c.height() + 1) : 0;
    page p = c.pageat(x, y);
    // counted, but for the one that says the page holds none of the art
    for (const loss &l : c.pageloss(x, y, (size & 1) != 0))
        FZ_CHECK(l.count > 0 || l.what.rfind("the page at ", 0) == 0, "a page loss of nothing");

    if (f == format::bsave && size >= 7) {
        size_t len = data[5] | static_cast<size_t>(data[6]) << 8;
        if (7 + len <= size && len >= PAGEBYTES && c.losses.empty()) {
            page first = c.pageat(0, 0);
            FZ_CHECK(memcmp(first.data(), data + 7, PAGEBYTES) == 0, "BSAVE cells changed");
        }
    }
    (void)p;
    return 0;
}
