/*
 * Turns asciicast, GIF and WebP recordings back into plain values a test can compare, and works
 * out the screen that a block of cells should give. Cast bytes are split into lines, each line
 * goes through a recursive descent JSON parser, and the time is taken from the number's text, not
 * its double. Both image readers fill the same struct with one whole picture per frame and an end
 * time for each, and report a failed open or decode in its error member.
 */
#include "recordfiles.h"

#include <cctype>
#include <cstring>
#include <gif_lib.h>
#include <webp/demux.h>

#include "support.h"
#include "tty.h"

namespace recordtest {

namespace {


// The text is held by reference, so it must outlive the parser. The methods share the cursor i: on
// success it stands just past what was read, on failure near the offending byte.
struct parser {
    const std::string &s;
    size_t i = 0;
    std::string error;

    void space() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) i++;
    }
    // The first reason wins. When a key holds a bad escape, str() records that, and the "no key"
    // its caller then reports changes nothing.
    bool fail(const std::string &why) {
        if (error.empty()) error = why + " at byte " + std::to_string(i);
        return false;
    }
    // Callers pass no surrogates and nothing above 0x10FFFF, so four bytes are enough. U+00E9
    // takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
    void utf8(uint32_t u, std::string &out) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | u >> 6);
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | u >> 12);
            out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | u >> 18);
            out += static_cast<char>(0x80 | (u >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    bool hex4(uint32_t &u) {
        if (i + 4 > s.size()) return fail("short \\u");
        u = 0;
        for (int k = 0; k < 4; k++) {
            char c = s[i++];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return fail("bad \\u");
            u = u << 4 | static_cast<uint32_t>(d);
        }
        return true;
    }
    // Expects i on the opening quote and appends the decoded text to out. A failure can leave out
    // partly filled.
    bool str(std::string &out) {
        if (s[i] != '"') return fail("no string");
        i++;
        while (i < s.size() && s[i] != '"') {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x20) return fail("raw control in a string");
            if (c == '\\') {
                if (++i >= s.size()) return fail("cut escape");
                char e = s[i++];
                const char *from = "\"\\/bfnrt", *to = "\"\\/\b\f\n\r\t";
                // strchr also finds the terminating NUL of from, so the test of e keeps a
                // backslash before a NUL byte from passing as an escape.
                if (const char *p = strchr(from, e); p && e) {
                    out += to[p - from];
                } else if (e == 'u') {
                    uint32_t u;
                    if (!hex4(u)) return false;
                    // Code points past 0xFFFF arrive as two escapes, high half first. D83D DE00
                    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    if (u >= 0xD800 && u < 0xDC00) {
                        uint32_t lo;
                        if (i + 2 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return fail("lone surrogate");
                        i += 2;
                        if (!hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return fail("bad surrogate");
                        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (u >= 0xDC00 && u <= 0xDFFF) {
                        return fail("lone surrogate");
                    }
                    utf8(u, out);
                } else {
                    return fail("bad escape");
                }
                continue;
            }
            // raw bytes must be well-formed UTF-8
            size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            // Length 0 means c cannot begin a character, a stray 0x80 for one. The size test has
            // to come before the loop, which reads s[i + k] unchecked.
            if (!len || i + len > s.size()) return fail("bad UTF-8");
            for (size_t k = 1; k < len; k++)
                if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return fail("bad UTF-8");
            out.append(s, i, len);
            i += len;
        }
        if (i >= s.size()) return fail("unterminated string");
        i++;
        return true;
    }
    // Skips white space before the value but not after it, so each caller does that before looking
    // at the next byte. Arrays and objects recurse once per member.
    bool value(json &v) {
        space();
        if (i >= s.size()) return fail("no value");
        char c = s[i];
        if (c == '{' || c == '[') {
            bool object = c == '{';
            char close = object ? '}' : ']';
            v.type = object ? json::object : json::array;
            i++;
            space();
            // An empty container has to end here, because the loop below demands a member each
            // time round. That is also why "[1,]" fails: after the comma a value must follow.
            if (i < s.size() && s[i] == close) return ++i, true;
            for (;;) {
                json *member = nullptr;
                if (object) {
                    space();
                    std::string k;
                    if (i >= s.size() || !str(k)) return fail("no key");
                    space();
                    if (i >= s.size() || s[i++] != ':') return fail("no colon");
                    member = &v.fields[k];
                } else {
                    // A later emplace_back may move the items, so the pointer is taken afresh for
                    // each member and not used after its value is read.
                    member = &v.items.emplace_back();
                }
                if (!value(*member)) return false;
                space();
                if (i < s.size() && s[i] == ',') {
                    i++;
                    continue;
                }
                if (i < s.size() && s[i] == close) return ++i, true;
                return fail(object ? "bad object" : "bad array");
            }
        }
        if (c == '"') {
            v.type = json::string;
            return str(v.text);
        }
        // compare() clips at the end of the text, so a cut "tru" simply does not match. "truex"
        // matches and leaves the x for the caller to reject.
        for (const char *word : {"true", "false", "null"})
            if (s.compare(i, strlen(word), word) == 0) {
                v.type = word[0] == 'n' ? json::null : json::boolean;
                v.b = word[0] == 't';
                i += strlen(word);
                return true;
            }
        // The JSON grammar is walked by hand because stod alone would also take forms such as
        // "inf", hex or a leading plus.
        size_t start = i;
        if (i < s.size() && s[i] == '-') i++;
        if (i >= s.size() || !isdigit(static_cast<unsigned char>(s[i]))) return fail("bad number");
        // "0", "-0" and "0.5" pass, "01" does not.
        if (s[i] == '0' && i + 1 < s.size() && isdigit(static_cast<unsigned char>(s[i + 1]))) return fail("leading zero");
        while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) i++;
        if (i < s.size() && s[i] == '.') {
            i++;
            if (i >= s.size() || !isdigit(static_cast<unsigned char>(s[i]))) return fail("bad fraction");
            while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) i++;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            i++;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
            if (i >= s.size() || !isdigit(static_cast<unsigned char>(s[i]))) return fail("bad exponent");
            while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) i++;
        }
        v.type = json::number;
        // The digits are kept as written since micros() works from them.
        v.text = s.substr(start, i - start);
        v.n = std::stod(v.text);
        return true;
    }
};

} // namespace

// No double is involved, so nothing is rounded. "1.25" splits into 1 and "25", padded to "250000",
// giving 1250000; without a dot the fraction is all zeros. Digits past the sixth are cut off.
int64_t micros(const std::string &t) {
    size_t dot = t.find('.');
    std::string part = dot == std::string::npos ? "" : t.substr(dot + 1);
    while (part.size() < 6) part += '0';
    return std::stoll(t.substr(0, dot)) * 1000000 + std::stoll(part.substr(0, 6));
}

bool parsejson(const std::string &text, json &out, std::string &error) {
    parser p{text, 0, {}};
    // Starts from an empty value, as the parser fills members without clearing them first.
    out = json();
    bool ok = p.value(out);
    p.space();
    // value() stops after one value, so "1 2" is caught only here.
    if (ok && p.i != text.size()) ok = p.fail("text after the value");
    error = p.error;
    return ok;
}

// A bad line adds a fault and reading goes on, so one call reports the faults of the whole file.
// Lines count from 1, bad ones included.
cast readcast(const std::string &bytes) {
    cast c;
    size_t at = 0;
    int line = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        // The unfinished line is still parsed; end + 1 then lies past the size and ends the loop.
        if (end == std::string::npos) {
            c.faults.push_back("the last line has no line end");
            end = bytes.size();
        }
        std::string text = bytes.substr(at, end - at);
        at = end + 1;
        line++;
        json v;
        std::string error;
        if (!parsejson(text, v, error)) {
            c.faults.push_back("line " + std::to_string(line) + ": " + error);
            continue;
        }
        if (line == 1) {
            c.header = v;
            continue;
        }
        // The size test guards the lookups after it, because items.at() throws when out of range.
        if (v.type != json::array || v.items.size() != 3 || v[0].type != json::number || v[1].type != json::string ||
            v[2].type != json::string) {
            c.faults.push_back("line " + std::to_string(line) + ": not [time, code, data]");
            continue;
        }
        event e{micros(v[0].text), v[1].text, v[2].text};
        // Equal times are fine. An event that goes back is kept and becomes the mark for the next
        // one: 5, 3, 4 gives one fault, not two.
        if (!c.events.empty() && e.us < c.events.back().us) c.faults.push_back("line " + std::to_string(line) + ": time goes back");
        c.events.push_back(e);
    }
    return c;
}

vt::screen expected(const unsigned char *cells, bool ice) {
    // VGA has blue in bit 0 and red in bit 2, ANSI the other way round, so the table swaps those
    // bits. Attribute 1Eh gives foreground 3 + 8 = 11 and background 4.
    static const int ansiof[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    vt::screen s;
    for (int i = 0; i < 2000; i++) {
        unsigned char ch = cells[2 * i], a = cells[2 * i + 1];
        vt::cell &x = s.grid[static_cast<size_t>(i)];
        x.ch = con::tty::cp437[ch];
        x.fg = ansiof[a & 7] + (a & 8);
        // Without ice the top bit means blink and must not reach the colour: 9Eh has background 4,
        // with ice 4 + 8 = 12.
        int bg = ice ? a >> 4 : (a >> 4) & 7;
        x.bg = ansiof[bg & 7] + (bg & 8);
    }
    return s;
}

animation readgif(const std::string &path) {
    animation a;
    int err = 0;
    GifFileType *g = DGifOpenFileName(path.c_str(), &err);
    if (!g) {
        a.error = "cannot open";
        return a;
    }
    if (DGifSlurp(g) != GIF_OK) {
        a.error = "cannot decode";
        DGifCloseFile(g, &err);
        return a;
    }
    a.width = g->SWidth;
    a.height = g->SHeight;
    std::vector<uint32_t> pal;
    if (g->SColorMap)
        for (int i = 0; i < g->SColorMap->ColorCount; i++) {
            const GifColorType &c = g->SColorMap->Colors[i];
            pal.push_back(static_cast<uint32_t>(c.Red << 16 | c.Green << 8 | c.Blue));
        }
    a.palette = pal;
    // Frames are drawn over one canvas that begins in the background colour; the modulo keeps a
    // background index beyond the palette in range.
    std::vector<uint32_t> canvas(static_cast<size_t>(a.width * a.height),
                                 pal.empty() ? 0 : pal[static_cast<size_t>(g->SBackGroundColor) % pal.size()]);
    int64_t cs = 0;
    // Looks for the application block and the data block right after it, hence k + 1. The bytes 1,
    // 0, 0 are a loop count of zero, which means forever; a finite count leaves loops false.
    auto netscape = [&](const ExtensionBlock *blocks, int count) {
        for (int k = 0; k + 1 < count; k++)
            if (blocks[k].Function == APPLICATION_EXT_FUNC_CODE && blocks[k].ByteCount == 11 &&
                memcmp(blocks[k].Bytes, "NETSCAPE2.0", 11) == 0 && blocks[k + 1].ByteCount == 3 &&
                blocks[k + 1].Bytes[0] == 1 && blocks[k + 1].Bytes[1] == 0 && blocks[k + 1].Bytes[2] == 0)
                a.loops = true;
    };
    // giflib keeps extensions with the image they precede, and those after the last image on the
    // file, so both places are searched.
    netscape(g->ExtensionBlocks, g->ExtensionBlockCount);
    for (int i = 0; i < g->ImageCount; i++) {
        const SavedImage &im = g->SavedImages[i];
        netscape(im.ExtensionBlocks, im.ExtensionBlockCount);
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(g, i, &gcb);
        // One frame with another disposal, or with none given, clears the flag. Nothing is
        // disposed of between frames here, so the pictures rely on it staying true.
        if (gcb.DisposalMode != DISPOSE_DO_NOT) a.disposalkept = false;
        if (im.ImageDesc.ColorMap) a.localpalettes = true;
        const GifImageDesc &d = im.ImageDesc;
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++) {
                int px = d.Left + x, py = d.Top + y;
                if (px >= a.width || py >= a.height) continue;
                int v = im.RasterBits[y * d.Width + x];
                // the transparent index leaves what was there
                if (v == gcb.TransparentColor) continue;
                // An index outside the global palette becomes 0xFFFFFFFF, which no 0xRRGGBB colour
                // equals, so it shows up in a comparison.
                canvas[static_cast<size_t>(py * a.width + px)] = static_cast<size_t>(v) < pal.size() ? pal[static_cast<size_t>(v)] : 0xFFFFFFFF;
            }
        // Stores a copy, as the next frame draws on over the same canvas.
        a.frames.push_back(canvas);
        a.delays.push_back(gcb.DelayTime);
        cs += gcb.DelayTime;
        // Ends add up: delays of 5 and 7 centiseconds give 50 and 120 ms.
        a.endms.push_back(cs * 10);
    }
    DGifCloseFile(g, &err);
    return a;
}

animation readwebp(const std::string &path) {
    animation a;
    std::string bytes = testing_support::slurp(path);
    // Points into bytes without copying, so bytes must live until the decoder is deleted.
    WebPData data{reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions o;
    if (!WebPAnimDecoderOptionsInit(&o)) {
        a.error = "no decoder";
        return a;
    }
    o.color_mode = MODE_RGBA;
    WebPAnimDecoder *dec = WebPAnimDecoderNew(&data, &o);
    if (!dec) {
        a.error = "cannot decode";
        return a;
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(dec, &info);
    a.width = static_cast<int>(info.canvas_width);
    a.height = static_cast<int>(info.canvas_height);
    // libwebp gives 0 for an endless loop.
    a.loops = info.loop_count == 0;
    while (WebPAnimDecoderHasMoreFrames(dec)) {
        uint8_t *buf = nullptr;
        int ts = 0;
        if (!WebPAnimDecoderGetNext(dec, &buf, &ts)) {
            a.error = "a frame does not decode";
            // Leaves the loop instead of returning, so the decoder is still freed and the frames
            // read so far are kept.
            break;
        }
        // buf belongs to the decoder and holds only until its next call, so the pixels are copied
        // out, without their alpha.
        std::vector<uint32_t> f(static_cast<size_t>(a.width * a.height));
        for (size_t k = 0; k < f.size(); k++)
            f[k] = static_cast<uint32_t>(buf[4 * k] << 16 | buf[4 * k + 1] << 8 | buf[4 * k + 2]);
        a.frames.push_back(std::move(f));
        // The timestamp is already the frame's end in milliseconds, so nothing is summed as for a
        // GIF.
        a.endms.push_back(ts);
    }
    WebPAnimDecoderDelete(dec);
    return a;
}

} // namespace recordtest
