// PCBoard: text with @Xbf colour codes (the attribute byte in two hex
// digits) and @CLS@; ANSI sequences may stand among them.
#include "import/formats/ansiscreen.h"
#include "import/formats/importers.h"

namespace drift {

namespace {

int hexdigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string readpcboard(std::string_view art, const sauce *record, const importoptions &o, canvas &out) {
    out = textcanvas(record, o);
    ansiscreen screen(out);
    std::string_view text = textpart(art);
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '@' && i + 3 < text.size() && (text[i + 1] == 'X' || text[i + 1] == 'x')) {
            int hi = hexdigit(text[i + 2]), lo = hexdigit(text[i + 3]);
            if (hi >= 0 && lo >= 0) {
                screen.setattr(static_cast<uint8_t>(hi << 4 | lo));
                i += 4;
                continue;
            }
        }
        if (text.substr(i, 5) == "@CLS@") {
            screen.clearscreen();
            i += 5;
            continue;
        }
        i += screen.feed(text, i);
    }
    screen.finish();
    return "";
}

} // namespace drift
