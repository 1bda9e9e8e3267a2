// UTF-8 text with SGR colours, as modern programs print it and terminals
// capture it: a terminal's deferred wrap, OSC strings skipped, characters
// through code page 437 and its fallback.
#include "import/formats/ansiscreen.h"
#include "import/formats/importers.h"
#include "shared/unicode.h"

namespace drift {

namespace {

// The length of an ESC sequence other than CSI: OSC, DCS and the like up
// to their terminator (BEL or ESC \), else ESC, intermediates, a final.
size_t otherescape(std::string_view t, size_t at) {
    size_t i = at + 1;
    if (i >= t.size()) return 1;
    char kind = t[i];
    if (kind == ']' || kind == 'P' || kind == '^' || kind == '_' || kind == 'X') {
        for (i++; i < t.size(); i++) {
            if (t[i] == '\a') return i + 1 - at;
            if (t[i] == '\x1b' && i + 1 < t.size() && t[i + 1] == '\\') return i + 2 - at;
        }
        return t.size() - at;
    }
    while (i < t.size() && static_cast<uint8_t>(t[i]) >= 0x20 && static_cast<uint8_t>(t[i]) <= 0x2F) i++;
    if (i < t.size() && static_cast<uint8_t>(t[i]) >= 0x30 && static_cast<uint8_t>(t[i]) <= 0x7E) i++;
    return i - at;
}

} // namespace

std::string readutf8(std::string_view art, const sauce *record, const importoptions &o, canvas &out) {
    out = textcanvas(record, o);
    ansiscreen screen(out, ansiscreen::DEFERRED);
    std::string_view t = textpart(art);
    // a byte-order mark says how the file is written, not what it shows
    if (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
    uint64_t nearer = 0, unknown = 0, wide = 0, invalid = 0, controls = 0, marks = 0;
    for (size_t i = 0; i < t.size();) {
        uint8_t c = static_cast<uint8_t>(t[i]);
        if (c == 0x1B) {
            size_t took = screen.sequence(t, i);
            i += took ? took : otherescape(t, i);
            continue;
        }
        if (screen.control(c)) {
            i++;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            if (c == 0x08) screen.moveto(screen.x - 1, screen.y);
            else controls++;
            i++;
            continue;
        }
        bool valid;
        char32_t u = nextutf8(t, i, valid);
        if (!valid) {
            // stray bytes from a code page 437 file: its glyphs
            invalid++;
            screen.glyph(static_cast<uint8_t>(u));
            continue;
        }
        cp437char p = tocp437(u);
        if (p.kind == cp437char::ZEROWIDTH) {
            marks++;
            continue;
        }
        if (p.kind == cp437char::NEAREST) nearer++;
        if (p.kind == cp437char::UNKNOWN) unknown++;
        if (p.wide) wide++;
        screen.glyph(p.code);
    }
    if (nearer) out.lose("character{s} outside code page 437 drawn as {its|their} nearest shape", nearer);
    if (unknown) out.lose("character{s} with no code page 437 shape drawn as ?", unknown);
    if (wide) out.lose("wide character{s} given one column instead of two", wide);
    if (marks) out.lose("combining mark{s} or zero-width character{s} dropped", marks);
    if (invalid) out.lose("byte{s} not UTF-8 read as code page 437", invalid);
    if (controls) out.lose("control character{s} dropped", controls);
    screen.finish();
    return "";
}

} // namespace drift
