// The asciicast sink: the terminal presenter's 16-colour bytes for each
// frame, markers between them, and a header whose theme holds the VGA
// palette, so that a player shows the exact colours.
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
    snprintf(text, sizeof text, "%" PRId64 ".%06" PRId64, us / 1000000, us % 1000000);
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

class cast : public sink {
public:
    explicit cast(const castinfo &i) : info(i), pr(con::tty::colours::ansi16) {}

    void frame(const still &s, int64_t us) override {
        con::frame f{s.cells.data(), 1, 1, false, !s.ice, false, 0};
        std::string_view bytes = pr.render(f, us);
        if (bytes.empty()) return;
        events += "[" + seconds(us) + ", \"o\", " + jsonstring(bytes) + "]\n";
    }
    void marker(int64_t us, const std::string &label) override {
        events += "[" + seconds(us) + ", \"m\", " + jsonstring(label) + "]\n";
    }
    bool finish(int64_t endus, std::string &bytes, std::string &) override {
        bytes = "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": " + std::to_string(info.timestamp) +
                ", \"duration\": " + seconds(endus) + ", \"title\": " + jsonstring(info.title) +
                ", \"env\": {\"TERM\": \"xterm-256color\"}, \"theme\": {\"fg\": \"#aaaaaa\", \"bg\": \"#000000\", "
                "\"palette\": \"" +
                palette() + "\"}}\n";
        bytes += events;
        return true;
    }

private:
    castinfo info;
    con::tty::presenter pr;
    std::string events;
};

} // namespace

std::unique_ptr<sink> castsink(const castinfo &info) { return std::make_unique<cast>(info); }

bool blinkvisible(int64_t us) { return (us / con::tty::BLINKHALF) % 2 == 0; }

bool blinks(const still &s) {
    if (s.ice) return false;
    for (size_t i = 1; i < s.cells.size(); i += 2)
        if (s.cells[i] & 0x80) return true;
    return false;
}

} // namespace drift
