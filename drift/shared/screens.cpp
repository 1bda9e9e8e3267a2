// The engine draws the screens into the headless console's video memory
// exactly as in a viewer; the window's colour state (lumora's ANSI codes)
// carries from page to page and pair to pair as it does there.
#include "shared/screens.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "engine.h"
#include "headless.h"
#include "shared/words.h"

namespace drift {

namespace {

std::string detpath(const std::string &deb) {
    char path[MAXPATH];
    pairpath(path, deb.c_str(), ".DET");
    return path;
}

// The last top line the keys reach, as each viewer bounds it.
int16_t lasttop(bool vespin) {
    // With 50 lines and a 20-row window the last top is 30 for lumora and 29 for vespin. A
    // document shorter than the window comes out negative and is held at 0.
    int16_t maxtop = held(static_cast<int32_t>(linecount) - winrows - (vespin ? 1 : 0));
    return maxtop < 0 ? 0 : maxtop;
}

// With maxtop 30, a top of 40 becomes 30 and -5 becomes 0. maxtop must not be negative, which
// lasttop sees to.
int16_t bounded(int32_t top, int16_t maxtop) {
    int16_t t = held(top);
    if (t < 0) t = 0;
    if (t >= maxtop) t = maxtop;
    return t;
}

// Copies the cells out of video memory, because the next drawpage draws over them. top counts from
// 0 here and from 1 in the stored screen.
void capture(std::vector<screen> &out, const std::string &pair, int page, int16_t top) {
    screen s;
    std::copy(videobuf, videobuf + IMAGEBYTES, s.cells.begin());
    s.ice = blinkflag != 0;
    s.pair = pair;
    s.page = page;
    s.top = top + 1;
    out.push_back(s);
}

// One pair from its first page to the chosen screens.
bool walk(const std::string &pair, const screenrequest &request, std::vector<screen> &out,
          std::string &error) {
    // Needs the pair's document loaded and its picture already in video memory, as makescreens
    // arranges.
    int16_t maxtop = lasttop(request.vespin);
    auto keep = [&](int page, int16_t top) {
        capture(out, pair, page, top);
        // The unqualified name is drift's struct, ::screen the engine's picture buffer. The page
        // and top numbers are kept though the window is not shown.
        if (request.pictureonly) std::copy(::screen, ::screen + IMAGEBYTES, out.back().cells.begin());
    };
    int16_t top = 0;
    int page = 1;
    drawpage(top);
    switch (request.pick) {
    case which::first: keep(page, top); return true;
    case which::top:
        // n counts from 1 and top from 0. The window is drawn at each line on the way down instead
        // of jumping to the wanted one, since the colour state left by one drawing goes into the
        // next.
        if (request.n - 1 > maxtop) {
            error = pair + ": --top " + std::to_string(request.n) + " is past the last top line, " +
                    std::to_string(maxtop + 1);
            return false;
        }
        while (top < request.n - 1) drawpage(++top);
        keep(page, top);
        return true;
    case which::pgdn:
    case which::all:
        // With 50 lines, 20 rows and lumora's maxtop of 30, the tops are 0, 20 and 30: the third
        // page overlaps the second, and the next step, held at 30 again, ends the loop. Pages
        // before the wanted one are drawn but not kept.
        for (;;) {
            if (request.pick == which::all || page == request.n) keep(page, top);
            if (request.pick == which::pgdn && page == request.n) return true;
            int16_t next = bounded(static_cast<int32_t>(top) + winrows, maxtop);
            // the last page, as End shows it, is reached
            if (next <= top) break;
            top = next;
            page++;
            drawpage(top);
        }
        // Reached only when the pages ran out, so for pgdn the wanted page does not exist, and
        // page holds the number of the last one.
        if (request.pick == which::pgdn) {
            error = pair + ": --page " + std::to_string(request.n) + " is past its last page, " +
                    std::to_string(page);
            return false;
        }
        return true;
    }
    return true;
}

} // namespace

bool findpairs(const std::vector<std::string> &patterns, std::vector<std::string> &pairs,
               std::string &error, std::string *note) {
    pairs.clear();
    for (const std::string &p : patterns) {
        // Leaves room in a MAXPATH buffer for a four-character ending such as .DEB.
        if (p.empty() || p.size() >= MAXPATH - 4) {
            error = "'" + p + "': not a pattern";
            return false;
        }
        // collectfiles leaves its matches in the engine's own list, so the count is reset for each
        // pattern and the names are copied out before the next one.
        filecount = 0;
        // collectfiles takes its patterns as an argv-like array of writable strings, hence the
        // NUL-terminated copy.
        std::vector<char> word(p.begin(), p.end());
        word.push_back('\0');
        char *one = word.data();
        collectfiles(1, &one);
        if (filecount == 0) {
            error = whynopair(p);
            if (error.empty()) error = p + ": no pair found (a pair is NAME.DEB with NAME.DET)";
            return false;
        }
        for (int i = 0; i < filecount; i++) pairs.emplace_back(filelist[i]);
        if (filecount == MAXFILES && note) {
            // the viewers stop at 60: only the pattern's own count says
            // whether any were left out
            size_t all = 0;
            static char form[MAXPATH];
            pairpath(form, p.c_str(), ".DEB");
            struct ffblk block;
            // A count of 63 against the limit of 60 makes the note end in "so 3 are left out", and
            // 61 in "so 1 is left out".
            for (int found = findfirst(form, &block, 0x23); found == 0; found = findnext(&block)) all++;
            if (all > MAXFILES)
                *note += p + ": " + std::to_string(all) + " pairs match; the viewers take the first " +
                         std::to_string(MAXFILES) + ", so " + counted(all - MAXFILES, "{is|are}") +
                         " left out\n";
        }
    }
    filecount = 0;
    return true;
}

std::string picturefault(const std::string &deb) {
    FILE *f = dosfopen(deb.c_str(), "rb");
    // errno must be read before any other call can change it.
    if (!f) return errno == EISDIR ? "is a directory" : errno == ENODEV ? "not a regular file" : strerror(errno);
    struct stat st;
    bool sized = fstat(fileno(f), &st) == 0;
    fclose(f);
    // The 7 header bytes and the cells make 4007. A longer file passes, and so does one whose size
    // cannot be had.
    if (sized && st.st_size < 7 + IMAGEBYTES)
        return counted(static_cast<uint64_t>(st.st_size), "byte{s}") + ", a picture needs " +
               std::to_string(7 + IMAGEBYTES);
    return "";
}

std::string whynopair(const std::string &pattern) {
    if (pattern.find_first_of("*?") != std::string::npos || pattern.size() >= MAXPATH - 4) return "";
    char form[MAXPATH];
    pairpath(form, pattern.c_str(), ".DEB");
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as there, and
    // picturefault then gives the reason.
    if (lstat(form, &st) != 0) return "";
    std::string why = picturefault(form);
    return why.empty() ? "" : std::string(form) + ": " + why;
}

std::string notaninput(const std::string &out, const std::vector<std::string> &pairs) {
    std::string ending = out.size() >= 4 ? out.substr(out.size() - 4) : "";
    // Upper-cased first, so .deb and .Det are refused as well.
    for (char &c : ending) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (ending == ".DEB" || ending == ".DET")
        return out + ": an export never takes a name ending in " + ending +
               ": the viewers and drift would take it for a pair's own file";
    struct stat target;
    // An out that cannot be found is not one of the inputs, so there is nothing to compare.
    if (stat(out.c_str(), &target) != 0) return "";
    for (const std::string &deb : pairs)
        for (const std::string &file : {deb, detpath(deb)}) {
            FILE *f = dosfopen(file.c_str(), "rb");
            if (!f) continue;
            struct stat st;
            // Device and inode are compared instead of names, which also catches a link or another
            // spelling of the same path.
            bool same = fstat(fileno(f), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino;
            fclose(f);
            if (same) return out + ": is " + file + ", one of the files exported: an export never writes over them";
        }
    return "";
}

bool makescreens(const std::vector<std::string> &pairs, const screenrequest &request,
                 std::vector<screen> &out, std::string &error) {
    con::headless::install();
    // The program and the cleared colour bits are set once, before the loop. Clearing them for
    // each pair would break the carrying of colours from one pair to the next.
    prog = request.vespin ? VESPIN : LUMORA;
    boldbit = 0;
    blinkbit = 0;
    findvideo();
    if (!videobuf) {
        error = "no video memory on the headless console";
        return false;
    }
    for (const std::string &pair : pairs) {
        if (!loadimage(pair.c_str(), ::screen)) {
            // Looks at the file again for a more exact reason, and falls back on the engine's
            // loadreason when picturefault finds none.
            std::string why = picturefault(pair);
            error = pair + ": cannot read the picture: " + (why.empty() ? loadreason : why);
            return false;
        }
        std::string det = detpath(pair);
        if (!loaddoc(det.c_str())) {
            error = det + ": cannot read the document: " + loadreason;
            return false;
        }
        // The picture goes into video memory before walk draws the window over it; ::screen keeps
        // the clean copy that pictureonly uses.
        std::copy(::screen, ::screen + IMAGEBYTES, videobuf);
        bool ok = walk(pair, request, out, error);
        // Comes before the test of ok, so a failed walk gives its lines back too.
        freelines(request.vespin ? static_cast<int16_t>(linecount - 1) : linecount);
        if (!ok) return false;
    }
    return true;
}

} // namespace drift
