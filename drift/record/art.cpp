// Art at modem speed: the bytes of ANSI art go through the same ANSI.SYS
// screen as drift import, each element (a glyph, a control, a whole
// sequence) taking effect when its last byte has arrived, on a screen of
// 25 rows that scrolls.
#include "import/formats/ansiscreen.h"
#include "import/formats/formats.h"
#include "import/formats/importers.h"
#include "record/record.h"
#include "shared/sauce.h"

namespace drift {

namespace {

// Frames while bytes arrive: 25 a second, so that none is more than 50 ms
// behind the bytes, and GIF's centiseconds divide them evenly.
constexpr int64_t TICK = 40000;

} // namespace

std::string artcheck(std::string_view bytes, const std::string &name) {
    format f = detect(bytes, name);
    if (f == format::ans) return "";
    return name + ": " + formatname(f) + " art, not ANSI: --baud plays ANSI art";
}

bool playart(std::string_view bytes, int baud, int64_t holdus, sink &out, int64_t &endus, std::string &error) {
    // the whole art first, as drift import reads it: its iCE colours
    canvas whole;
    error = importart(bytes, format::ans, {}, whole);
    if (!error.empty()) return false;

    std::optional<saucefound> s = readsauce(bytes);
    std::string_view art = s ? bytes.substr(0, s->artend) : bytes;
    std::string_view text = textpart(art);
    const sauce *record = s ? &s->record : nullptr;

    // where each element ends, from a run of its own
    std::vector<size_t> ends;
    {
        canvas scratch = textcanvas(record, {});
        ansiscreen sc(scratch);
        sc.screenrows = PAGEROWS;
        for (size_t i = 0; i < text.size();) ends.push_back(i += sc.feed(text, i));
    }

    canvas cv = textcanvas(record, {});
    ansiscreen sc(cv);
    sc.screenrows = PAGEROWS;
    auto arrival = [&](size_t n) { return static_cast<int64_t>(n) * 10000000 / baud; };
    int64_t last = arrival(text.size());
    still shown;
    shown.ice = whole.ice;
    auto show = [&](int64_t t) {
        page p = cv.pageat(0, sc.top);
        std::copy(p.begin(), p.end(), shown.cells.begin());
        shown.blinkon = !blinks(shown) || blinkvisible(t);
        out.frame(shown, t);
    };
    show(0);
    size_t e = 0, at = 0;
    for (int64_t t = std::min(TICK, last); e < ends.size(); t = std::min(t + TICK, last)) {
        while (e < ends.size() && arrival(ends[e]) <= t) {
            sc.feed(text, at);
            at = ends[e++];
        }
        show(t);
    }
    endus = holdon(out, shown, last, last + holdus);
    return true;
}

} // namespace drift
