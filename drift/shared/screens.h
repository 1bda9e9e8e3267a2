// The screens a viewer shows: each pair's picture with its document window
// drawn by the engine itself on the headless console, at the top lines a
// reader reaches with the keys.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace drift {

struct screen {
    std::array<unsigned char, 4000> cells{};  // character, attribute; 80x25
    bool ice = false;  // attribute bit 7 is a bright background, not blink
    std::string pair;  // the picture's path
    int page = 1;      // the page PgDn counts (1 = the first)
    int top = 1;       // the document line at the window's top (1 = the first)
};

// The first page, the page PgDn reaches (n), a top line (n), every page.
enum class which { first, pgdn, top, all };

struct screenrequest {
    bool vespin = false;       // vespin's drawing and page ends, else lumora's
    bool pictureonly = false;  // the picture without the window
    which pick = which::first;
    int n = 1;  // the page or the top line, from 1
};

// The picture paths that the patterns name, in the viewers' order (each
// pattern's matches sorted by name; NAME, NAME.DEB and NAME.* all name
// the pair NAME). False with a message when a pattern names none. Like the
// viewers, a pattern gives at most 60 pairs; note says so when one did.
bool findpairs(const std::vector<std::string> &patterns, std::vector<std::string> &pairs,
               std::string &error, std::string *note = nullptr);

// Why a picture the patterns found cannot be read as one ("is a
// directory", "3 bytes, a picture needs 4007", "No such file or
// directory"), or empty when it can.
std::string picturefault(const std::string &deb);

// Why a pattern without wildcards found no pair when its NAME.DEB is
// there all the same ("P.DEB: is a directory"); empty otherwise.
std::string whynopair(const std::string &pattern);

// Why an export may not write to out: a name ending in .DEB or .DET,
// which would pass for a pair's own file, or one of the pairs' own files
// (either of a pair, by its DOS name). Empty when it may.
std::string notaninput(const std::string &out, const std::vector<std::string> &pairs);

// The screens of the pairs in order, as a reader meets them going through
// the show: PgDn from the first page (or Down, for a top line), then the
// next pair. False with a message when a pair cannot be read or has no
// such page.
bool makescreens(const std::vector<std::string> &pairs, const screenrequest &request,
                 std::vector<screen> &out, std::string &error);

} // namespace drift
