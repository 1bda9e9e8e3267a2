// Document pairs: naming a pair, loading its screen image and its
// document, and collecting the pairs that the patterns name.
#include "engine.h"

#include <cerrno>

#include "dosnames.h"

unsigned char screen[IMAGEBYTES];
int16_t winrows, wincols, wintop, winleft, docattr, blinkflag, spare7;
int16_t scrolldelay;
char *linetable[MAXLINES];
int16_t linecount;

char *filelist[MAXFILES];
int16_t filecount, curfile;
unsigned char blinkstate;
const char *loadreason = "";

namespace {

// A window is at most 80 columns wide on the screen; filling lines past
// this only costs memory (a wincols of 30000 would take 120 MB).
constexpr int FILLCAP = 1024;

// dest = a + b + c + d, cut to MAXPATH - 1 characters.
void join(char *dest, const char *a, const char *b, const char *c, const char *d) {
    size_t n = 0;
    for (const char *part : {a, b, c, d})
        for (const char *p = part; *p && n < MAXPATH - 1; p++) dest[n++] = *p;
    dest[n] = '\0';
}

int fillwidth() { return wincols < 0 ? 0 : wincols > FILLCAP ? FILLCAP : wincols; }

// Room for a whole read (80 characters and the NUL) and the filled line.
char *newline() {
    size_t size = static_cast<size_t>(fillwidth() > 80 ? fillwidth() + 1 : 81);
    return static_cast<char *>(malloc(size));
}

// The rows past the document are all alike: one shared blank row each
// program's way, never written, since drawing changes only tabs and line
// ends. Thousands of window rows then cost no allocation each.
char blankrow[FILLCAP + 1];

char *sharedblank() {
    if (!blankrow[0]) memset(blankrow, ' ', FILLCAP);
    return blankrow + (prog == LUMORA ? FILLCAP : FILLCAP - fillwidth());
}

void fill(char *line) {
    size_t len = strlen(line);
    size_t want = static_cast<size_t>(fillwidth());
    if (len < want) {
        memset(line + len, ' ', want - len);
        len = want;
    }
    line[len] = '\0';
}

} // namespace

void pairpath(char *dest, const char *src, const char *ext) {
    static char drive[MAXDRIVE], dir[MAXDIR], name[MAXFILE], oldext[MAXEXT];
    fnsplit(src, drive, dir, name, oldext);
    join(dest, drive, dir, name, ext);
}

namespace {

const char *openfailure() { return errno == ENODEV ? "not a regular file" : strerror(errno); }

// fclose, with the reason should it fail.
int closed(FILE *f) {
    if (fclose(f) == 0) return 1;
    loadreason = strerror(errno);
    return 0;
}

} // namespace

int loadimage(const char *path, unsigned char *image) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        loadreason = openfailure();
        return 0;
    }
    if (fseek(f, 7L, SEEK_SET) != 0) {
        loadreason = strerror(errno);
        fclose(f);
        return 0;
    }
    size_t blocks = fread(image, 400, 10, f);
    if (blocks < 10) {
        loadreason = ferror(f) ? strerror(errno) : "too short for a picture";
        fclose(f);
        return 0;
    }
    return closed(f);
}

bool pastdocument(const char *line) { return line >= blankrow && line <= blankrow + FILLCAP; }

void freelines(int16_t last) {
    for (int i = 0; i <= last && i < MAXLINES; i++) {
        if (!pastdocument(linetable[i])) farfree(linetable[i]);
        linetable[i] = nullptr;
    }
}

int readlayout(FILE *f, int v[7]) {
    return fscanf(f, "%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
}

bool skiplayout(FILE *f) {
    char rest[10];
    if (!fgets(rest, sizeof rest, f)) return false;
    size_t n = strlen(rest);
    return n > 0 && rest[n - 1] == '\n';
}

bool readrow(FILE *f, char *line) { return fgets(line, 81, f) != nullptr; }

int loaddoc(const char *path) {
    FILE *f = fopen(path, "rt");
    if (!f) {
        loadreason = openfailure();
        return 0;
    }
    int v[7] = {0, 0, 0, 0, 0, 0, 0};
    int got = readlayout(f, v);
    int16_t *dest[7] = {&winrows, &wincols, &wintop, &winleft, &docattr, &blinkflag, &spare7};
    for (int i = 0; i < got && i < 7; i++) *dest[i] = static_cast<int16_t>(v[i]);
    if (got < 7) {
        loadreason = ferror(f) ? strerror(errno) : "no layout line of seven numbers";
        fclose(f);
        return 0;
    }
    scrolldelay = static_cast<int16_t>(static_cast<int16_t>(2 * wincols) / 3);
    if (prog == LUMORA) drawattr = static_cast<unsigned char>(docattr & 0xFF);

    skiplayout(f);

    int filled = 0;
    for (;;) {
        char *line = newline();
        if (!line) {
            // out of memory: no document rather than part of one
            freelines(static_cast<int16_t>(filled - 1));
            loadreason = "out of memory";
            fclose(f);
            return 0;
        }
        linetable[filled++] = line;
        line[0] = '\0';
        bool ended = !readrow(f, line);
        if (ended) line[0] = '\0';
        fill(line);
        if (ended || filled == MAXLINES) break;
    }

    // more window rows than the table holds cannot all be shown anyway
    int rows = winrows;
    if (prog == LUMORA) {
        linecount = static_cast<int16_t>(filled - 1);
        if (rows > MAXLINES - 1) rows = MAXLINES - 1;
        if (linecount < rows) {
            // lumora's rows past the document stay empty: no room to fill
            linetable[linecount][0] = '\0';
            for (int i = linecount + 1; i <= rows; i++) linetable[i] = sharedblank();
            linecount = static_cast<int16_t>(rows);
        }
    } else {
        linecount = static_cast<int16_t>(filled);
        if (rows > MAXLINES) rows = MAXLINES;
        if (linecount < rows) {
            for (int i = linecount; i < rows; i++) linetable[i] = sharedblank();
            linecount = static_cast<int16_t>(rows);
        }
    }
    fclose(f);
    return 1;
}

void collectfiles(int count, char **patterns) {
    static char debform[MAXPATH], drive[MAXDRIVE], dir[MAXDIR];
    for (int p = 0; p < count && filecount < MAXFILES; p++) {
        if (!patterns[p] || !*patterns[p]) continue;
        pairpath(debform, patterns[p], ".DEB");
        fnsplit(debform, drive, dir, nullptr, nullptr);
        struct ffblk block;
        int found = findfirst(debform, &block, 0x23);
        static char path[MAXPATH];
        while (found == 0 && filecount < MAXFILES) {
            join(path, drive, dir, block.ff_name, "");
            free(filelist[filecount]);
            filelist[filecount] = strdup(path);
            if (!filelist[filecount]) return;
            filecount++;
            found = findnext(&block);
        }
    }
}

int loadpair(void) {
    static char debpath[MAXPATH], detpath[MAXPATH];
    strcpy(debpath, filelist[curfile]);
    pairpath(detpath, debpath, ".DET");
    const char *failed = !loadimage(debpath, screen) ? debpath : !loaddoc(detpath) ? detpath : nullptr;
    if (failed) {
        exitmessage("%s: %s: %s\n", prog == LUMORA ? "lumora" : "vespin", failed, loadreason);
        return 0;
    }
    if (blinkflag != 0) {
        blinkstate = 0;
        setblink(0);
    } else {
        blinkstate = 1;
        setblink(1);
    }
    showdocument(debpath);
    showline(0);
    return 1;
}
