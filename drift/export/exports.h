// The export formats: each turns screens into a file's bytes.
#pragma once

#include <string>
#include <vector>

#include "shared/font.h"
#include "shared/render.h"
#include "shared/screens.h"

namespace drift {

// drift export: screens of a show as PNG, PDF, HTML, ANSI or text files.
int cmdexport(const std::vector<std::string> &args);

struct exportinfo {
    std::string title, author, group;  // UTF-8, empty when not given
    fontface face = fontface::vga9;
    look shape;
    bool truecolor = false, plain = false;
};

// One screen as a 16-colour paletted PNG with the title, author and group
// as text chunks.
bool pngfile(const screen &s, const font &f, const exportinfo &info, std::string &bytes,
             std::string &error);
// Each screen a PNG, as pngfile makes it, encoded on several threads.
bool pngfiles(const std::vector<screen> &screens, const font &f, const exportinfo &info,
              std::vector<std::string> &bytes, std::string &error);
// Every screen a page of its own.
bool pdffile(const std::vector<screen> &screens, const font &f, const exportinfo &info,
             std::string &bytes, std::string &error);
// One self-contained page; fontbytes is the TrueType file it embeds.
std::string htmlfile(const std::vector<screen> &screens, const exportinfo &info,
                     const std::string &fontbytes);
// ANSI art and raw cells, each ending in a SAUCE record. replaced counts
// the cells whose character ANSI cannot hold (tab, line ends, end of file)
// and that show the nearest glyph it can.
std::string ansfile(const screen &s, const exportinfo &info, int &replaced);
std::string binfile(const screen &s, const exportinfo &info);
// UTF-8 text as code page 437, for SAUCE fields: the nearest character
// where it has no exact one, else '?' (counted in unknown when given).
std::string cp437text(std::string_view text, uint64_t *unknown = nullptr);

// Text with colour codes for a terminal.
std::string txtfile(const screen &s, const exportinfo &info);

} // namespace drift
