// DOS names on a Linux file system: directory search, name splitting,
// opening files, the command interpreter, the printer, heap and random.
#define CONSOLE_KEEP_STDIO
#include "console.h"
#include "internal.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
// '?' one character or none at the end of the part.
bool partmatch(const char *p, const char *pe, const char *s, const char *se) {
    while (p < pe) {
        if (*p == '*') {
            for (const char *t = se; t >= s; t--)
                if (partmatch(p + 1, pe, t, se)) return true;
            return false;
        }
        if (*p == '?') {
            if (s < se) s++;
            p++;
            continue;
        }
        if (s >= se || ci(static_cast<unsigned char>(*p)) != ci(static_cast<unsigned char>(*s))) return false;
        p++;
        s++;
    }
    return s == se;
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
};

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
    delete t;
    return r;
}

// The printer: bytes gather here and go to PRN whenever the program next
// waits, so one print is one write and a failure is told once.
std::string prnpending;

ssize_t prnwrite(void *, const char *data, size_t size) {
    // a runaway print must not take all memory
    if (prnpending.size() < (64u << 20)) prnpending.append(data, size);
    return static_cast<ssize_t>(size);
}

FILE *openprn() {
    cookie_io_functions_t io{};
    io.write = prnwrite;
    FILE *f = fopencookie(nullptr, "w", io);
    if (f) setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

bool writeall(int fd, const std::string &s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The notice, in the colours of the no-function message, until a key.
void printernotice() {
    static const char text[] = " Printer not ready. ";
    const int w = static_cast<int>(sizeof text) - 1;
    const int left = (con::COLS - w) / 2 + 1;
    unsigned char saved[2 * con::COLS], cells[2 * con::COLS];
    for (int i = 0; i < w; i++) {
        cells[2 * i] = static_cast<unsigned char>(text[i]);
        cells[2 * i + 1] = (i == 0 || i == w - 1) ? 0xCF : 0xCE;
    }
    gettext(left, con::ROWS, left + w - 1, con::ROWS, saved);
    puttext(left, con::ROWS, left + w - 1, con::ROWS, cells);
    con::waitanykey();
    puttext(left, con::ROWS, left + w - 1, con::ROWS, saved);
}

std::string findinpath(const char *name) {
    if (strchr(name, '/')) return name;
    const char *path = getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t i = 0;
    while (i <= dirs.size()) {
        size_t j = dirs.find(':', i);
        if (j == std::string::npos) j = dirs.size();
        std::string dir = dirs.substr(i, j - i);
        std::string full = (dir.empty() ? "." : dir) + "/" + name;
        struct stat sb;
        if (stat(full.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && access(full.c_str(), X_OK) == 0) return full;
        i = j + 1;
    }
    return std::string();
}

} // namespace

namespace con {

void flushprinter(bool notify) {
    static bool busy = false;
    if (prnpending.empty() || busy) return;
    busy = true;
    std::string out;
    out.swap(prnpending);
    const char *path = getenv("PRN");
    bool ok = false;
    if (path && *path) {
        int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd >= 0) {
            ok = writeall(fd, out);
            if (close(fd) != 0) ok = false;
        }
    }
    if (!ok && notify && st.viewing) printernotice();
    busy = false;
}

} // namespace con

FILE *stdprn = openprn();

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
    std::string path;
    if (!resolve(name, path)) {
        errno = ENOENT;
        return nullptr;
    }
    // not blocking: a FIFO or device named like a document must not hang us
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat sb;
    if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (strchr(mode, 'b')) {
        FILE *f = fdopen(fd, "rb");
        if (!f) close(fd);
        return f;
    }
    auto *t = new textfile{fd, false, false, {}, 0, 0};
    cookie_io_functions_t io{};
    io.read = textread;
    io.close = textclose;
    FILE *f = fopencookie(t, "r", io);
    if (!f) {
        close(fd);
        delete t;
    }
    return f;
}

int dossystem(const char *command) {
    // only the interactive interpreter is asked for; commands are not run
    if (!command || *command) return -1;
    const char *shell = getenv("COMSPEC");
    if (!shell || !*shell) shell = getenv("SHELL");
    if (!shell || !*shell) return -1;
    std::string path = findinpath(shell);
    if (path.empty()) return -1;

    con::present();
    con::flushprinter(true);
    con::host *h = con::current();
    if (h && con::st.viewing) h->release();

    int status = -1;
    int report[2];
    if (pipe2(report, O_CLOEXEC) == 0) {
        struct sigaction ign{}, oldint{}, oldquit{};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(SIGINT, &ign, &oldint);
        sigaction(SIGQUIT, &ign, &oldquit);
        pid_t pid = fork();
        if (pid == 0) {
            signal(SIGINT, SIG_DFL);
            signal(SIGQUIT, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            close(report[0]);
            char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
            execv(path.c_str(), argv);
            int err = errno;
            ssize_t ignored = write(report[1], &err, sizeof err);
            (void)ignored;
            _exit(127);
        }
        close(report[1]);
        if (pid > 0) {
            int err = 0;
            ssize_t got;
            do got = read(report[0], &err, sizeof err);
            while (got < 0 && errno == EINTR);
            int ws = 0;
            while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
            }
            status = got > 0 ? -1 : 0;
        }
        close(report[0]);
        sigaction(SIGINT, &oldint, nullptr);
        sigaction(SIGQUIT, &oldquit, nullptr);
    }
    if (h && con::st.viewing) h->reclaim();
    return status;
}

void farfree(void *block) { free(block); }

namespace {
uint32_t randseed = 1;
}

void dossrand(unsigned seed) { randseed = seed; }

int dosrand(void) {
    randseed = randseed * 22695477u + 1u;
    return static_cast<int>((randseed >> 16) & 0x7FFF);
}
