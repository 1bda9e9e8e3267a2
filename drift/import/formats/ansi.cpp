// ANSI art: code page 437 drawn on the ANSI.SYS screen.
#include "import/formats/ansiscreen.h"
#include "import/formats/importers.h"

namespace drift {

std::string readans(std::string_view art, const sauce *record, const importoptions &o, canvas &out) {
    out = textcanvas(record, o);
    ansiscreen screen(out);
    std::string_view text = textpart(art);
    for (size_t i = 0; i < text.size();) i += screen.feed(text, i);
    screen.finish();
    return "";
}

} // namespace drift
