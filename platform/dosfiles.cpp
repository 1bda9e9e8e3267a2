// DOS names on a Linux file system: directory search, name splitting and
// opening files.
#include "console.h"
#include "internal.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

bool issep(char c) { return c == '/' || c == '\\'; }
bool hasdrive(const char *p) { return isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':'; }

void copycut(char *dest, size_t size, const char *from, size_t len) {
    if (!dest) return;
    len = std::min(len, size - 1);
    memcpy(dest, from, len);
    dest[len] = '\0';
}

int ci(unsigned char c) { return tolower(c); }

// The DOS way: name and extension match separately; '*' takes any run,
// '?' one character, or none once the part has run out. Greedy, going
// back only to the last '*': time in proportion to name times pattern,
// since a typed pattern with many stars meets every name of a directory.
bool partmatch(const char *p, const char *pe, const char *s, const char *se) {
    const char *star = nullptr, *resume = s;
    while (s < se) {
        if (p < pe && *p == '*') {
            star = ++p;
            resume = s;
        } else if (p < pe && (*p == '?' || ci(static_cast<unsigned char>(*p)) == ci(static_cast<unsigned char>(*s)))) {
            p++;
            s++;
        } else if (star) {
            // the last star takes one character more
            p = star;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (p < pe && (*p == '*' || *p == '?')) p++;
    return p == pe;
}

bool dosmatch(const std::string &pattern, const std::string &name) {
    auto split = [](const std::string &n) {
        size_t dot = n.rfind('.');
        // a leading dot is part of the name, as in .profile
        if (dot == std::string::npos || dot == 0) return std::make_pair(n.size(), n.size());
        return std::make_pair(dot, dot + 1);
    };
    auto [pn, pe] = split(pattern);
    auto [nn, ne] = split(name);
    const char *p = pattern.c_str(), *s = name.c_str();
    return partmatch(p, p + pn, s, s + nn) &&
           partmatch(p + pe, p + pattern.size(), s + ne, s + name.size());
}

bool exists(const std::string &path) {
    struct stat sb;
    return lstat(path.c_str(), &sb) == 0;
}

// Finds the host path of a DOS name: both separators, and each part
// matched without regard to case when it does not exist as written.
bool resolve(const char *dosname, std::string &out) {
    if (!dosname || !*dosname || hasdrive(dosname)) return false;
    std::string path(dosname);
    for (char &c : path)
        if (c == '\\') c = '/';
    if (exists(path)) {
        out = path;
        return true;
    }
    std::string built = path[0] == '/' ? "/" : "";
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') i++;
        if (i >= path.size()) break;
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        std::string tryit = built + part;
        if (!exists(tryit)) {
            DIR *d = opendir(built.empty() ? "." : built.c_str());
            if (!d) return false;
            std::string best;
            while (dirent *e = readdir(d)) {
                if (strcasecmp(e->d_name, part.c_str()) == 0 && (best.empty() || strcmp(e->d_name, best.c_str()) < 0))
                    best = e->d_name;
            }
            closedir(d);
            if (best.empty()) return false;
            tryit = built + best;
        }
        built = tryit;
        if (j < path.size()) built += '/';
        i = j;
    }
    out = built.empty() ? path : built;
    return true;
}

// "rt": every CR dropped and the file ends at the first Ctrl-Z.
struct textfile {
    int fd;
    bool ended, stop;
    unsigned char buf[16384];
    size_t pos, len;
    // stdio's buffer for the stream, so that an open allocates nothing
    char iobuf[4096];
};

// A program reads one text file at a time: the last one closed is kept
// for the next open.
textfile *sparetext = nullptr;

ssize_t textread(void *cookie, char *out, size_t size) {
    auto *t = static_cast<textfile *>(cookie);
    size_t n = 0;
    while (n < size && !t->ended) {
        if (t->pos == t->len) {
            if (t->stop) {
                t->ended = true;
                break;
            }
            ssize_t got = read(t->fd, t->buf, sizeof t->buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                t->ended = true;
                break;
            }
            t->pos = 0;
            t->len = static_cast<size_t>(got);
            // nothing after a Ctrl-Z is ever read
            if (void *z = memchr(t->buf, 0x1A, t->len)) {
                t->len = static_cast<size_t>(static_cast<unsigned char *>(z) - t->buf);
                t->stop = true;
            }
        }
        // copy the run up to the next CR, then skip the CR
        const unsigned char *from = t->buf + t->pos;
        size_t avail = std::min(t->len - t->pos, size - n);
        const void *cr = memchr(from, '\r', avail);
        size_t run = cr ? static_cast<size_t>(static_cast<const unsigned char *>(cr) - from) : avail;
        memcpy(out + n, from, run);
        n += run;
        t->pos += run + (cr ? 1 : 0);
    }
    return static_cast<ssize_t>(n);
}

int textclose(void *cookie) {
    auto *t = static_cast<textfile *>(cookie);
    int r = close(t->fd);
    if (!sparetext)
        sparetext = t;
    else
        delete t;
    return r;
}

} // namespace

int fnsplit(const char *path, char *drive, char *dir, char *name, char *ext) {
    int flags = 0;
    const char *p = path ? path : "";
    if (hasdrive(p)) {
        copycut(drive, MAXDRIVE, p, 2);
        flags |= DRIVE;
        p += 2;
    } else if (drive) {
        drive[0] = '\0';
    }
    const char *lastsep = nullptr;
    for (const char *q = p; *q; q++)
        if (issep(*q)) lastsep = q;
    const char *file = p;
    if (lastsep) {
        copycut(dir, MAXDIR, p, static_cast<size_t>(lastsep - p + 1));
        flags |= DIRECTORY;
        file = lastsep + 1;
    } else if (dir) {
        dir[0] = '\0';
    }
    const char *dot = strrchr(file, '.');
    // "." and ".." are names, not extensions
    if (dot && (strcmp(file, ".") == 0 || strcmp(file, "..") == 0)) dot = nullptr;
    size_t namelen = dot ? static_cast<size_t>(dot - file) : strlen(file);
    copycut(name, MAXFILE, file, namelen);
    if (namelen) flags |= FILENAME;
    if (dot) {
        copycut(ext, MAXEXT, dot, strlen(dot));
        flags |= EXTENSION;
    } else if (ext) {
        ext[0] = '\0';
    }
    if (strpbrk(file, "*?")) flags |= WILDCARDS;
    return flags;
}

int findfirst(const char *pattern, struct ffblk *block, int attrib) {
    (void)attrib; // regular files only, whatever the mask
    block->ff_matches.clear();
    block->ff_next = 0;
    if (!pattern || hasdrive(pattern)) return -1;
    const char *lastsep = nullptr;
    for (const char *q = pattern; *q; q++)
        if (issep(*q)) lastsep = q;
    std::string dospart = lastsep ? std::string(pattern, static_cast<size_t>(lastsep - pattern + 1)) : "";
    std::string filepat = lastsep ? lastsep + 1 : pattern;
    std::string dirpath;
    if (dospart.empty())
        dirpath = ".";
    else if (!resolve(dospart.c_str(), dirpath))
        return -1;
    DIR *d = opendir(dirpath.c_str());
    if (!d) return -1;
    std::string prefix = dirpath;
    if (prefix.back() != '/') prefix += '/';
    while (dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (!dosmatch(filepat, e->d_name)) continue;
        struct stat sb;
        if (stat((prefix + e->d_name).c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) continue;
        block->ff_matches.emplace_back(e->d_name);
    }
    closedir(d);
    // a Linux directory has no order of its own; pages must come in a stable one
    std::sort(block->ff_matches.begin(), block->ff_matches.end(), [](const std::string &a, const std::string &b) {
        int c = strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    block->ff_fsize = 0;
    block->ff_attrib = FA_ARCH;
    return findnext(block);
}

int findnext(struct ffblk *block) {
    if (block->ff_next >= block->ff_matches.size()) return -1;
    const std::string &n = block->ff_matches[block->ff_next++];
    copycut(block->ff_name, MAXFILE, n.c_str(), n.size());
    return 0;
}

FILE *dosfopen(const char *name, const char *mode) {
    if (!mode || mode[0] != 'r' || strchr(mode, '+') || strchr(mode, 'w') || strchr(mode, 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    // not blocking: a FIFO or device named like a document must not hang us
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // a name that is a host path as written is tried as it stands, which
    // spares looking it up; any failure takes the whole way below
    int fd = -1;
    if (name && *name && !hasdrive(name) && !strchr(name, '\\')) fd = open(name, flags);
    if (fd < 0) {
        std::string path;
        if (!resolve(name, path)) {
            errno = ENOENT;
            return nullptr;
        }
        fd = open(path.c_str(), flags);
        if (fd < 0) return nullptr;
    }
    struct stat sb;
    if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        close(fd);
        errno = S_ISDIR(sb.st_mode) ? EISDIR : ENODEV;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (strchr(mode, 'b')) {
        FILE *f = fdopen(fd, "rb");
        if (!f) close(fd);
        return f;
    }
    // the buffer left unset: clearing 16 kB costs more than the open
    textfile *t = sparetext ? std::exchange(sparetext, nullptr) : new textfile;
    t->fd = fd;
    t->ended = t->stop = false;
    t->pos = t->len = 0;
    cookie_io_functions_t io{};
    io.read = textread;
    io.close = textclose;
    FILE *f = fopencookie(t, "r", io);
    if (!f) {
        close(fd);
        delete t;
        return nullptr;
    }
    setvbuf(f, t->iobuf, _IOFBF, sizeof t->iobuf);
    return f;
}
