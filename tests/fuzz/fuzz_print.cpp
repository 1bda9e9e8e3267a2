// printdoc over arbitrary documents in both programs, before and after
// every page has been drawn (drawing changes the stored lines). What
// reaches the printer must have the printed form whatever the text holds:
// one line per document line ended by VT CR, a form feed after every 55th
// line after the first and one at the end, and no control byte or escape
// sequence of the text in between (vespin: at most 80 characters a line).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine.h"
#include "fuzzsupport.h"
#include "internal.h"

namespace {

std::string printed(const char *prn) {
    printdoc();
    con::flushprinter(false);
    std::string out;
    if (FILE *f = ::fopen(prn, "rb")) {
        char buf[65536];
        size_t n;
        while ((n = ::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        ::fclose(f);
    }
    unlink(prn);
    return out;
}

void checkform(const std::string &out, const char *when) {
    int lines = prog == LUMORA ? linecount : linecount - 1;
    size_t pos = 0;
    for (int i = 0; i < lines; i++) {
        size_t vt = out.find('\x0B', pos);
        FZ_CHECK(vt != std::string::npos && vt + 1 < out.size() && out[vt + 1] == '\r',
                 "prog %d %s: line %d of %d not ended by VT CR", prog, when, i, lines);
        for (size_t k = pos; k < vt; k++)
            FZ_CHECK(static_cast<unsigned char>(out[k]) >= 0x20, "prog %d %s: line %d prints control byte %02x",
                     prog, when, i, static_cast<unsigned char>(out[k]));
        if (prog == VESPIN) FZ_CHECK(vt - pos <= 80, "vespin %s: line %d prints %zu characters", when, i, vt - pos);
        pos = vt + 2;
        if (i % 55 == 0 && i != 0) {
            FZ_CHECK(pos < out.size() && out[pos] == '\x0C', "prog %d %s: no form feed after line %d", prog, when, i);
            pos++;
        }
    }
    FZ_CHECK(pos + 1 == out.size() && out[pos] == '\x0C', "prog %d %s: %zu bytes after the last line, not one FF",
             prog, when, out.size() - pos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *file = fz::put("doc.det", data, size);
    static const char *prn = [] {
        const char *p = strdup(fz::path("printer"));
        setenv("PRN", p, 1);
        return p;
    }();
    for (int p : {LUMORA, VESPIN}) {
        fz::console();
        prog = p;
        boldbit = blinkbit = 0;
        if (!loaddoc(file)) {
            fz::done();
            continue;
        }
        checkform(printed(prn), "as loaded");
        if (winrows >= 1 && winrows <= 100)
            for (int top = 0; top < linecount; top += winrows) drawpage(static_cast<int16_t>(top));
        else
            drawpage(0);
        checkform(printed(prn), "after drawing");
        freelines(static_cast<int16_t>(prog == LUMORA ? linecount : linecount - 1));
        fz::done();
    }
    return 0;
}
