#include "import/formats/formats.h"

#include <algorithm>
#include <cctype>

#include "import/formats/importers.h"
#include "shared/sauce.h"

namespace drift {

namespace {

struct entry {
    format f;
    const char *name;
    std::string (*read)(std::string_view, const sauce *, const importoptions &, canvas &);
    // file name extensions, lower case, space-separated
    const char *extensions;
};

const entry table[] = {
    {format::ans, "ans", readans, "ans asc diz nfo ice"},
    {format::bin, "bin", readbin, "bin"},
    {format::bsave, "bsave", readbsave, "deb bsv"},
    {format::xb, "xb", readxb, "xb xbin"},
    {format::adf, "adf", readadf, "adf"},
    {format::idf, "idf", readidf, "idf"},
    {format::pcboard, "pcboard", readpcboard, "pcb"},
    {format::avatar, "avatar", readavatar, "avt"},
    {format::utf8, "utf8", readutf8, "utf8 utf"},
};

const entry &of(format f) {
    for (const entry &e : table)
        if (e.f == f) return e;
    return table[0];
}

bool hasextension(const entry &e, const std::string &ext) {
    std::string_view list = e.extensions;
    while (!list.empty()) {
        size_t space = list.find(' ');
        if (list.substr(0, space) == ext) return true;
        if (space == std::string_view::npos) break;
        list.remove_prefix(space + 1);
    }
    return false;
}

// Valid UTF-8 text with at least one character beyond ASCII: a terminal's
// capture rather than code page 437 art, whose high bytes seldom pair up.
// Control bytes other than a text's own mean cells, as in ArtWorx or BIN.
bool lookslikeutf8(std::string_view b) {
    bool wide = false;
    for (size_t i = 0; i < b.size();) {
        uint8_t c = static_cast<uint8_t>(b[i]);
        if (c == 0x1A) break;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0x1B && c != '\f' && c != '\b') return false;
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > b.size()) return false;
        if (len == 2 && c < 0xC2) return false;
        for (size_t k = 1; k < len; k++)
            if ((static_cast<uint8_t>(b[i + k]) & 0xC0) != 0x80) return false;
        if (len > 1) wide = true;
        i += len;
    }
    return wide;
}

} // namespace

std::optional<format> formatnamed(std::string_view name) {
    for (const entry &e : table)
        if (name == e.name) return e.f;
    return std::nullopt;
}

const char *formatname(format f) { return of(f).name; }

namespace {

// The extensions of text formats: such a name is read as text unless its
// SAUCE record says otherwise, however its first bytes look.
bool textextension(const std::string &ext) {
    return ext == "ans" || ext == "asc" || ext == "nfo" || ext == "diz" || ext == "txt";
}

// A BSAVE screen dump: FDh, a text screen's segment (B800h colour, B000h
// mono), offset 0, and a length the file holds. FDh alone is the shade
// glyph much art starts with.
bool bsaveheader(std::string_view b) {
    if (b.size() < 7 || static_cast<uint8_t>(b[0]) != 0xFD) return false;
    auto word = [&](size_t at) {
        return static_cast<size_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    };
    size_t segment = word(1), offset = word(3), len = word(5);
    return (segment == 0xB800 || segment == 0xB000) && offset == 0 && len >= 2 && 7 + len <= b.size();
}

} // namespace

format detect(std::string_view b, std::string_view filename, bool *guessed) {
    if (guessed) *guessed = false;
    if (b.substr(0, 5) == "XBIN\x1a") return format::xb;
    if (b.size() >= 4 && b.substr(0, 3) == "\x04\x31\x2e" && (b[3] == '\x34' || b[3] == '\x33')) return format::idf;
    size_t slash = filename.rfind('/');
    std::string_view base = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
    size_t dot = base.rfind('.');
    std::string ext;
    if (dot != std::string_view::npos && dot > 0)
        for (char c : base.substr(dot + 1)) ext += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (!textextension(ext) && bsaveheader(b)) return format::bsave;
    if (auto s = readsauce(b)) {
        const sauce &r = s->record;
        if (r.datatype == 5) return format::bin;
        if (r.datatype == 6) return format::xb;
        if (r.datatype == 1) {
            if (r.filetype == 4) return format::pcboard;
            if (r.filetype == 5) return format::avatar;
            return format::ans;
        }
    }
    if (!ext.empty()) {
        for (const entry &e : table)
            if (hasextension(e, ext)) return e.f;
        if (ext == "txt") return lookslikeutf8(b) ? format::utf8 : format::ans;
    }
    if (lookslikeutf8(b)) return format::utf8;
    if (guessed) *guessed = true;
    return format::ans;
}

bool lookslikebinary(std::string_view b) {
    size_t n = std::min<size_t>(b.size(), 4096);
    size_t odd = 0;
    for (size_t i = 0; i < n; i++) {
        uint8_t c = static_cast<uint8_t>(b[i]);
        // what ANSI art holds below 20h: line ends, tab, form feed,
        // backspace, ESC, the end-of-file mark
        bool used = c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\b' || c == 0x1B || c == 0x1A;
        if (c < 0x20 && !used) odd++;
    }
    return odd * 10 > n;
}

std::string_view textpart(std::string_view art) {
    size_t sub = art.find('\x1a');
    return sub == std::string_view::npos ? art : art.substr(0, sub);
}

canvas textcanvas(const sauce *record, const importoptions &o) {
    int width = PAGECOLS;
    if (o.width > 0)
        width = o.width;
    else if (record && (record->datatype == 1 || record->datatype == 0) && record->tinfo1 > 0)
        width = record->tinfo1;
    canvas c(width);
    c.ice = record && record->ice();
    return c;
}

std::string importart(std::string_view bytes, format f, const importoptions &o, canvas &out) {
    std::optional<saucefound> s = readsauce(bytes);
    std::string_view art = s ? bytes.substr(0, s->artend) : bytes;
    const sauce *record = s ? &s->record : nullptr;
    canvas c;
    std::string error = of(f).read(art, record, o, c);
    if (!error.empty()) return error;
    if (record) {
        c.title = record->title;
        c.author = record->author;
        c.group = record->group;
        c.date = record->date;
        if (!record->font.empty() && record->font.rfind("IBM VGA", 0) != 0)
            c.lose("font \"" + record->font + "\" not kept: shown in the VGA font");
    }
    c.finish();
    out = std::move(c);
    return "";
}

} // namespace drift
