// Avatar (AVT/0): control codes for clears, repeats, colours and cursor
// moves; ANSI sequences may stand among them.
#include "import/formats/ansiscreen.h"
#include "import/formats/importers.h"

namespace drift {

// Avatar codes are handled here and everything else goes to the screen's feed, so both kinds of
// command act on the same cursor and colours. A command cut off by the end of the text is not
// applied.
std::string readavatar(std::string_view art, const sauce *record, const importoptions &o, canvas &out) {
    out = textcanvas(record, o);
    ansiscreen screen(out);
    std::string_view t = textpart(art);
    auto byte = [&](size_t i) { return static_cast<uint8_t>(t[i]); };
    for (size_t i = 0; i < t.size();) {
        uint8_t c = byte(i);
        if (c == 0x0C) {
            // Set before the clear, which fills with the current attribute.
            screen.setattr(0x03);
            screen.clearscreen();
            i++;
        } else if (c == 0x19) {
            if (i + 2 >= t.size()) break;
            // The glyph comes first, then the count: 19h C4h 0Ah draws C4h ten times. The glyph is
            // drawn even if it is a control code, and a count of 0 draws nothing.
            screen.repeat(byte(i + 1), byte(i + 2));
            i += 3;
        } else if (c == 0x16) {
            if (i + 1 >= t.size()) break;
            uint8_t cmd = byte(i + 1);
            i += 2;
            switch (cmd) {
            case 0x01:
                if (i >= t.size()) break;
                screen.setattr(byte(i++));
                break;
            case 0x02:
                // Reading attr() back folds any reverse or conceal left by an ANSI sequence into
                // plain colours.
                screen.setattr(static_cast<uint8_t>(screen.attr() | 0x80));
                break;
            case 0x03:
                screen.moveto(screen.x, screen.y - 1);
                break;
            case 0x04:
                screen.moveto(screen.x, screen.y + 1);
                break;
            case 0x05:
                screen.moveto(screen.x - 1, screen.y);
                break;
            case 0x06:
                screen.moveto(screen.x + 1, screen.y);
                break;
            case 0x07:
                screen.cleareol();
                break;
            case 0x08:
                if (i + 1 >= t.size()) {
                    i = t.size();
                    break;
                }
                // Row comes before column, both from 1: 5 then 10 gives x 9, y 4. A 0 becomes -1,
                // which moveto clamps.
                screen.moveto(byte(i + 1) - 1, byte(i) - 1);
                i += 2;
                break;
            default:
                // an AVT/0 command this reader does not know: its length is
                // unknown, so only the two bytes go
                out.lose("Avatar command{s} not known, skipped", 1);
                break;
            }
        } else {
            i += screen.feed(t, i);
        }
    }
    screen.finish();
    return "";
}

} // namespace drift
