// Runs ncurses against a temporary file in place of a terminal, so that what it sends can be
// counted and read back. Output only accumulates there, so the cost of some frames is the
// difference between two sizes. Sizes are taken after a flush, as bytes may still sit in the stdio
// buffer. The macro must precede curses.h, which declares the wide-character calls only with it.
#define NCURSES_WIDECHAR 1
#include "peercurses.h"

#include <cstdio>
#include <cstdlib>
#include <ncursesw/curses.h>
#include <sys/stat.h>
#include <unistd.h>

struct peercurses::impl {
    FILE *out = nullptr, *in = nullptr;
    SCREEN *sp = nullptr;
};

peercurses::peercurses(bool, const char *term) : p(new impl) {
    char name[] = "/tmp/peerbench.XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        perror("mkstemp");
        exit(1);
    }
    // The open descriptor keeps the file alive; its storage goes when the stream is closed.
    unlink(name);
    p->out = fdopen(fd, "w+");
    p->in = fopen("/dev/null", "r");
    // a file has no window size: the terminal is the screen's 80x25
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    p->sp = newterm(term, p->out, p->in);
    if (!p->sp) {
        fprintf(stderr, "ncurses has no terminal %s\n", term);
        exit(1);
    }
    set_term(p->sp);
    start_color();
    use_default_colors();
    idlok(stdscr, TRUE); // line insert/delete from its hash of the lines
    idcok(stdscr, TRUE);
    // Spares the cursor move that would otherwise end each refresh and add to the count.
    leaveok(stdscr, TRUE);
    curs_set(0);
    refresh();
}

peercurses::~peercurses() {
    // endwin still writes to the file, so it must precede the fclose.
    endwin();
    delscreen(p->sp);
    fclose(p->out);
    fclose(p->in);
    delete p;
}

size_t peercurses::bytes() {
    fflush(p->out);
    struct stat st {};
    fstat(fileno(p->out), &st);
    return static_cast<size_t>(st.st_size);
}

std::string peercurses::all() {
    std::string s(bytes(), '\0');
    if (pread(fileno(p->out), s.data(), s.size(), 0) != static_cast<ssize_t>(s.size())) s.clear();
    return s;
}

void peercurses::draw(const wchar_t *ch, const int *fg, const int *bg, const std::vector<bool> &blink) {
    for (int i = 0; i < 80 * 25; i++) {
        wchar_t w[2] = {ch[i], 0};
        // Gives back the existing pair when these colours already have one.
        int pair = alloc_pair(fg[i], bg[i]);
        cchar_t cc;
        setcchar(&cc, w, blink[static_cast<size_t>(i)] ? A_BLINK : A_NORMAL, 0, &pair);
        mvadd_wch(i / 80, i % 80, &cc);
    }
    refresh();
}
