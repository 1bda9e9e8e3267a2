// One self-contained web page: every screen as text in VGA colours over
// the embedded VGA font, one shown at a time, one printed a page.
#include "export/exports.h"
#include "shared/pagetext.h"
#include "tty.h"

namespace drift {

namespace {

// Builds the whole page as one string: styles worked out from the font's cell width, the aspect
// and the scale, then each screen as rows of coloured spans, then the script that pages through
// them. The three parts meet only through names, so a change to one must be made in the others.
// screenhtml writes the classes f, b and k that htmlfile styles, and the script moves the class on
// between screens and sets --x, --y and --k, which the stage's transform reads.
std::string hex(uint8_t vga) {
    static const char digits[] = "0123456789abcdef";
    std::string s = "#";
    for (int i = 0; i < 3; i++) {
        s += digits[vgapalette[vga][i] >> 4];
        s += digits[vgapalette[vga][i] & 15];
    }
    return s;
}

// %g drops trailing zeros, so 720.0 becomes 720px. It keeps six significant digits, enough for the
// widest screen, 720 * 16 = 11520.
std::string px(double v) {
    char text[32];
    snprintf(text, sizeof text, "%g", v);
    return std::string(text) + "px";
}

// The first screen carries the class on from the start, so it shows even before the script runs.
// The ids count from 1.
std::string screenhtml(const screen &s, size_t index) {
    std::string out = "<div class=\"s" + std::string(index == 0 ? " on" : "") + "\" id=\"screen" +
                      std::to_string(index + 1) + "\"><div class=\"t\">";
    for (int row = 0; row < 25; row++) {
        out += "<div>";
        int col = 0;
        while (col < 80) {
            // A cell is two bytes, the character and then its attribute: row 1, column 0 has its
            // character at 160 and its attribute at 161.
            size_t at = static_cast<size_t>((row * 80 + col) * 2);
            unsigned char attr = s.cells[at + 1];
            cellcolours c = colours(attr, s.ice);
            // One span covers a run of cells with the same attribute. A run stops at column 80,
            // since each row is a div of its own.
            out += "<span class=\"f" + std::to_string(c.fg) + " b" + std::to_string(c.bg) +
                   (c.blinking ? " k" : "") + "\">";
            std::string text;
            // The first cell always matches, as attr was read from it, so col moves on by at least
            // one and the outer loop ends.
            for (; col < 80 && s.cells[static_cast<size_t>((row * 80 + col) * 2 + 1)] == attr; col++) {
                unsigned char ch = s.cells[static_cast<size_t>((row * 80 + col) * 2)];
                const con::tty::glyph &g = con::tty::utf8(ch);
                text.append(g.bytes, g.len);
            }
            // Cells can hold characters such as < and &, so the run passes through htmltext before
            // it joins the markup.
            out += htmltext(text) + "</span>";
        }
        out += "</div>";
    }
    return out + "</div></div>\n";
}

// W and H, the screen's size in CSS pixels, are set before it.
const char *const script = R"JS(
(function () {
  var screens = document.querySelectorAll('.s'), at = 0;
  var stage = document.getElementById('stage'), hint = document.getElementById('hint');
  var where = document.getElementById('hintat');
  function go(n) {
    n = Math.max(0, Math.min(screens.length - 1, n));
    screens[at].classList.remove('on');
    at = n;
    screens[at].classList.add('on');
    document.body.setAttribute('data-screen', String(at + 1));
    where.textContent = 'Screen ' + (at + 1) + ' of ' + screens.length;
  }
  // as big as the window allows, by a whole number of device pixels a
  // pixel where it fits, centred; the hint goes below when there is room
  // and never covers the screen
  function fit() {
    var dpr = window.devicePixelRatio || 1;
    var k = Math.min(window.innerWidth * dpr / W, window.innerHeight * dpr / H);
    if (k >= 1) k = Math.floor(k);
    k /= dpr;
    var x = Math.max(0, Math.floor((window.innerWidth - W * k) / 2));
    var y = Math.max(0, Math.floor((window.innerHeight - H * k) / 2));
    stage.style.setProperty('--x', x + 'px');
    stage.style.setProperty('--y', y + 'px');
    stage.style.setProperty('--k', String(k));
    var room = window.innerHeight - y - H * k, tall = hint.offsetHeight || 16;
    hint.classList.toggle('room', room >= tall);
    hint.style.top = Math.floor(y + H * k + (room - tall) / 2) + 'px';
  }
  window.addEventListener('resize', fit);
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
  go(0);
  fit();
})();
)JS";

// The page's title without --title: the first pair's name.
std::string pairname(const std::vector<screen> &screens) {
    if (screens.empty()) return "Presentation";
    std::string name = screens[0].pair;
    size_t slash = name.find_last_of('/');
    // The directory goes first, otherwise a dot in it could be taken for the extension: a.b/show
    // would shrink to a.
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    // A leading dot is kept, so .bin stays .bin and does not end up empty.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name.empty() ? "Presentation" : name;
}

} // namespace

std::string htmlfile(const std::vector<screen> &screens, const exportinfo &info,
                     const std::string &fontbytes) {
    int cw = info.face == fontface::vga9 ? 9 : 8;
    // Unscaled, the text is 80 cells wide and 25 rows of 16 pixels high, 720 by 400 with vga9. The
    // vga aspect stretches that to 4:3, here 540 high.
    double width = 80.0 * cw, height = info.shape.aspectvga ? width * 3 / 4 : 400.0;
    // The height's stretch goes into sy alone. With vga9, the vga aspect and scale 2, sx is 2 and
    // sy is 2 * 540 / 400 = 2.7, which makes the screen 1440 by 1080.
    double sx = info.shape.scale, sy = info.shape.scale * height / 400.0;
    double w = width * sx, h = 400.0 * sy;
    std::string title = info.title.empty() ? pairname(screens) : info.title;

    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<meta name=\"generator\" content=\"drift\">\n";
    out += "<title>" + htmltext(title) + "</title>\n";
    if (!info.author.empty()) out += "<meta name=\"author\" content=\"" + htmltext(info.author) + "\">\n";
    if (!info.group.empty()) out += "<meta name=\"publisher\" content=\"" + htmltext(info.group) + "\">\n";
    out += "<!-- " + fontnotice(info.face) + " -->\n<style>\n";
    out += "/* " + fontnotice(info.face) + " */\n";
    out += "@font-face { font-family: \"DriftVGA\"; src: url(data:font/ttf;base64," + base64(fontbytes) +
           ") format(\"truetype\"); }\n";
    out += "html, body { margin: 0; padding: 0; background: #000; }\n";
    // The outer box has the final size. The colour adjustment asks the browser to print the
    // backgrounds, which it may otherwise leave out.
    out += ".s { display: none; overflow: hidden; width: " + px(w) + "; height: " + px(h) +
           "; -webkit-print-color-adjust: exact; print-color-adjust: exact; }\n";
    out += ".s.on { display: block; }\n";
    // The inner box keeps the unscaled size and is stretched from its top left corner to fill the
    // outer one. The fixed line height, the preserved spaces and the lack of kerning and ligatures
    // keep every character in its cell.
    out += ".t { width: " + px(width) + "; height: 400px; transform-origin: 0 0; transform: scale(" +
           std::to_string(sx) + ", " + std::to_string(sy) +
           "); font: 16px/16px \"DriftVGA\", monospace; white-space: pre; font-kerning: none; "
           "font-variant-ligatures: none; }\n";
    out += ".t div { height: 16px; }\n";
    // The class numbers are the colour numbers screenhtml takes from colours, so all 16 are needed
    // for text and for background.
    for (uint8_t c = 0; c < 16; c++) {
        out += ".f" + std::to_string(c) + " { color: " + hex(c) + "; } ";
        out += ".b" + std::to_string(c) + " { background: " + hex(c) + "; }\n";
    }
    // the VGA's blink: 16 frames on, 16 off at 70 Hz
    out += ".k { animation: blink 0.457s step-end infinite; }\n";
    // With step-end the text keeps its colour for the first half and is transparent for the
    // second, while the cell's background stays.
    out += "@keyframes blink { 50% { color: transparent; } }\n";
    // on a screen the script places and scales the stage; printed, each
    // screen is a page as it is and the hint is left out
    out += "@media screen { html, body { overflow: hidden; }\n"
           "#stage { position: absolute; left: 0; top: 0; transform-origin: 0 0; "
           "transform: translate(var(--x, 0), var(--y, 0)) scale(var(--k, 1)); }\n"
           "#hint { position: fixed; left: 0; right: 0; visibility: hidden; text-align: center; "
           "font: 12px/16px sans-serif; color: #aaa; white-space: nowrap; overflow: hidden; user-select: none; }\n"
           "#hint.room { visibility: visible; } }\n";
    // The page is exactly the size of one screen, without margins, so each screen fills its sheet.
    out += "@page { size: " + px(w) + " " + px(h) + "; margin: 0; }\n";
    // Printing shows all screens, not just the one with the class on. The last one gets no page
    // break, which would add an empty page, and blinking stops so that no text is printed in its
    // transparent half.
    out += "@media print { #hint { display: none; } .s { display: block; break-after: page; } "
           ".s:last-of-type { break-after: auto; } .k { animation: none; } }\n";
    out += "</style>\n</head>\n<body>\n<div id=\"stage\">\n";
    for (size_t i = 0; i < screens.size(); i++) out += screenhtml(screens[i], i);
    out += "</div>\n<div id=\"hint\"><span id=\"hintat\">Screen 1 of " + std::to_string(screens.size()) +
           "</span> \xc2\xb7 next: PgDn, Space, \xe2\x86\x92 or a click \xc2\xb7 back: PgUp, \xe2\x86\x90 or "
           "Shift-click \xc2\xb7 Home, End</div>\n";
    // W and H must be defined before the script, whose fit reads them at once, and the script must
    // follow the elements it looks up. For 720 by 540 in a 1920 by 1080 window at one device pixel
    // a CSS pixel, fit takes the smaller of 2.67 and 2, so k is 2, x is 240 and y is 0. That
    // leaves no room below, and the hint stays hidden.
    out += "<script>var W = " + std::to_string(static_cast<int>(w)) + ", H = " + std::to_string(static_cast<int>(h)) +
           ";" + std::string(script) + "</script>\n</body>\n</html>\n";
    return out;
}

} // namespace drift
