// One self-contained web page: every screen as text in VGA colours over
// the embedded VGA font, one shown at a time, one printed a page.
#include "exports.h"
#include "pagetext.h"
#include "tty.h"

namespace drift {

namespace {

// Each channel becomes two digits, high half first: 170 is 10 * 16 + 10 and gives "aa".
std::string hex(uint8_t vga) {
    static const char digits[] = "0123456789abcdef";
    std::string s = "#";
    for (int i = 0; i < 3; i++) {
        s += digits[vgapalette[vga][i] >> 4];
        s += digits[vgapalette[vga][i] & 15];
    }
    return s;
}

// %g drops trailing zeros, so 720.0 becomes "720px" and 1.5 becomes "1.5px".
std::string px(double v) {
    char text[32];
    snprintf(text, sizeof text, "%g", v);
    return std::string(text) + "px";
}

// Neighbouring cells of a row with the same attribute byte share one span, which keeps the markup
// far smaller than a span a cell. Only the first screen starts with class "on", and the ids count
// from 1.
std::string screenhtml(const screen &s, size_t index) {
    std::string out = "<div class=\"s" + std::string(index == 0 ? " on" : "") + "\" id=\"screen" +
                      std::to_string(index + 1) + "\"><div class=\"t\">";
    for (int row = 0; row < 25; row++) {
        out += "<div>";
        int col = 0;
        // Only the inner loop advances col. It takes at least one cell each time, since the cell
        // that supplied attr matches itself, so this loop ends.
        while (col < 80) {
            size_t at = static_cast<size_t>((row * 80 + col) * 2);
            unsigned char attr = s.cells[at + 1];
            cellcolours c = colours(attr, s.ice);
            out += "<span class=\"f" + std::to_string(c.fg) + " b" + std::to_string(c.bg) +
                   (c.blinking ? " k" : "") + "\">";
            std::string text;
            for (; col < 80 && s.cells[static_cast<size_t>((row * 80 + col) * 2 + 1)] == attr; col++) {
                unsigned char ch = s.cells[static_cast<size_t>((row * 80 + col) * 2)];
                const con::tty::glyph &g = con::tty::utf8(ch);
                text.append(g.bytes, g.len);
            }
            out += htmltext(text) + "</span>";
        }
        out += "</div>";
    }
    return out + "</div></div>\n";
}

// go() clamps its target, so a step past either end stays on that screen. It takes "on" from the
// old screen before giving it to the new one, which keeps one visible at a time. data-screen
// counts from 1 while at counts from 0.
const char *const script = R"JS(
(function () {
  var screens = document.querySelectorAll('.s'), at = 0;
  function go(n) {
    n = Math.max(0, Math.min(screens.length - 1, n));
    screens[at].classList.remove('on');
    at = n;
    screens[at].classList.add('on');
    document.body.setAttribute('data-screen', String(at + 1));
  }
  var keys = {PageDown: 1, ArrowDown: 1, ArrowRight: 1, ' ': 1, PageUp: -1, ArrowUp: -1, ArrowLeft: -1, Backspace: -1};
  document.addEventListener('keydown', function (e) {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.key === 'Home') go(0);
    else if (e.key === 'End') go(screens.length - 1);
    else if (keys[e.key]) go(at + keys[e.key]);
    else return;
    e.preventDefault();
  });
  document.addEventListener('click', function (e) {
    var sel = window.getSelection();
    if (e.shiftKey) {
      // a shift-click extends a selection in a browser: here it goes back
      if (sel) sel.removeAllRanges();
      go(at - 1);
      return;
    }
    // a click that ends a text selection keeps the screen
    if (sel && !sel.isCollapsed) return;
    go(at + 1);
  });
  document.body.setAttribute('data-screen', '1');
})();
)JS";

} // namespace

// Each screen is laid out at its natural size, 16 pixels a row, and then stretched by a CSS
// transform, so the text stays on the font's own pixel grid whatever the scale and aspect.
std::string htmlfile(const std::vector<screen> &screens, const exportinfo &info,
                     const std::string &fontbytes) {
    int cw = info.face == fontface::vga9 ? 9 : 8;
    double width = 80.0 * cw, height = info.shape.aspectvga ? width * 3 / 4 : 400.0;
    // The 9-pixel face is 720 wide, and aspectvga makes it 540 high instead of 400. At scale 2, sx
    // is 2 and sy is 2 * 540 / 400 = 2.7, so a screen takes 1440 by 1080.
    double sx = info.shape.scale, sy = info.shape.scale * height / 400.0;
    std::string title = info.title.empty() ? "Presentation" : info.title;

    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"generator\" content=\"drift\">\n";
    out += "<title>" + htmltext(title) + "</title>\n";
    if (!info.author.empty()) out += "<meta name=\"author\" content=\"" + htmltext(info.author) + "\">\n";
    if (!info.group.empty()) out += "<meta name=\"publisher\" content=\"" + htmltext(info.group) + "\">\n";
    out += "<!-- " + fontnotice(info.face) + " -->\n<style>\n";
    out += "/* " + fontnotice(info.face) + " */\n";
    out += "@font-face { font-family: \"DriftVGA\"; src: url(data:font/ttf;base64," + base64(fontbytes) +
           ") format(\"truetype\"); }\n";
    out += "html, body { margin: 0; padding: 0; background: #000; }\n";
    // A transform does not change the space an element takes in the layout, so the outer box is
    // given the scaled size itself. Browsers may leave out backgrounds in print unless told to
    // keep the exact colours.
    out += ".s { display: none; overflow: hidden; width: " + px(width * sx) + "; height: " +
           px(400.0 * sy) +
           "; -webkit-print-color-adjust: exact; print-color-adjust: exact; }\n";
    out += ".s.on { display: block; }\n";
    // The origin at the top left makes the scaled text fill the outer box exactly. Runs of spaces
    // must survive, and kerning or ligatures would shift characters off their columns.
    out += ".t { width: " + px(width) + "; height: 400px; transform-origin: 0 0; transform: scale(" +
           std::to_string(sx) + ", " + std::to_string(sy) +
           "); font: 16px/16px \"DriftVGA\", monospace; white-space: pre; font-kerning: none; "
           "font-variant-ligatures: none; }\n";
    out += ".t div { height: 16px; }\n";
    // std::to_string takes c as an int, so the classes are named f0 to f15 and b0 to b15.
    for (uint8_t c = 0; c < 16; c++) {
        out += ".f" + std::to_string(c) + " { color: " + hex(c) + "; } ";
        out += ".b" + std::to_string(c) + " { background: " + hex(c) + "; }\n";
    }
    // the VGA's blink: 16 frames on, 16 off at 70 Hz
    out += ".k { animation: blink 0.457s step-end infinite; }\n";
    // step-end holds the normal colour until the halfway keyframe and then transparent until the
    // end, so the character vanishes while its background stays.
    out += "@keyframes blink { 50% { color: transparent; } }\n";
    out += "@page { size: " + px(width * sx) + " " + px(400.0 * sy) + "; margin: 0; }\n";
    // Print shows all screens, one to a page, and the last has no break after it, which would add
    // an empty page. Without the animation, blinking text cannot be caught in its hidden half.
    out += "@media print { .s { display: block; break-after: page; } .s:last-of-type { break-after: auto; } "
           ".k { animation: none; } }\n";
    out += "</style>\n</head>\n<body>\n";
    for (size_t i = 0; i < screens.size(); i++) out += screenhtml(screens[i], i);
    // The script comes after the screens because it looks them up as soon as it runs.
    out += "<script>" + std::string(script) + "</script>\n</body>\n</html>\n";
    return out;
}

} // namespace drift
