// The art formats drift reads, how a file's format is found, and the one
// entry point that reads any of them into a canvas.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/canvas.h"
#include "import/image.h"

namespace drift {

enum class format { ans, bin, bsave, xb, adf, idf, pcboard, avatar, utf8 };

// The --format names: "ans", "bin", "bsave", "xb", "adf", "idf", "pcboard",
// "avatar", "utf8".
std::optional<format> formatnamed(std::string_view name);
const char *formatname(format f);

// The format of a file from its bytes and name: the XBin and iCEDraw
// signatures; a BSAVE header (FDh, segment B800h or B000h, offset 0, a
// length that fits) unless the name has a text format's extension (.ans
// .asc .nfo .diz .txt); the SAUCE types; the extension; UTF-8 text; else
// ANSI, and then guessed is set: nothing pointed to a format.
format detect(std::string_view bytes, std::string_view filename, bool *guessed = nullptr);

// Whether more than a tenth of the first 4 KB are NULs or control
// characters ANSI art does not use: a program or data, not art.
bool lookslikebinary(std::string_view bytes);

struct importoptions {
    // columns of the canvas where the format leaves them open (ANSI, BIN,
    // PCBoard, Avatar, UTF-8); 0: SAUCE's or the format's default
    int width = 0;
    // how an ordinary image is drawn, and the kind --format names
    imageoptions image;
    std::optional<imagekind> imageformat;
};

// Reads art of format f. On success the canvas holds the art, its SAUCE
// fields and iCE flag, and its loss report (finished), and the result is
// empty; otherwise the result says why the bytes are not art of that
// format ("not an XBin file: ..."). Never more than a bounded canvas.
std::string importart(std::string_view bytes, format f, const importoptions &options, canvas &out);

// The art file at path read as drift import reads it: its format found
// from its bytes and name unless f is given; an image (by its signature,
// or by its name when it has none) drawn as a picture. Empty on success, else the
// message ("PATH: reason").
std::string readart(const std::string &path, std::optional<format> f, const importoptions &options, canvas &out);
// What was lost, as drift import says it on standard error ("PATH: ...").
void reportlosses(const std::string &path, const std::vector<loss> &losses);

} // namespace drift
