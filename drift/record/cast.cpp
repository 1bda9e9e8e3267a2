// The asciicast sink: the terminal presenter's 16-colour bytes for each
// frame, markers between them, and a header whose theme holds the VGA
// palette, so that a player shows the exact colours. Events go to the
// file as they come; the header's duration, known only at the end, is
// written into room kept for it.
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "shared/pagetext.h"
#include "record/record.h"
#include "shared/render.h"
#include "tty.h"

namespace drift {

namespace {

// Seconds with every microsecond kept.
std::string seconds(int64_t us) {
    char text[32];
    int n = snprintf(text, sizeof text, "%" PRId64 ".%06" PRId64, us / 1000000, us % 1000000);
    // without the zeros that say nothing, as asciinema writes them
    while (n > 0 && text[n - 1] == '0' && text[n - 2] != '.') text[--n] = 0;
    return text;
}

// The 16 colours in ANSI order (black, red, green, brown, blue, magenta,
// cyan, white, then the bright eight), as SGR 30-37 and 90-97 name them.
std::string palette() {
    static const int vgaof[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::string out;
    for (int i = 0; i < 16; i++) {
        const uint8_t *rgb = vgapalette[vgaof[i % 8] + (i / 8) * 8];
        char text[8];
        snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
        if (i) out += ':';
        out += text;
    }
    return out;
}

// A JSON string with the two-byte escapes where JSON has them (\n for
// \u000a): the presenter's bytes are full of line ends and backspaces.
std::string shortjson(std::string_view s) {
    std::string full = jsonstring(s), out;
    out.reserve(full.size());
    for (size_t i = 0; i < full.size(); i++) {
        if (full[i] != '\\' || i + 1 >= full.size()) {
            out += full[i];
            continue;
        }
        static const char *const shorter[][2] = {{"u0008", "b"}, {"u0009", "t"}, {"u000a", "n"},
                                                 {"u000c", "f"}, {"u000d", "r"}};
        const char *with = nullptr;
        for (const auto &k : shorter)
            if (full.compare(i + 1, 5, k[0]) == 0) with = k[1];
        out += '\\';
        if (with) {
            out += with;
            i += 5;
        } else {
            out += full[++i];
        }
    }
    return out;
}

// Room in the header for the duration: seconds of up to seven digits
// and six decimals, padded with spaces (JSON's whitespace).
constexpr size_t DURATIONROOM = 14;

class cast : public sink {
public:
    cast(const castinfo &i, output &o) : info(i), out(o), pr(con::tty::colours::ansi16) {
        std::string head = "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": " +
                           std::to_string(info.timestamp) + ", \"duration\": ";
        durationat = head.size();
        head += std::string(DURATIONROOM, ' ') + ", \"title\": " + shortjson(info.title) +
                ", \"env\": {\"TERM\": \"xterm-256color\"}, \"theme\": {\"fg\": \"#aaaaaa\", \"bg\": \"#000000\", "
                "\"palette\": \"" +
                palette() + "\"}}\n";
        out.write(head);
    }

    void frame(const still &s, int64_t us) override {
        con::frame f{s.cells.data(), 1, 1, false, !s.ice, false, 0};
        std::string_view bytes = pr.render(f, us);
        if (bytes.empty()) return;
        out.write("[" + seconds(us) + ", \"o\", " + shortjson(bytes) + "]\n");
        last = us;
    }
    void marker(int64_t us, const std::string &label) override {
        out.write("[" + seconds(us) + ", \"m\", " + shortjson(label) + "]\n");
    }
    bool finish(int64_t endus, std::string &error) override {
        std::string d = seconds(endus);
        if (d.size() > DURATIONROOM) {
            error = "a recording longer than " + std::to_string(9999999) + " seconds";
            return false;
        }
        // players end at the last event: one at the end shows the last hold
        if (endus > last) out.write("[" + d + ", \"o\", \"\"]\n");
        out.writeat(durationat, d);
        return out.good(error);
    }

private:
    castinfo info;
    output &out;
    con::tty::presenter pr;
    size_t durationat = 0;
    int64_t last = 0;
};

} // namespace

std::unique_ptr<sink> castsink(const castinfo &info, output &out) { return std::make_unique<cast>(info, out); }

bool blinkvisible(int64_t us) { return (us / con::tty::BLINKHALF) % 2 == 0; }

bool blinks(const still &s) {
    if (s.ice) return false;
    for (size_t i = 1; i < s.cells.size(); i += 2)
        if (s.cells[i] & 0x80) return true;
    return false;
}

} // namespace drift
