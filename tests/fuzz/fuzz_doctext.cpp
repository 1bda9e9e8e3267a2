// Arbitrary bytes as a text file made into a document's text. Whatever the
// bytes: every line fits the viewers' 80 characters, holds no byte that
// ends or cuts a .DET line (NUL, CR and LF inside it, Ctrl-Z), every ESC
// starts an escape lumora draws the same (none at all in a text for
// vespin), and there are at most 3999.
#include <string_view>

#include "import/doctext.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    int cols = size > 0 ? 1 + data[0] % 80 : 40;
    uint8_t attr = size > 1 ? data[1] : 0x1F;
    bool vespin = size > 2 && (data[2] & 0x80);
    drift::doctext d = drift::converttext(bytes, cols, attr, !vespin);
    FZ_CHECK(d.lines <= 3999, "%d lines", d.lines);
    int lines = 0;
    std::string_view t = d.text;
    while (!t.empty()) {
        size_t end = t.find("\r\n");
        FZ_CHECK(end != std::string_view::npos, "a line without its CR LF");
        std::string_view line = t.substr(0, end);
        FZ_CHECK(line.size() <= 80, "a line of %zu bytes", line.size());
        for (size_t i = 0; i < line.size(); i++) {
            uint8_t c = static_cast<uint8_t>(line[i]);
            FZ_CHECK(c != 0 && c != '\r' && c != '\n' && c != 0x1A && c != '\t', "byte %02x in a line", c);
            if (c != 0x1B) continue;
            FZ_CHECK(!vespin, "an escape in a text for vespin");
            size_t k = i + 1;
            FZ_CHECK(k < line.size() && line[k] == '[', "an ESC without [");
            int v = -1;
            for (k++; k < line.size(); k++) {
                char ch = line[k];
                if (ch >= '0' && ch <= '9') {
                    v = (v < 0 ? 0 : v * 10) + (ch - '0');
                    continue;
                }
                FZ_CHECK(ch == ';' || ch == 'm', "escape byte %02x", static_cast<uint8_t>(ch));
                FZ_CHECK(v == 0 || v == 1 || v == 5 || (v >= 30 && v <= 37) || (v >= 40 && v <= 47),
                         "escape parameter %d", v);
                v = -1;
                if (ch == 'm') break;
            }
            FZ_CHECK(k < line.size(), "an unterminated escape");
            i = k;
        }
        lines++;
        t.remove_prefix(end + 2);
    }
    FZ_CHECK(lines == d.lines, "%d lines counted as %d", lines, d.lines);
    return 0;
}
