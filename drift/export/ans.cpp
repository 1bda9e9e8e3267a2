// ANSI art as ANSI.SYS draws it, and the raw cells, each with its SAUCE
// record.
#include "export/exports.h"
#include "shared/sauce.h"
#include "shared/unicode.h"

namespace drift {

namespace {

// VGA colour numbers to ANSI colour digits
const char ansidigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// The codes from attribute from to attribute to: only 0, 1, 5, 30-37 and
// 40-47, and the shorter of changing what differs and starting afresh.
std::string change(unsigned char from, unsigned char to) {
    auto codes = [](unsigned char a, unsigned char b, bool reset) {
        std::string s;
        auto add = [&s](const std::string &code) { s += (s.empty() ? "" : ";") + code; };
        if (reset) add("0");
        if ((b & 0x08) && !(a & 0x08)) add("1");
        if ((b & 0x80) && !(a & 0x80)) add("5");
        if ((b & 0x07) != (a & 0x07)) add(std::string("3") + ansidigit[b & 7]);
        if ((b & 0x70) != (a & 0x70)) add(std::string("4") + ansidigit[(b >> 4) & 7]);
        return "\x1b[" + s + "m";
    };
    std::string fresh = codes(0x07, to, true);
    // bright and blink go off only with a reset
    bool offs = ((from & 0x08) && !(to & 0x08)) || ((from & 0x80) && !(to & 0x80));
    if (offs) return fresh;
    std::string step = codes(from, to, false);
    return step.size() <= fresh.size() ? step : fresh;
}

// What ANSI cannot hold as a glyph (tab, line feed, carriage return, the
// end of file, and escape before '[') drawn with the nearest glyph it can.
unsigned char holdable(unsigned char ch, unsigned char next) {
    switch (ch) {
    case 0x09: return 'o';
    case 0x0A: return 0x08;
    case 0x0D: return 0x0E;
    case 0x1A: return 0x10;
    case 0x1B: return next == '[' ? 0x11 : ch;
    default: return ch;
    }
}

sauce record(const exportinfo &info, const screen &s, size_t artbytes, bool bin) {
    sauce r;
    r.title = cp437text(info.title);
    r.author = cp437text(info.author);
    r.group = cp437text(info.group);
    r.date = sauceday();
    r.filesize = static_cast<uint32_t>(artbytes);
    r.datatype = bin ? 5 : 1;
    r.filetype = bin ? 40 : 1;
    r.tinfo1 = 80;
    r.tinfo2 = 25;
    r.tflags = static_cast<uint8_t>((s.ice ? SAUCEICE : 0) | SPACING9 | ASPECTLEGACY);
    r.font = "IBM VGA";
    return r;
}

} // namespace

std::string cp437text(std::string_view text, uint64_t *unknown) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        bool valid = true;
        char32_t u = nextutf8(text, i, valid);
        cp437char c = valid ? tocp437(u) : cp437char{'?', cp437char::UNKNOWN, false};
        if (unknown && c.kind == cp437char::UNKNOWN) ++*unknown;
        if (c.kind != cp437char::ZEROWIDTH) out += static_cast<char>(c.code);
    }
    return out;
}

std::string ansfile(const screen &s, const exportinfo &info, int &replaced) {
    replaced = 0;
    // the importer starts at 07h, but a terminal may not
    std::string art = "\x1b[0m";
    unsigned char attr = 0x07;
    for (int i = 0; i < 2000; i++) {
        unsigned char ch = s.cells[static_cast<size_t>(2 * i)];
        unsigned char a = s.cells[static_cast<size_t>(2 * i + 1)];
        std::string codes = a != attr ? change(attr, a) : "";
        art += codes;
        attr = a;
        // what follows this cell: the next one's codes, or its character
        bool nextcodes = i + 1 < 2000 && s.cells[static_cast<size_t>(2 * i + 3)] != a;
        unsigned char next = i + 1 < 2000 && !nextcodes ? s.cells[static_cast<size_t>(2 * i + 2)] : 0;
        unsigned char shown = holdable(ch, next);
        replaced += shown != ch;
        art += static_cast<char>(shown);
    }
    // each row is written in full: the wrap after column 80 starts the next
    return art + '\x1a' + buildsauce(record(info, s, art.size(), false));
}

std::string binfile(const screen &s, const exportinfo &info) {
    std::string art(s.cells.begin(), s.cells.end());
    return art + '\x1a' + buildsauce(record(info, s, art.size(), true));
}

} // namespace drift
