// Arbitrary bytes as a pair through drift check: the input is the .DET,
// and its first bytes, repeated, the .DEB (shorter than a picture when the
// first byte says so). Whatever the bytes, check ends with 0 or 1 and one
// summary line, which counts the findings it printed.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "commands.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string deb(size > 0 && data[0] == 0xFF ? 4006 : 4007, '\0');
    for (size_t i = 0; i < deb.size(); i++) deb[i] = size ? static_cast<char>(data[i % size]) : ' ';
    std::string debpath = fz::put("P.DEB", reinterpret_cast<const uint8_t *>(deb.data()), deb.size());
    fz::put("P.DET", data, size);

    // what check prints goes to a file of its own, read back
    static const std::string outname = fz::path("out.txt");
    const char *out = outname.c_str();
    fflush(stdout);
    int saved = dup(1);
    FILE *f = fopen(out, "w");
    FZ_CHECK(f && saved >= 0, "cannot redirect standard output");
    dup2(fileno(f), 1);
    int code = drift::cmdcheck({debpath});
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    fclose(f);
    FZ_CHECK(code == 0 || code == 1, "check exited %d", code);

    f = fopen(out, "r");
    FZ_CHECK(f, "no output");
    char line[8192];
    int findings = 0, errors = 0, warnings = 0, pairs = -1;
    while (fgets(line, sizeof line, f)) {
        if (sscanf(line, "%d pair checked: %d error%*[s,] %d warning", &pairs, &errors, &warnings) == 3) break;
        FZ_CHECK(strstr(line, ": error: ") || strstr(line, ": warning: "), "a line that is no finding: %s", line);
        findings++;
    }
    fclose(f);
    FZ_CHECK(pairs == 1, "no summary of one pair");
    FZ_CHECK(findings == errors + warnings, "%d findings printed, %d + %d counted", findings, errors, warnings);
    FZ_CHECK((code == 1) == (errors > 0), "exit %d with %d errors", code, errors);
    return 0;
}
