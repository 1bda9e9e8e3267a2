// Runs a fuzz target's function over files and directories of inputs
// without libFuzzer, so the seed and regression corpora are a test of the
// ordinary build: fuzzreplay TARGET INPUT...
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzzsupport.h"

// Looks up the target named by the first argument, expands the other arguments into one list of
// files, and hands each file's bytes to the target in turn. The list is complete before anything
// runs, so a mistyped path ends with 2 and no input replayed. A failed check aborts the process in
// fz::fail, so the closing count is printed only when none failed.
int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    const fz::target *t = argc > 1 ? fz::findtarget(argv[1]) : nullptr;
    if (!t) {
        std::fprintf(stderr, "usage: %s TARGET INPUT...; the targets:", argv[0]);
        for (size_t i = 0; i < fz::ntargets; i++) std::fprintf(stderr, " %s", fz::targets[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<std::string> inputs;
    for (int i = 2; i < argc; i++) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            std::vector<std::string> here;
            for (const auto &e : fs::directory_iterator(argv[i]))
                if (e.is_regular_file() && e.path().filename().string()[0] != '.') here.push_back(e.path().string());
            // Directory iteration has no fixed order; sorting each directory's files makes runs
            // repeatable.
            std::sort(here.begin(), here.end());
            inputs.insert(inputs.end(), here.begin(), here.end());
        } else if (fs::is_regular_file(argv[i], ec)) {
            inputs.push_back(argv[i]);
        } else {
            std::fprintf(stderr, "%s: no such input\n", argv[i]);
            return 2;
        }
    }
    for (const std::string &in : inputs) {
        std::ifstream f(in, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        fz::current = in.c_str();
        t->run(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    fz::current = nullptr;
    std::printf("%zu inputs replayed\n", inputs.size());
    // Directories without usable files also end with 2, so an empty corpus does not pass as a
    // success.
    return inputs.empty() ? 2 : 0;
}
