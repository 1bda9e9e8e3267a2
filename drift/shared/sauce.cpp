/*
 * Reads a SAUCE record from the end of a file's bytes and builds one to append. readsauce takes
 * each value from a fixed offset within the last 128 bytes, then looks in front of them for the
 * comment block to find where the art ends. buildsauce has no offsets: it appends the fields one
 * after another, so the order and width of its calls are the format and must match what readsauce
 * expects.
 */
#include "shared/sauce.h"

#include <ctime>

namespace drift {

namespace {

// Low byte first: 90h 01h reads as 0190h, 400. The casts keep a byte above 7Fh from being
// sign-extended, and the caller must know that both bytes exist.
uint16_t u16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

uint32_t u32(std::string_view b, size_t at) {
    return static_cast<uint32_t>(u16(b, at)) | static_cast<uint32_t>(u16(b, at + 2)) << 16;
}

// A padded character field: up to a NUL, trailing spaces dropped.
std::string field(std::string_view b, size_t at, size_t len) {
    std::string_view f = b.substr(at, len);
    size_t nul = f.find('\0');
    if (nul != std::string_view::npos) f = f.substr(0, nul);
    while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
    return std::string(f);
}

// Adds exactly len bytes, cutting a long value and padding a short one, so the fields after it
// stay in place.
void putfield(std::string &out, std::string_view value, size_t len, char pad) {
    std::string f(value.substr(0, len));
    f.resize(len, pad);
    out += f;
}

void put16(std::string &out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string &out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

} // namespace

std::optional<saucefound> readsauce(std::string_view b) {
    if (b.size() < SAUCEBYTES) return std::nullopt;
    size_t at = b.size() - SAUCEBYTES;
    if (b.substr(at, 5) != "SAUCE") return std::nullopt;
    saucefound f;
    sauce &s = f.record;
    s.title = field(b, at + 7, 35);
    s.author = field(b, at + 42, 20);
    s.group = field(b, at + 62, 20);
    s.date = field(b, at + 82, 8);
    s.filesize = u32(b, at + 90);
    s.datatype = static_cast<uint8_t>(b[at + 94]);
    s.filetype = static_cast<uint8_t>(b[at + 95]);
    s.tinfo1 = u16(b, at + 96);
    s.tinfo2 = u16(b, at + 98);
    s.tinfo3 = u16(b, at + 100);
    s.tinfo4 = u16(b, at + 102);
    size_t lines = static_cast<uint8_t>(b[at + 104]);
    s.tflags = static_cast<uint8_t>(b[at + 105]);
    s.font = field(b, at + 106, 22);
    f.artend = at;
    // the comment block counts only when it is where the record says
    size_t block = 5 + lines * COMMENTBYTES;
    // Three comments make a block of 5 + 3 * 64 = 197 bytes. The size test comes first because at
    // - block is unsigned and would wrap. Without the block, the comments stay empty and the art
    // ends at the record.
    if (lines > 0 && at >= block && b.substr(at - block, 5) == "COMNT") {
        for (size_t i = 0; i < lines; i++) s.comments.push_back(field(b, at - block + 5 + i * COMMENTBYTES, COMMENTBYTES));
        f.artend = at - block;
    }
    if (f.artend > 0 && b[f.artend - 1] == '\x1a') f.artend--;
    return f;
}

std::string buildsauce(const sauce &s) {
    std::string out;
    // The count is stored in a single byte of the record, hence 255.
    size_t lines = s.comments.size() > 255 ? 255 : s.comments.size();
    if (lines) {
        out += "COMNT";
        for (size_t i = 0; i < lines; i++) putfield(out, s.comments[i], COMMENTBYTES, ' ');
    }
    // The widths add up to 128: 7 + 35 + 20 + 20 + 8 = 90, the size to 94, two type bytes and four
    // 16-bit values to 104, count and flags to 106, and the font's 22.
    out += "SAUCE00";
    putfield(out, s.title, 35, ' ');
    putfield(out, s.author, 20, ' ');
    putfield(out, s.group, 20, ' ');
    putfield(out, s.date, 8, ' ');
    put32(out, s.filesize);
    out += static_cast<char>(s.datatype);
    out += static_cast<char>(s.filetype);
    put16(out, s.tinfo1);
    put16(out, s.tinfo2);
    put16(out, s.tinfo3);
    put16(out, s.tinfo4);
    out += static_cast<char>(lines);
    out += static_cast<char>(s.tflags);
    // NUL-terminated: at most 21 characters
    putfield(out, std::string_view(s.font).substr(0, 21), 22, '\0');
    return out;
}

// The day is taken in UTC, so it can differ from the local date.
std::string sauceday() {
    time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    char buf[16];
    strftime(buf, sizeof buf, "%Y%m%d", &t);
    return buf;
}

} // namespace drift
