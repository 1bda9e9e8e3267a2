/*
 * Turns bytes and text into forms that can sit inside HTML or JSON. Each function builds a new
 * string in one pass and keeps no state. The two JSON functions share one escaper and differ only
 * in how they write a byte that is not valid UTF-8.
 */
#include "shared/pagetext.h"

#include <cstdint>
#include <cstdio>

#include "shared/unicode.h"

namespace drift {

std::string base64(std::string_view in) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended over its
        // neighbours.
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(in[i]) << 16 |
                                           static_cast<unsigned char>(in[i + 1]) << 8 |
                                           static_cast<unsigned char>(in[i + 2]));
        for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
    }
    // One or two bytes are left over. "M" becomes "TQ==" and "Ma" becomes "TWE=", so the length
    // stays a multiple of four.
    if (i < in.size()) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(in[i]) << 16);
        if (i + 1 < in.size()) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[i + 1]) << 8);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < in.size() ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string htmltext(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

std::string quoted(std::string_view s, bool surrogates) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        uint8_t c = static_cast<uint8_t>(s[i]);
        char buf[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            i++;
        } else if (c < 0x20 || c == 0x7F) {
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            i++;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            i++;
        } else {
            size_t start = i;
            bool valid;
            // nextutf8 moves i forward, so start is kept to copy the whole character as it stood.
            nextutf8(s, i, valid);
            if (valid) {
                out.append(s.substr(start, i - start));
            } else {
                snprintf(buf, sizeof buf, surrogates ? "\\udc%02x" : "\\u%04x", c);
                out += buf;
            }
        }
    }
    return out + "\"";
}

} // namespace

std::string jsonstring(std::string_view s) { return quoted(s, false); }

std::string jsonbytes(std::string_view s) { return quoted(s, true); }

} // namespace drift
