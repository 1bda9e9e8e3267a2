// Arbitrary bytes as a big title font (FUZZ_FORMAT: flf or tdf). Whatever the
// bytes: a message, or a font whose titles are as many cells as they say,
// as high as the font, with ink only where a character shows.
#include <cstring>
#include <string>
#include <vector>

#include "slides/bigfont.h"
#include "fuzzsupport.h"

#define STRINGIFY2(x) #x
#define STRINGIFY(x) STRINGIFY2(x)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace drift;
    static const bool tdf = std::strcmp(STRINGIFY(FUZZ_FORMAT), "tdf") == 0;
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::string error;
    std::unique_ptr<bigfont> f =
        tdf ? readthedraw(bytes, static_cast<int>(size % 3) + 1, "fuzz.tdf", error) : readfiglet(bytes, "fuzz", error);
    if (!f) {
        FZ_CHECK(!error.empty(), "no font and no message");
        return 0;
    }
    FZ_CHECK(f->height() >= 1 || tdf, "a FIGlet font %d rows high", f->height());
    // letters of every kind: ASCII, a space, code page 437 ones above 127
    static const std::string text = "Ab !~z0|/\\[]_\x8e\x82\xb0\xff\x01";
    std::vector<std::string> warnings;
    bigtext t = f->set(text, warnings);
    FZ_CHECK(t.width >= 0 && t.height == f->height(), "title %dx%d, font %d high", t.width, t.height, f->height());
    FZ_CHECK(t.cells.size() == static_cast<size_t>(t.width) * static_cast<size_t>(t.height), "%zu cells for %dx%d",
             t.cells.size(), t.width, t.height);
    for (const bigcell &c : t.cells) FZ_CHECK(!c.ink || c.ch != ' ' || c.own || tdf, "ink on a blank");
    for (const std::string &w : warnings) FZ_CHECK(w.find("has no letter") != std::string::npos, "warning: %s", w.c_str());
    return 0;
}
