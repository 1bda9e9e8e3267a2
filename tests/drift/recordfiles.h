// What the record tests read back: an asciicast parsed as JSON and
// replayed through the terminal model, a GIF through giflib's decoder and
// an animated WebP through libwebp's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../platform/ttyvt.h"

namespace recordtest {

// A JSON value; strict: a document that is not JSON fails to parse.
struct json {
    enum kind { null, boolean, number, string, array, object } type = null;
    bool b = false;
    double n = 0;
    std::string text; // a number as written, or the string's UTF-8
    std::vector<json> items;
    std::map<std::string, json> fields;
    // a missing field reads as null, as a chain of lookups wants
    const json &operator[](const std::string &k) const {
        static const json none;
        auto f = fields.find(k);
        return f == fields.end() ? none : f->second;
    }
    const json &operator[](size_t i) const { return items.at(i); }
};
// False with where it stopped when text is not one whole JSON value.
bool parsejson(const std::string &text, json &out, std::string &error);

// Microseconds of seconds written as a JSON number, exactly.
int64_t micros(const std::string &seconds);

struct event {
    int64_t us;       // the time as written, in microseconds
    std::string code; // "o", "m", ...
    std::string data;
};
struct cast {
    json header;
    std::vector<event> events;
    std::vector<std::string> faults; // lines that are not what a cast holds
};
cast readcast(const std::string &bytes);

// The terminal's screen as the presenter should have left it for 4000
// bytes of cells (character, attribute): code page 437 glyphs, VGA
// colours by ANSI number, blinking cells in their visible phase.
vt::screen expected(const unsigned char *cells, bool ice);
// Where two screens differ, cell for cell; empty when they look alike.
using vt::celldiffer;

// A decoded animation: each frame's whole picture (0xRRGGBB) and when it
// ends, in milliseconds from the start.
struct animation {
    int width = 0, height = 0;
    std::vector<std::vector<uint32_t>> frames;
    std::vector<int64_t> endms;
    // GIF only
    std::vector<uint32_t> palette; // the global one
    std::vector<int> delays;       // centiseconds
    bool localpalettes = false, loops = false, disposalkept = true;
    std::string error;
};
animation readgif(const std::string &path);
animation readwebp(const std::string &path);

} // namespace recordtest
