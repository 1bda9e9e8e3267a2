// The first-screen renderer: a process of its own, forked before any
// thread starts, that draws a pair's first screen as the viewer would (the
// same engine, on the headless console) whenever it is asked, so that the
// presenter's page can show what comes next while the viewer's own console
// stays the terminal's and single-threaded.
#include "engine.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "headless.h"
#include "host.h"
#include "share/share.h"

#include "dosnames.h"

namespace {

using con::share::NOTESMAX;

bool writeall(int fd, const std::string &s) {
    const char *p = s.data();
    size_t n = s.size();
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// The pair's NAME.NOTES beside it, cut at NOTESMAX; empty when there is none.
std::string notesof(const char *path) {
    static char notespath[MAXPATH];
    pairpath(notespath, path, ".NOTES");
    std::string out;
    FILE *f = dosfopen(notespath, "rb");
    if (!f) return out;
    char b[4096];
    size_t k;
    while (out.size() < NOTESMAX && (k = fread(b, 1, sizeof b, f)) > 0) out.append(b, k);
    fclose(f);
    if (out.size() > NOTESMAX) out.resize(NOTESMAX);
    return out;
}

// The answer for the pair at path: the next pair's first screen (its
// flags: bit 0 blink, bit 1 nothing comes next; then its video memory)
// and this pair's notes.
std::string answer(const char *path) {
    int at = -1;
    for (int i = 0; i < filecount; i++)
        if (strcmp(filelist[i], path) == 0) at = i;
    if (at < 0) return "";
    std::string out;
    curfile = static_cast<int16_t>((at + 1) % filecount);
    // vespin's run ends after its last pair: nothing comes next
    bool last = prog == VESPIN && at + 1 >= filecount;
    try {
        if (!last && loadpair()) {
            transition(screen);
            drawpage(0);
            freelines(linecount);
            con::frame f = con::snapshot();
            out += static_cast<char>(f.blink ? 1 : 0);
            out.append(reinterpret_cast<const char *>(f.cells), con::VIDBYTES);
        }
    } catch (const std::exception &) {
        out.clear();
    }
    if (out.empty()) {
        // no screen to show: a blank one, so the notes still come; bit 1
        // says the show ends here
        out += last ? '\3' : '\1';
        for (int i = 0; i < con::CELLS; i++) out += " \x07";
    }
    return out + notesof(path);
}

[[noreturn]] void serve(int in, int out, int count, char **patterns) {
    con::headless::install();
    filecount = 0;
    collectfiles(count, patterns);
    textmode(C80);
    _setcursortype(_NOCURSOR);
    findvideo();
    _wscroll = 0;
    std::string line;
    char c;
    for (;;) {
        ssize_t k = read(in, &c, 1);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) _exit(0);
        if (c != '\n') {
            if (line.size() < MAXPATH) line += c;
            continue;
        }
        std::string a = answer(line.c_str());
        line.clear();
        uint32_t n = static_cast<uint32_t>(a.size());
        std::string head;
        for (int i = 0; i < 4; i++) head += static_cast<char>((n >> (8 * i)) & 0xFF);
        if (!writeall(out, head + a)) _exit(0);
    }
}

} // namespace

bool startrenderer(int count, char **patterns, int *to, int *from) {
    int ask[2], tell[2];
    if (pipe2(ask, O_CLOEXEC) != 0) return false;
    if (pipe2(tell, O_CLOEXEC) != 0) {
        close(ask[0]);
        close(ask[1]);
        return false;
    }
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {ask[0], ask[1], tell[0], tell[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        // it goes when the viewer goes, and keeps off the terminal
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);
        int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; fd++) dup2(null, fd);
        close(ask[1]);
        close(tell[0]);
        serve(ask[0], tell[1], count, patterns);
    }
    close(ask[0]);
    close(tell[1]);
    *to = ask[1];
    *from = tell[0];
    return true;
}
